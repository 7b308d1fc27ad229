#pragma once
#include <array>
#include <cstdint>

namespace kurbo::colour {

// The 192 colours that a picture on a display with a 256-entry palette takes from the hidden
// palette picture: twelve runs of sixteen, colour 16 * k + j blending base colour k towards
// base colour k + 1 with weight j / 16. Colour e is entry e + 1 of the gradient table with
// FarbGlaettung 16 and FarbOffset 0, which is what lets the renderer draw that table through
// the palette.
std::array<std::uint32_t, 192> Bitmap256Palette();

// The palette picture as a Windows bitmap file of 826 bytes: one 8-bit pixel of colour 136
// behind a 192-entry colour table. Only the palette matters; the render draws over the pixel.
std::array<std::uint8_t, 826> MakeBitmap256();

} // namespace kurbo::colour
