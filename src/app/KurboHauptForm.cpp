#include "KurboHauptForm.h"

#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "platform/Units.h"
#include "view/PictureSizing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kurbo {

KurboHauptForm::KurboHauptForm() {
    setWindowTitle(QStringLiteral("Velmora Rivozere: Kurbomännchengrafik"));
    setObjectName(QStringLiteral("KurboHauptForm"));

    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Window);
    setCentralWidget(client);
    m_grafik = new platform::Grafik(client);
    m_grafik->setObjectName(QStringLiteral("Grafik"));
    m_grafik->move(0, 0);
    m_band = std::make_unique<RubberBand>(*m_grafik, [this] {
        platform::ShowMessage(this, QStringLiteral("Ausschnitt zur Berechnung zu klein"));
    });

    m_menus = BuildMenuBar(*this);

    // Initial client area 6120 x 5310 twips, 2925 twips from the left and 1545 from the top.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96.0;
    // The client size counts the picture's pixels, the position window coordinates.
    const double r = screen ? screen->devicePixelRatio() : 1.0;
    setClientSize(platform::TwipsToPixels(6120, dpiX * r), platform::TwipsToPixels(5310, dpiY * r));
    move(platform::TwipsToPixels(2925, dpiX), platform::TwipsToPixels(1545, dpiY));

    const auto start = std::chrono::steady_clock::now();
    m_clock = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    // Key preview: the window sees every key press before the control that has the focus.
    qApp->installEventFilter(this);
    m_lastState = windowState();
}

KurboHauptForm::~KurboHauptForm() = default;

void KurboHauptForm::setClock(std::function<double()> clock) {
    m_clock = std::move(clock);
}

// The client area is measured in the picture's pixels, which on a scaled display are the
// screen's device pixels: window coordinates times the device pixel ratio.
int KurboHauptForm::windowClientWidth() const {
    return int(std::lround(width() * devicePixelRatioF()));
}

int KurboHauptForm::windowClientHeight() const {
    const int logical = std::max(0, height() - menuBar()->heightForWidth(width()));
    return int(std::lround(logical * devicePixelRatioF()));
}

bool KurboHauptForm::widenedFitHolds() const {
    return m_widenedFit && size() == m_widenedFit->window;
}

int KurboHauptForm::clientWidth() const {
    return widenedFitHolds() ? m_widenedFit->picture.width() : windowClientWidth();
}

int KurboHauptForm::clientHeight() const {
    return widenedFitHolds() ? m_widenedFit->picture.height() : windowClientHeight();
}

QSize KurboHauptForm::fillPictureSize() {
    if (!widenedFitHolds())
        m_widenedFit.reset();
    return {clientWidth(), clientHeight()};
}

QSize KurboHauptForm::windowSizeForClient(int width, int height) const {
    const double r = devicePixelRatioF();
    const int logicalWidth = int(std::ceil(width / r - 1e-9));
    const int logicalHeight = int(std::ceil(height / r - 1e-9));
    // The menu bar may wrap on a narrow window, so its height depends on the width.
    const int bar = menuBar()->heightForWidth(logicalWidth);
    return {logicalWidth, logicalHeight + std::max(bar, 0)};
}

void KurboHauptForm::setClientSize(int width, int height) {
    resize(windowSizeForClient(width, height));
}

void KurboHauptForm::resizeToFittedClient() {
    const platform::Grafik& g = *m_grafik;
    const QSize window = windowSizeForClient(m_fittedClientWidth, g.pixelHeight());
    // Known before the resize, whose event may come at once and asks for a picture that
    // fills the client area.
    m_widenedFit.reset();
    if (m_fittedClientWidth > g.pixelWidth())
        m_widenedFit = WidenedFit{QSize(g.pixelWidth(), g.pixelHeight()), window};
    resize(window);
}

void KurboHauptForm::clearPicture() {
    m_grafik->clear();
    m_grafik->refresh();
}

void KurboHauptForm::DelRubberbox() {
    m_band->cancel();
}

QString KurboHauptForm::FileSelect(const QString& filter, const QString& ansage) {
    return platform::RunFileDialog(this, ansage, filter);
}

void KurboHauptForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    windowManagerAnswered(event);
    emit resized();
}

void KurboHauptForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    windowManagerAnswered(event);
}

void KurboHauptForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimizing and restoring change no size in Qt, but they are changes of state that the
    // program treats like any other resize.
    if (event->type() == QEvent::WindowStateChange) {
        windowManagerAnswered(event);
        const Qt::WindowStates now = windowState();
        const bool minimizedChanged =
            (now & Qt::WindowMinimized) != (m_lastState & Qt::WindowMinimized);
        m_lastState = now;
        if (minimizedChanged)
            emit resized();
    }
}

void KurboHauptForm::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

bool KurboHauptForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (widget->window() == this && !key->text().isEmpty())
            DelRubberbox();
    }
    return QMainWindow::eventFilter(watched, event);
}

KurboHauptForm::Fit KurboHauptForm::FitWindow(const Ausschnitt& region) {
    if (isMinimized())
        showNormal();
    platform::Grafik& g = *m_grafik;
    const double dpiX = g.dpiX();
    const double dpiY = g.dpiY();
    const double clientW = platform::PixelsToTwips(clientWidth(), dpiX);
    const double clientH = platform::PixelsToTwips(clientHeight(), dpiY);
    m_widenedFit.reset();
    const QScreen* scr = screen();
    const double screenH =
        platform::PixelsToTwips((scr ? scr->geometry().height() : 768) * devicePixelRatioF(), dpiY);
    const auto fitted = view::FitWindowToRegion(region, clientW, clientH, screenH, fitLimits());
    if (!fitted)
        return Fit::Done; // a region without extent keeps the sizes it has

    g.setScaleMode(platform::ScaleMode::Twip);
    g.setPictureSize(float(fitted->picture.width), float(fitted->picture.height));
    g.setScaleMode(platform::ScaleMode::Pixel);
    // The client area is the picture, or wider where the menu bar needs more room.
    m_fittedClientWidth =
        std::max(g.pixelWidth(), platform::TwipsToPixels(fitted->client.width, dpiX));
    if (isMaximized()) {
        // The window manager answers the restore later; that must land first, or it would
        // undo the move and the fitting.
        m_fitAttempts = 0;
        m_fitRequests = 0;
        askFitStep(FitStep::Restore);
        return Fit::AwaitWindowManager;
    }
    resizeToFittedClient();
    return Fit::Done;
}

view::WindowLimits KurboHauptForm::fitLimits() const {
    const platform::Grafik& g = *m_grafik;
    const double r = devicePixelRatioF();
    const QScreen* scr = screen();
    const QRect available = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame as it is now; a window that has never been shown has none yet, and a
    // maximized one may have lost its borders, which come back with the restore.
    int frame = std::max(0, frameGeometry().width() - width());
    if (isMaximized())
        frame = std::max(frame, m_normalFrameWidth);
    view::WindowLimits limits;
    limits.pixelWidth = platform::PixelsToTwips(1, g.dpiX());
    limits.pixelHeight = platform::PixelsToTwips(1, g.dpiY());
    limits.maxPictureWidth = platform::PixelsToTwips((available.width() - frame) * r, g.dpiX());
    limits.minClientWidth = platform::PixelsToTwips(menuBar()->sizeHint().width() * r, g.dpiX());
    return limits;
}

void KurboHauptForm::askFitStep(FitStep step) {
    m_fitStep = step;
    m_fitAnswers = 0;
    m_fitAnswersSeen = 0;
    m_fitRequestTime = m_clock();
    switch (step) {
    case FitStep::Restore:
        showNormal();
        break;
    case FitStep::Move:
        move(0, 0);
        break;
    case FitStep::Resize:
        resizeToFittedClient();
        break;
    case FitStep::None:
        break;
    }
}

void KurboHauptForm::windowManagerAnswered(const QEvent* event) {
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_normalFrameWidth = std::max(m_normalFrameWidth, frameGeometry().width() - width());
    // Only what the window system reports counts; Qt's own echo of a request does not.
    if (m_fitStep == FitStep::None || !event->spontaneous())
        return;
    ++m_fitAnswers;
}

bool KurboHauptForm::continueFit() {
    // Qt takes a request as granted and reports only what differs from it, so an answer that
    // agrees brings no event. Each step therefore gives the window manager a moment, and for
    // as long as it goes on answering one more look, before it checks the result; a step
    // whose result is not the one asked for is asked again, at most three times.
    constexpr double kAnswerTime = 150; // milliseconds
    constexpr int kAttempts = 3;
    // All steps together, so that a window manager that keeps moving the window elsewhere
    // (below a panel) cannot keep the fit going back and forth.
    constexpr int kRequests = 8;
    if (m_fitStep == FitStep::None)
        return true;
    const bool quiet = m_fitAnswers == m_fitAnswersSeen;
    m_fitAnswersSeen = m_fitAnswers;
    if (!quiet || (m_clock() - m_fitRequestTime) * 1000.0 < kAnswerTime)
        return false;

    const auto reached = [this](FitStep step) {
        const bool atCorner = frameGeometry().topLeft() == QPoint(0, 0);
        switch (step) {
        case FitStep::Restore:
            return !isMaximized();
        case FitStep::Move:
            return atCorner;
        case FitStep::Resize:
            // A resize that brings a new frame may move the window; both must hold.
            return atCorner && windowClientWidth() == m_fittedClientWidth &&
                   windowClientHeight() == m_grafik->pixelHeight();
        case FitStep::None:
            break;
        }
        return true;
    };
    if (!reached(m_fitStep) && ++m_fitAttempts < kAttempts && ++m_fitRequests < kRequests) {
        const bool sizeRight = windowClientWidth() == m_fittedClientWidth &&
                               windowClientHeight() == m_grafik->pixelHeight();
        askFitStep(m_fitStep == FitStep::Resize && sizeRight ? FitStep::Move : m_fitStep);
        return false;
    }
    m_fitAttempts = 0;
    switch (m_fitStep) {
    case FitStep::Restore:
        askFitStep(FitStep::Move);
        return false;
    case FitStep::Move:
        askFitStep(FitStep::Resize);
        return false;
    case FitStep::Resize:
    case FitStep::None:
        break;
    }
    m_fitStep = FitStep::None;
    return true;
}

} // namespace kurbo
