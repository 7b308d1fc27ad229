#include "MessageBox.h"

#include "FixedDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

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
    MakeMessageBox(parent, text, title, icon)->exec();
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text,
                                            const QString& title, QMessageBox::Icon icon) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent,
                                             FixedDialogFlags());
    // A short text makes a narrow box, and the window manager then elides the title
    // ("Velmora Ku…männchen"). The box is made as wide as the title set in bold, as title bars
    // set it, plus room for the title bar's icon and three buttons; the window manager's own
    // font is unknown here, so the application's font stands in for it.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int titleBar = metrics.horizontalAdvance(title) + 6 * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleBar, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    KeepFromMinimizing(box.get());
    return box;
}

void SetMessageHook(MessageHook h) {
    hook() = std::move(h);
}

} // namespace kurbo::platform
