#pragma once
#include "base/Ausschnitt.h"

#include <algorithm>
#include <optional>

namespace kurbo::view {

struct PictureSize {
    double width = 0.0;
    double height = 0.0;
};

// Fit mode: the picture takes the region's aspect. Width first: the picture keeps the
// client width W and takes the height the aspect asks for; only if that height is above 80 %
// of the screen height does it keep the client height H and take the width instead. All
// sizes in one unit (twips). A region of zero extent on either axis gives no size, so the
// caller keeps the sizes it has.
std::optional<PictureSize> FitPictureToRegion(const Ausschnitt& region, double clientWidth,
                                              double clientHeight, double screenHeight);

// What the screen and the window leave room for, in the unit of the sizes (twips).
struct WindowLimits {
    // One pixel across and down: the smallest picture that can be drawn.
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    // The widest picture whose window, frame included, stays within the screen's available
    // area.
    double maxPictureWidth = 0.0;
    // The narrowest client area in which the whole menu bar stands on one line.
    double minClientWidth = 0.0;
};

struct FittedWindow {
    PictureSize picture;
    PictureSize client;
};

// Fit mode with the limits that keep the window on the screen and usable; where no limit
// binds it is FitPictureToRegion, and the client area equals the picture. A picture wider
// than the screen leaves room for is scaled down to that width, keeping the region's aspect;
// a picture that would round to nothing across or down keeps one pixel there; and the client
// area is never narrower than the menu bar, even when the picture is.
std::optional<FittedWindow> FitWindowToRegion(const Ausschnitt& region, double clientWidth,
                                              double clientHeight, double screenHeight,
                                              const WindowLimits& limits);

} // namespace kurbo::view
