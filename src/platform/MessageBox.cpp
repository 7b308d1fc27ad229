#include "MessageBox.h"

namespace kurbo::platform {

namespace {
MessageHook& hook() {
    static MessageHook h;
    return h;
}
} // namespace

void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                 QMessageBox::Icon icon) {
    if (hook()) {
        hook()(text, title, icon);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void SetMessageHook(MessageHook h) {
    hook() = std::move(h);
}

} // namespace kurbo::platform
