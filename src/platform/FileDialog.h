#pragma once
#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace kurbo::platform {

// The program's file dialog, in one and the same form for loading and saving: the given
// title, a single filter entry, an empty initial name, free entry of a new name in a folder
// that exists, no question before replacing a file. Returns the chosen full path, or an
// empty string when the user cancelled.
QString RunFileDialog(QWidget* parent, const QString& title, const QString& filter);

// The dialog RunFileDialog shows, set up but not shown, at a size that shows the list's
// columns in full.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& title,
                                            const QString& filter);

// Tests answer the dialog through this hook; it receives the title and filter. An empty hook
// restores the dialog.
using FileDialogHook = std::function<QString(const QString& title, const QString& filter)>;
void SetFileDialogHook(FileDialogHook hook);

} // namespace kurbo::platform
