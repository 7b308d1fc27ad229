#include "FileDialog.h"

#include "MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace kurbo::platform {

namespace {

FileDialogHook& hook() {
    static FileDialogHook h;
    return h;
}

// Qt opens its dialog at a size (624 x 416 at 96 dpi) at which the list cuts the header of the
// date column, the dates and the type of a folder. The columns after the name (size, type,
// date) get the width of their headers and of their longest entries, the name column keeps the
// width Qt gives it, and the dialog is widened until the list holds them all, within the
// screen's available area.
void fitColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr)
        return;
    QHeaderView* header = list->header();
    const QFontMetrics metrics(list->font());
    // The longest entries the list writes: the type of a folder or of a parameter file, and a
    // date with two-digit day, month and hour in the locale's form.
    QFileIconProvider types;
    const QStringList longest{types.type(QFileInfo(QDir::homePath())),
                              types.type(QFileInfo(QStringLiteral("x.kbo"))),
                              QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)),
                                                 QLocale::ShortFormat)};
    const int padding = 3 * metrics.averageCharWidth();
    int columns = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        int width = std::max(header->sectionSize(section), header->sectionSizeHint(section));
        if (section == 2)
            width = std::max({width, metrics.horizontalAdvance(longest[0]) + padding,
                              metrics.horizontalAdvance(longest[1]) + padding});
        if (section == 3)
            width = std::max(width, metrics.horizontalAdvance(longest[2]) + padding);
        header->resizeSection(section, width);
        columns += width;
    }
    QSize size = dialog.size();
    // What the dialog needs around the list: the side bar, margins and the scroll bar.
    const int around = size.width() - list->viewport()->width();
    size.setWidth(
        std::max(size.width(), columns + around + list->verticalScrollBar()->sizeHint().width()));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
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

protected:
    // At the first show the dialog is laid out but not yet on the screen, so the list's
    // share of the width is known and a resize costs no second drawing.
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (!m_fitted) {
            m_fitted = true;
            fitColumns(*this);
        }
    }

private:
    bool m_fitted = false;
};

} // namespace

void SetFileDialogHook(FileDialogHook h) {
    hook() = std::move(h);
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& title,
                                            const QString& filter) {
    auto dialog = std::make_unique<KurboFileDialog>(parent, title);
    // Qt's own dialog, so that it speaks German with the program and looks the same
    // everywhere.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setNameFilters({filter});
    dialog->selectNameFilter(filter);
    dialog->selectFile(QString());
    return dialog;
}

QString RunFileDialog(QWidget* parent, const QString& title, const QString& filter) {
    if (hook())
        return hook()(title, filter);
    const auto dialog = MakeFileDialog(parent, title, filter);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace kurbo::platform
