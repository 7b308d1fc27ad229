#pragma once
#include <cstdint>

namespace kurbo::colour {

// A colour is one 32-bit value red + 256 * green + 65536 * blue, each channel 0 to 255; the
// top byte stays zero. Tables, palettes and files all carry colours in this form, and only
// the platform adapters turn them into whatever the toolkit draws with.
constexpr std::uint32_t PackColour(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red) + 256u * static_cast<std::uint32_t>(green) +
           65536u * static_cast<std::uint32_t>(blue);
}

constexpr int Red(std::uint32_t colour) {
    return static_cast<int>(colour & 0xFFu);
}
constexpr int Green(std::uint32_t colour) {
    return static_cast<int>((colour >> 8) & 0xFFu);
}
constexpr int Blue(std::uint32_t colour) {
    return static_cast<int>((colour >> 16) & 0xFFu);
}

constexpr std::uint32_t Black = PackColour(0, 0, 0);
constexpr std::uint32_t White = PackColour(255, 255, 255);

} // namespace kurbo::colour
