#include "FixedDialog.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kurbo::platform {

namespace {

class MinimizeGuard final : public QObject {
public:
    explicit MinimizeGuard(QWidget* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == QEvent::WindowStateChange &&
            m_dialog->isMinimized() && QApplication::activeWindow() == m_dialog && !m_pending) {
            // After the window manager has finished with the minimize, not inside it. The
            // platform may report the same minimize twice; one restore serves both.
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                restore();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void restore() {
        // Restored meanwhile: raising it now would take the focus from wherever the user has
        // gone since.
        if (!m_dialog || !m_dialog->isMinimized())
            return;
        QWidget* main = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
        if (main && main->isMinimized())
            main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        if (m_dialog->isMinimized())
            m_dialog->setWindowState(m_dialog->windowState() & ~Qt::WindowMinimized);
        m_dialog->raise();
        m_dialog->activateWindow();
    }

    QPointer<QWidget> m_dialog;
    bool m_pending = false;
};

} // namespace

Qt::WindowFlags FixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

void KeepFromMinimizing(QWidget* dialog) {
    dialog->installEventFilter(new MinimizeGuard(dialog));
}

} // namespace kurbo::platform
