#pragma once
#include "colour/FarbTabelle.h"

#include <array>
#include <cstdint>

namespace kurbo::colour {

// The display's colour class, 2, 16, 256 or 32768, from the number of colours its device
// context reports. Displays with more than 256 colours report -1; that and every number
// that fits no class count as 32768.
std::int32_t GetColorDepth(std::int32_t numColors);

// Which colour option the parameter dialog starts with and which options may be chosen at
// all. Indexed by FarbOption. The enabling holds for the whole run.
struct OptionSetup {
    FarbOption selected = FarbOption::Option16Farben;
    std::array<bool, 4> enabled{true, true, true, true};

    bool isEnabled(FarbOption option) const { return enabled[static_cast<std::size_t>(option)]; }
};

// The start-up choice for a colour class from GetColorDepth. Black and white is never
// disabled, so every display keeps at least one mode that can be drawn.
OptionSetup OptionsForColorDepth(std::int32_t colorDepth);

} // namespace kurbo::colour
