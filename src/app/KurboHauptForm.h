#pragma once
#include "MenuBar.h"
#include "RubberBand.h"
#include "base/Ausschnitt.h"
#include "view/PictureSizing.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

namespace kurbo {

namespace platform {
class Grafik;
}

// The main window: the picture Grafik at the top left of the client area, the menu bar and the
// rubber band on the picture. It sizes itself and the picture, and turns its events into
// signals; what a command or a selection does is the program's business, not the window's.
class KurboHauptForm final : public QMainWindow {
    Q_OBJECT
public:
    KurboHauptForm();
    ~KurboHauptForm() override;

    platform::Grafik& grafik() { return *m_grafik; }
    const MenuBar& menus() const { return m_menus; }
    RubberBand& band() { return *m_band; }
    const RubberBand& band() const { return *m_band; }

    // The client area in pixels, as the program sizes pictures and bands by it: the window
    // without its frame and menu bar. A window that a fit made wider than its picture, so that
    // the menu bar stands on one line, counts as the picture's size for as long as it keeps
    // the size the fit gave it: the widening serves the menu bar only, and a render that fills
    // the client area (the one the fit's own resize brings first of all) keeps the fitted
    // picture. A resize to any other size makes the window's client area count again.
    int clientWidth() const;
    int clientHeight() const;
    // Sets the client area in pixels (the menu bar is added on top).
    void setClientSize(int width, int height);
    // Fill mode: the size the picture takes, the client area as above. A widening that no
    // longer holds is forgotten here, so that a window resized away from the fit's size and
    // back again counts with its own client area.
    QSize fillPictureSize();
    // How far FitWindow got: done, or the window was maximized and has been restored, and
    // the rest (the move to the top left corner and the client area around the picture) is
    // done by continueFit() as the window manager answers.
    enum class Fit { Done, AwaitWindowManager };
    // Fit mode of the picture sizing: the picture takes the region's aspect and the window is
    // fitted around it.
    Fit FitWindow(const Ausschnitt& region);
    // One look at the window manager's answers to a fit that restored a maximized window. A
    // window manager answers a restore, a move and a resize each in its own time, and it
    // places a window by the frame it has when it gets the request; so each step waits for the
    // answer to the one before, and one that the answer shows undone or misplaced (a move made
    // with the maximized window's frame) is asked again. True once the window is in the
    // normal state, at the top left corner of the screen, with its client area around the
    // picture, or once the window manager stops answering.
    bool continueFit();
    // The picture discards its content and shows only its background colour.
    void clearPicture();
    // The clock, in seconds, by which a fit gives the window manager its time to answer: the
    // program's own, so that a test's clock governs the fit as it governs the event checks.
    // Until one is set, a monotonic clock.
    void setClock(std::function<double()> clock);

    // Cancels a band in progress without selecting anything. Every menu command but
    // "Aus&schnitt (immer möglich)" begins with it.
    void DelRubberbox();
    // Asks for a file name in the program's file dialog; empty when the user cancelled.
    QString FileSelect(const QString& filter, const QString& ansage);

signals:
    // Every change of the window's size, and minimizing and restoring it (its Resize event).
    void resized();
    // The window was closed through its frame.
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the screen and the menu bar leave room for when the window is fitted.
    view::WindowLimits fitLimits() const;
    // The client area of the window itself, in pixels, widened or not.
    int windowClientWidth() const;
    int windowClientHeight() const;
    // The window's size (window coordinates) whose client area is width x height pixels.
    QSize windowSizeForClient(int width, int height) const;
    // Gives the window the client area of the fit: the picture, or wider for the menu bar.
    void resizeToFittedClient();

    platform::Grafik* m_grafik = nullptr;
    MenuBar m_menus;
    std::unique_ptr<RubberBand> m_band;
    Qt::WindowStates m_lastState;
    int m_fittedClientWidth = 0; // pixels; the picture's width or the menu bar's
    // A fit that widened the window beyond its picture: the picture's size in pixels and the
    // window's size (window coordinates) that the fit asked for.
    struct WidenedFit {
        QSize picture;
        QSize window;
    };
    std::optional<WidenedFit> m_widenedFit;
    bool widenedFitHolds() const;

    // A fit of a maximized window in progress: the step it waits on, and the answers of the
    // window manager (its geometry and state events) since that step was asked for.
    enum class FitStep { None, Restore, Move, Resize };
    void askFitStep(FitStep step);
    void windowManagerAnswered(const QEvent* event);
    FitStep m_fitStep = FitStep::None;
    int m_fitAnswers = 0;
    int m_fitAnswersSeen = 0; // the answers at the previous look
    int m_fitAttempts = 0;    // of the step waited on
    int m_fitRequests = 0;    // of the whole fit
    std::function<double()> m_clock;
    double m_fitRequestTime = 0.0; // seconds on m_clock
    int m_normalFrameWidth = 0;    // the frame across, as last seen in the normal state
};

} // namespace kurbo
