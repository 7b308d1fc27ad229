#include "KurboHauptForm.h"

#include "KurboProgram.h"
#include "dialogs/KurboInfo.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/Grafik.h"
#include "platform/Units.h"
#include "view/PictureSizing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

#include <cmath>

namespace kurbo {

KurboHauptForm::KurboHauptForm(KurboProgram& program) : m_program(program) {
    setWindowTitle(QStringLiteral("Velmora Rivozere: Kurbomännchengrafik"));
    setObjectName(QStringLiteral("KurboHauptForm"));

    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Window);
    setCentralWidget(client);
    m_grafik = new platform::Grafik(client);
    m_grafik->setObjectName(QStringLiteral("Grafik"));
    m_grafik->move(0, 0);

    m_menus = BuildMenuBar(*this);
    connectMenus();
    connect(m_grafik, &platform::Grafik::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, float x, float y) {
                grafikMouseReleased(button, x, y);
            });
    connect(m_grafik, &platform::Grafik::mouseMoved, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y) {
                grafikMouseMoved(x, y);
            });

    // Initial client area 6120 x 5310 twips, 2925 twips from the left and 1545 from the top.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96.0;
    // The client size counts the picture's pixels, the position window coordinates.
    const double r = screen ? screen->devicePixelRatio() : 1.0;
    setClientSize(platform::TwipsToPixels(6120, dpiX * r), platform::TwipsToPixels(5310, dpiY * r));
    move(platform::TwipsToPixels(2925, dpiX), platform::TwipsToPixels(1545, dpiY));

    // Key preview: the window sees every key press before the control that has the focus.
    qApp->installEventFilter(this);
    m_lastState = windowState();
}

// The client area is measured in the picture's pixels, which on a scaled display are the
// screen's device pixels: window coordinates times the device pixel ratio.
int KurboHauptForm::clientWidth() const {
    return int(std::lround(width() * devicePixelRatioF()));
}

int KurboHauptForm::clientHeight() const {
    const int logical = std::max(0, height() - menuBar()->heightForWidth(width()));
    return int(std::lround(logical * devicePixelRatioF()));
}

void KurboHauptForm::setClientSize(int width, int height) {
    const double r = devicePixelRatioF();
    const int logicalWidth = int(std::ceil(width / r - 1e-9));
    const int logicalHeight = int(std::ceil(height / r - 1e-9));
    // The menu bar may wrap on a narrow window, so its height depends on the width.
    const int bar = menuBar()->heightForWidth(logicalWidth);
    resize(logicalWidth, logicalHeight + std::max(bar, 0));
}

void KurboHauptForm::connectMenus() {
    const MenuBar& m = m_menus;
    auto on = [this](QAction* action, void (KurboHauptForm::*handler)()) {
        connect(action, &QAction::triggered, this, handler);
    };
    on(m.MenuFileLoad, &KurboHauptForm::MenuFileLoadClick);
    on(m.MenuFileSave, &KurboHauptForm::MenuFileSaveClick);
    on(m.MenuParaSave, &KurboHauptForm::MenuParaSaveClick);
    on(m.MenuCopyBild, &KurboHauptForm::MenuCopyBildClick);
    on(m.MenuPrint, &KurboHauptForm::MenuPrintClick);
    on(m.MenuProgrammEnde, &KurboHauptForm::MenuProgrammEndeClick);
    on(m.MenuAnsichtOriginal, &KurboHauptForm::MenuAnsichtOriginalClick);
    on(m.MenuAnsichtLetzten, &KurboHauptForm::MenuAnsichtLetztenClick);
    on(m.MenuAnsichtAusschnitt, &KurboHauptForm::MenuAnsichtAusschnittClick);
    on(m.MenuCalcStart, &KurboHauptForm::MenuCalcStartClick);
    on(m.MenuCalcStop, &KurboHauptForm::MenuCalcStopClick);
    on(m.MenuParaZeigen, &KurboHauptForm::MenuParaZeigenClick);
    on(m.MenuAbout, &KurboHauptForm::MenuAboutClick);
    connectNavigation();
}

void KurboHauptForm::Load() {
    KurboMainModul& s = m_program.state;
    s.ParaFormFirstShow = true;
    s.CalcRunning = false;
    s.CalcStopRequest = false;
    s.RubberActive = false;
    RubberColor = 0xffffff;
    RubberOn = false;
}

void KurboHauptForm::Resize() {
    // Clearing the picture also takes an open band off the screen; the band must end with it,
    // or its next move would draw the old box back as a ghost.
    DelRubberbox();
    KurboMainModul& s = m_program.state;
    if (s.CalcRunning) {
        s.CalcStopRequest = true;
        clearPicture();
    }
    s.FillWindow = true;
    s.CalcStartRequest = true;
    m_menus.MenuCalcStop->setEnabled(true);
}

void KurboHauptForm::clearPicture() {
    m_grafik->clear();
    m_grafik->refresh();
}

void KurboHauptForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Resize();
}

void KurboHauptForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimizing and restoring change no size in Qt, but they are changes of state that the
    // program treats like any other resize.
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates now = windowState();
        const bool minimizedChanged =
            (now & Qt::WindowMinimized) != (m_lastState & Qt::WindowMinimized);
        m_lastState = now;
        if (minimizedChanged)
            Resize();
    }
}

void KurboHauptForm::closeEvent(QCloseEvent* event) {
    event->accept();
    m_program.endProgram();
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

void KurboHauptForm::MenuCalcStartClick() {
    DelRubberbox();
    Resize();
}

void KurboHauptForm::MenuCalcStopClick() {
    DelRubberbox();
    KurboMainModul& s = m_program.state;
    if (s.CalcRunning) {
        s.CalcStopRequest = true;
        clearPicture();
        m_menus.MenuCalcStop->setEnabled(false);
    }
}

void KurboHauptForm::MenuProgrammEndeClick() {
    DelRubberbox();
    m_program.endProgram();
}

void KurboHauptForm::MenuParaZeigenClick() {
    DelRubberbox();
    m_program.paraForm().openFromMenu();
}

void KurboHauptForm::MenuAboutClick() {
    DelRubberbox();
    // Modeless and one instance: choosing the command again brings the same dialog forward.
    m_program.info().showInfo();
}

void KurboHauptForm::FitWindow() {
    if (isMinimized())
        showNormal();
    platform::Grafik& g = *m_grafik;
    const double dpiX = g.dpiX();
    const double dpiY = g.dpiY();
    const double clientW = platform::PixelsToTwips(clientWidth(), dpiX);
    const double clientH = platform::PixelsToTwips(clientHeight(), dpiY);
    const QScreen* scr = screen();
    const double screenH =
        platform::PixelsToTwips((scr ? scr->geometry().height() : 768) * devicePixelRatioF(), dpiY);
    const auto size =
        render::FitPictureToRegion(m_program.state.ausschnitt(), clientW, clientH, screenH);
    if (!size)
        return; // a region without extent keeps the sizes it has

    g.setScaleMode(platform::ScaleMode::Twip);
    g.setPictureSize(float(size->width), float(size->height));
    g.setScaleMode(platform::ScaleMode::Pixel);
    if (isMaximized()) {
        showNormal();
        // The window system confirms the restored geometry later; let that land first, or it
        // would undo the move and the fitting below. User input waits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        move(0, 0);
    }
    setClientSize(g.pixelWidth(), g.pixelHeight());
}

} // namespace kurbo
