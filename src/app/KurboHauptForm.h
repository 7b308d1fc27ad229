#pragma once
#include "MenuBar.h"
#include "RubberBand.h"
#include "base/Ausschnitt.h"
#include "view/PictureSizing.h"

#include <QMainWindow>

#include <memory>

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

    // The client area in pixels: the window without its frame and menu bar.
    int clientWidth() const;
    int clientHeight() const;
    // Sets the client area in pixels (the menu bar is added on top).
    void setClientSize(int width, int height);
    // How far FitWindow got: done, or the window was maximized and has been restored, and
    // the rest waits until the window system has confirmed the restored geometry, which it
    // does through events of its own (restoreConfirmed() tells); finishFitWindow() then does
    // the rest.
    enum class Fit { Done, AwaitRestore };
    // Fit mode of the picture sizing: the picture takes the region's aspect and the window is
    // fitted around it.
    Fit FitWindow(const Ausschnitt& region);
    // The rest of a fit that had to restore a maximized window: to the top left corner of the
    // screen, and the client area around the picture.
    void finishFitWindow();
    // The window has left the geometry it had while maximized.
    bool restoreConfirmed() const { return geometry() != m_maximizedGeometry; }
    // The picture discards its content and shows only its background colour.
    void clearPicture();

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
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the screen and the menu bar leave room for when the window is fitted.
    view::WindowLimits fitLimits() const;

    platform::Grafik* m_grafik = nullptr;
    MenuBar m_menus;
    std::unique_ptr<RubberBand> m_band;
    Qt::WindowStates m_lastState;
    QRect m_maximizedGeometry;   // while a fit waits for the restore
    int m_fittedClientWidth = 0; // pixels; the picture's width or the menu bar's
};

} // namespace kurbo
