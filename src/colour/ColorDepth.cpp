#include "colour/ColorDepth.h"

#include <cassert>

namespace kurbo::colour {

std::int32_t GetColorDepth(std::int32_t numColors) {
    if (numColors == 2) {
        return 2;
    }
    if (numColors == 16) {
        return 16;
    }
    if (numColors >= 17 && numColors <= 256) {
        return 256;
    }
    return 32768;
}

OptionSetup OptionsForColorDepth(std::int32_t colorDepth) {
    OptionSetup setup;
    auto disable = [&setup](FarbOption option) {
        setup.enabled[static_cast<std::size_t>(option)] = false;
    };
    switch (colorDepth) {
    case 2:
        setup.selected = FarbOption::OptionSW;
        disable(FarbOption::Option16Farben);
        disable(FarbOption::Option256Farben);
        disable(FarbOption::OptionMehrFarben);
        break;
    case 16:
        setup.selected = FarbOption::Option16Farben;
        disable(FarbOption::Option256Farben);
        disable(FarbOption::OptionMehrFarben);
        break;
    case 256:
        setup.selected = FarbOption::Option256Farben;
        disable(FarbOption::OptionMehrFarben);
        break;
    default:
        // GetColorDepth yields nothing else, so every other class is a true-colour display.
        assert(colorDepth == 32768);
        setup.selected = FarbOption::OptionMehrFarben;
        disable(FarbOption::Option256Farben);
        break;
    }
    return setup;
}

} // namespace kurbo::colour
