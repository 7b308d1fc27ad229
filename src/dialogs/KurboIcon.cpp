#include "KurboIcon.h"

#include <QString>

// The resources live in a static library, whose registration the linker would drop because
// nothing refers to it; Q_INIT_RESOURCE is that reference. It declares the registration
// function where it stands, so it must stand outside any namespace.
static void initIconResources() {
    Q_INIT_RESOURCE(kurbo_icons);
}

namespace kurbo::dialogs {

QIcon KurboIcon() {
    initIconResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kurbo-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace kurbo::dialogs
