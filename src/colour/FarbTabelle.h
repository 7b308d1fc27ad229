#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kurbo::colour {

// How a colour index becomes a colour. The two gradient options of the parameter dialog build
// the same table and differ only in how the renderer draws it, so they share one mode here.
enum class FarbModus { Schwarzweiss, Farben16, Gradient };

// The four option buttons of the parameter dialog, in their order there; used as an index.
enum class FarbOption { OptionSW, Option16Farben, Option256Farben, OptionMehrFarben };

// The table a colour-mode option builds; both gradient options build the same one.
FarbModus ModusFromOption(FarbOption option);

// The colour of a number 0 to 15 of the standard 16-colour palette.
std::uint32_t StandardPaletteColour(int paletteNumber);

// The twelve base colours as numbers of the standard 16-colour palette. Light green and
// yellow stand in the list twice, so the gradient lingers on them.
const std::array<int, 12>& GrundfarbenPaletteNumbers();

// The twelve base colours themselves, looked up from their palette numbers.
const std::array<std::uint32_t, 12>& Grundfarben();

// The colour `step` steps of `runLength` on the way from `from` towards `to`: the weight
// step / runLength in double, each channel rounded half to even. Step 0 is exactly `from`;
// `to` itself is never reached, it starts the next run. The gradient table and the palette
// picture both blend through here, which keeps their colours identical.
std::uint32_t BlendColour(std::uint32_t from, std::uint32_t to, std::int32_t step,
                          std::int32_t runLength);

// Builds `FarbTabelle` for one render: rechentiefe + 1 colours, entry 0 black. The callers
// keep the inputs in range (rechentiefe 1 to 32766 in the viewer, up to 10,000,000 for the
// deep views of the command line, by the same formulas; farbGlaettung at least 1, farbOffset
// not negative); an offset of 12 or more acts as its remainder modulo 12. Knows nothing of the
// display: which table the renderer draws through which path is its own business.
std::vector<std::uint32_t> MakeFarbTabelle(std::int32_t rechentiefe, FarbModus modus,
                                           std::int32_t farbOffset, std::int32_t farbGlaettung);

} // namespace kurbo::colour
