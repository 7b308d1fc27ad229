#pragma once
#include <Qt>

class QWidget;

namespace kurbo::platform {

// The frame of the program's fixed dialogs (parameter dialog, About, message boxes): a title
// with a close box, no minimize or maximize button, not resizable. With a parent the window is
// transient for it, so that the window manager keeps it above the main window and out of the
// task bar.
Qt::WindowFlags FixedDialogFlags();

// Some window managers offer a minimize button on every dialog whatever the flags ask (openbox
// does), and minimizing a transient dialog there minimizes the main window with it; without a
// task bar both are then out of reach. This puts a dialog back, and the main window with it,
// whenever the user minimizes the dialog itself. A main window the user minimizes takes its
// dialogs along as before: only a minimize that the dialog received while it was the active
// window is undone.
void KeepFromMinimizing(QWidget* dialog);

} // namespace kurbo::platform
