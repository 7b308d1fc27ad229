#pragma once
#include "render/Ausschnitt.h"

#include <array>
#include <cstdint>

namespace kurbo::view {

inline constexpr int VerlaufSlots = 1001;

// The history of regions: four parallel arrays, slot i of the history is element i of each.
struct Verlauf {
    std::array<double, VerlaufSlots> RealMin{}, RealMax{}, ImagMin{}, ImagMax{};
};

} // namespace kurbo::view
