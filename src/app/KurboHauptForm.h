#pragma once
#include "MenuBar.h"
#include "view/Navigation.h"

#include <QMainWindow>

#include <cstdint>

namespace kurbo {

namespace platform {
class Grafik;
}
class KurboProgram;

// The main window: the picture Grafik at the top left of the client area, the menu bar, and
// the rubber band's own fields. Its commands only change the program state and request a new
// picture; they never render themselves.
class KurboHauptForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit KurboHauptForm(KurboProgram& program);

    platform::Grafik& grafik() { return *m_grafik; }
    const MenuBar& menus() const { return m_menus; }

    // The client area in pixels: the window without its frame and menu bar.
    int clientWidth() const;
    int clientHeight() const;
    // Sets the client area in pixels (the menu bar is added on top).
    void setClientSize(int width, int height);

    // Cancels a band in progress without selecting anything. Every menu command but
    // "Aus&schnitt (immer möglich)" begins with it.
    void DelRubberbox();

    // Asks for a file name in the program's file dialog; empty when the user cancelled.
    QString FileSelect(const QString& filter, const QString& ansage);
    // Loads the parameter file for name (by the file-name rule), makes its region the original
    // one and requests a render. Silent: what cannot be read keeps its value.
    void ParaLaden(const QString& name);
    // Writes the parameter file for name and, with mode 1, the picture as a bitmap beside it.
    // A failure shows "Speichervorgang abgebrochen !" once; returns false then.
    bool ParaSpeichern(const QString& name, int mode);

    // Fit mode of the picture sizing: the picture takes the region's aspect and the window is
    // fitted around it.
    void FitWindow();

    // The rubber band's fields, in picture pixels.
    double RubberStartX = 0.0;
    double RubberStartY = 0.0;
    double RubberStopX = 0.0;
    double RubberStopY = 0.0;
    double RubberEndX = 0.0;
    double RubberEndY = 0.0;
    std::uint32_t RubberColor = 0;
    bool RubberOn = false;

    // Command handlers, one per menu item.
    void MenuCalcStartClick();
    void MenuCalcStopClick();
    void MenuProgrammEndeClick();
    void MenuAnsichtOriginalClick();
    void MenuAnsichtLetztenClick();
    void MenuAnsichtAusschnittClick();
    void MenuParaZeigenClick();
    void MenuAboutClick();
    void MenuFileLoadClick();
    void MenuFileSaveClick();
    void MenuParaSaveClick();
    void MenuCopyBildClick();
    void MenuPrintClick();

    // The window's events as the program sees them.
    void Load();
    void Resize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectMenus();
    void connectNavigation();
    void clearPicture();
    void navigate(view::Navigation command);
    void grafikMouseReleased(Qt::MouseButton button, float x, float y);
    void grafikMouseMoved(float x, float y);

    KurboProgram& m_program;
    platform::Grafik* m_grafik = nullptr;
    MenuBar m_menus;
    Qt::WindowStates m_lastState;
};

} // namespace kurbo
