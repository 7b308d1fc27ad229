#pragma once
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kurbo::platform {

// The program's title, carried by every message box that names no title of its own.
inline const QString ProgramTitle = QStringLiteral("Velmora Kurbomännchen");

// Shows a message box with an OK button only and waits for it. Tests replace the display
// through SetMessageHook so that no dialog ever blocks them.
void ShowMessage(QWidget* parent, const QString& text, const QString& title = ProgramTitle,
                 QMessageBox::Icon icon = QMessageBox::NoIcon);

// The message box ShowMessage shows, not yet shown: a fixed dialog transient for parent, wide
// enough for the window manager to show its title in full.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text,
                                            const QString& title = ProgramTitle,
                                            QMessageBox::Icon icon = QMessageBox::NoIcon);

using MessageHook =
    std::function<void(const QString& text, const QString& title, QMessageBox::Icon icon)>;
// Installs hook in place of the real message box; an empty hook restores it.
void SetMessageHook(MessageHook hook);

} // namespace kurbo::platform
