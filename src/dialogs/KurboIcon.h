#pragma once
#include <QIcon>

namespace kurbo::dialogs {

// The program's icon at 16 to 256 pixels, from the resources ":/icons/kurbo-<size>.png"
// (":/icons/kurbo.png" is the largest, ":/icons/kurbo.svg" the drawing they come from). Any
// window may use it; it needs a QGuiApplication.
QIcon KurboIcon();

} // namespace kurbo::dialogs
