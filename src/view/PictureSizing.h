#pragma once
#include "base/Ausschnitt.h"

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

} // namespace kurbo::view
