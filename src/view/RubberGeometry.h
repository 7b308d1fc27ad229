#pragma once
#include "base/Ausschnitt.h"

namespace kurbo::view {

// a if a is less than b, otherwise b.
double MinDouble(double a, double b);

// y of the band's moving corner for the pointer at (x, y), in picture pixels. The box keeps the
// proportions of the window's client area: its height follows from the horizontal distance to
// the anchor, and the pointer's y only chooses whether it extends up or down (or not at all when
// level with the anchor). Computed as |x - startX| * s / clientWidth * clientHeight + startY,
// s = sign(y - startY), in exactly this order. A client area of no width gives a flat band.
double RubberCornerY(double startX, double startY, double x, double y, double clientWidth,
                     double clientHeight);

enum class SelectionOutcome {
    TooSmallSilent,  // narrower or lower than 5 pixels: the band ends without a word
    TooSmallMessage, // the bounds coincide or leave the range of doubles: the user is told
    Selected,
};

struct RubberSelection {
    SelectionOutcome outcome;
    float left = 0, top = 0; // single precision, as the box is held
    double c = 0, d = 0;     // width and height of the box in pixels
    double stopY = 0;        // RubberStopY
    Ausschnitt region{};     // valid when outcome == Selected
};

// The second click at (x, y) of a band anchored at (startX, startY): turns the box into a region
// through the pixel step (RealMax - RealMin) / pictureWidth of the last render, with ImagMax at
// the top row. TooSmallSilent carries c and d, when they could be computed, and nothing else;
// TooSmallMessage carries the box (left, top, c, d, stopY), which the caller draws, but no region.
// Draws nothing and changes no state: showing the box, the message and applying the region are
// the caller's business.
RubberSelection SelectRegion(double startX, double startY, double x, double y, double clientWidth,
                             double clientHeight, double pictureWidth, const Ausschnitt& current);

} // namespace kurbo::view
