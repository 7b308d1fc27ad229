#pragma once
#include "base/Ausschnitt.h"

#include <optional>

namespace kurbo::view {

// The zoom and pan commands of the view menu. Oben and Unten move the imaginary axis, Links and
// Rechts the real axis, each by half the extent of that axis.
enum class Navigation { ZoomIn, ZoomOut, ZoomOutStark, Oben, Links, Rechts, Unten };

// The new region, or nullopt when the command must be refused.
//
// The zooms change the two bounds of an axis one after the other, the second from the first as
// already updated, so the extent becomes 0.81, 1.21 or 9 times what it was and the centre drifts
// towards larger values. A command is refused when the current region has a bound that is not
// finite, and when its result would have one or an extent that is not finite, would have two
// equal bounds on an axis, or would be the current region unchanged (the zoom has reached the
// resolution of a double, where a further step only stores the same region again). The caller
// then leaves region and history alone. Knows nothing of the history or of the picture:
// recording and redrawing are the caller's business.
std::optional<Ausschnitt> Navigate(Navigation command, const Ausschnitt& current);

} // namespace kurbo::view
