#include "FileDialog.h"

#include "MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kurbo::platform {

namespace {

FileDialogHook& hook() {
    static FileDialogHook h;
    return h;
}

// Accepts a typed name only when its folder exists, as the dialog promises its callers.
class KurboFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo info(files.first());
            if (!info.isDir() && !info.absoluteDir().exists()) {
                ShowMessage(this, QStringLiteral("Der Ordner „%1“ existiert nicht.")
                                      .arg(QDir::toNativeSeparators(info.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

void SetFileDialogHook(FileDialogHook h) {
    hook() = std::move(h);
}

QString RunFileDialog(QWidget* parent, const QString& title, const QString& filter) {
    if (hook())
        return hook()(title, filter);
    KurboFileDialog dialog(parent, title);
    // Qt's own dialog, so that it speaks German with the program and looks the same
    // everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({filter});
    dialog.selectNameFilter(filter);
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace kurbo::platform
