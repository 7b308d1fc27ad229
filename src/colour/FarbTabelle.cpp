#include "colour/FarbTabelle.h"

#include "base/Rounding.h"
#include "colour/Colour.h"

#include <cassert>

namespace kurbo::colour {

namespace {

constexpr std::array<std::uint32_t, 16> standardPalette = {
    PackColour(0, 0, 0),       PackColour(0, 0, 128),     PackColour(0, 128, 0),
    PackColour(0, 128, 128),   PackColour(128, 0, 0),     PackColour(128, 0, 128),
    PackColour(128, 128, 0),   PackColour(192, 192, 192), PackColour(128, 128, 128),
    PackColour(0, 0, 255),     PackColour(0, 255, 0),     PackColour(0, 255, 255),
    PackColour(255, 0, 0),     PackColour(255, 0, 255),   PackColour(255, 255, 0),
    PackColour(255, 255, 255),
};

constexpr std::array<int, 12> grundfarbenNumbers = {5, 1, 9, 3, 11, 14, 10, 2, 10, 14, 12, 13};

constexpr std::array<std::uint32_t, 12> grundfarben = [] {
    std::array<std::uint32_t, 12> colours{};
    for (std::size_t k = 0; k < colours.size(); ++k) {
        colours[k] = standardPalette[static_cast<std::size_t>(grundfarbenNumbers[k])];
    }
    return colours;
}();

int blendChannel(int from, int to, double weight) {
    // Written as (1 - w) * A + w * B, not A + w * (B - A): the two can differ in the last bit,
    // and a channel that lands on a half depends on it.
    return static_cast<int>(kurbo::RoundHalfEvenToInt((1.0 - weight) * from + weight * to));
}

void fillSchwarzweiss(std::vector<std::uint32_t>& table) {
    for (std::size_t i = 1; i < table.size(); i += 2) {
        table[i] = White;
    }
}

void fillFarben16(std::vector<std::uint32_t>& table, std::int32_t farbOffset,
                  std::int32_t farbGlaettung) {
    const double f = farbGlaettung;
    const double offset = farbOffset;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // The parentheses keep the order of the sums: a different order can move a value
        // that lies next to a half to the other side of it.
        const double u = (index / f + (index % 3)) + offset;
        const std::int64_t rounded = kurbo::RoundHalfEvenToInt(u);
        table[i] = grundfarben[static_cast<std::size_t>(rounded % 12)];
    }
}

void fillGradient(std::vector<std::uint32_t>& table, std::int32_t farbOffset,
                  std::int32_t farbGlaettung) {
    const std::size_t size = table.size();
    const auto start = static_cast<std::size_t>(farbOffset % 12);
    // One run per base colour, from it towards the next, round the twelve without end until
    // the table is full; the last run may stop in its middle. After twelve runs the table
    // repeats itself, so only those are blended (for the deepest tables, blending every entry
    // took a good part of a small picture's time).
    const std::size_t period = 12 * static_cast<std::size_t>(farbGlaettung);
    std::size_t entry = 1;
    for (std::size_t run = 0; run < 12 && entry < size; ++run) {
        const std::uint32_t from = grundfarben[(start + run) % 12];
        const std::uint32_t to = grundfarben[(start + run + 1) % 12];
        for (std::int32_t step = 0; step < farbGlaettung && entry < size; ++step, ++entry) {
            table[entry] = BlendColour(from, to, step, farbGlaettung);
        }
    }
    for (; entry < size; ++entry)
        table[entry] = table[entry - period];
}

} // namespace

FarbModus ModusFromOption(FarbOption option) {
    switch (option) {
    case FarbOption::OptionSW:
        return FarbModus::Schwarzweiss;
    case FarbOption::Option16Farben:
        return FarbModus::Farben16;
    case FarbOption::Option256Farben:
    case FarbOption::OptionMehrFarben:
        break;
    }
    return FarbModus::Gradient;
}

std::uint32_t StandardPaletteColour(int paletteNumber) {
    assert(paletteNumber >= 0 && paletteNumber < 16);
    return standardPalette[static_cast<std::size_t>(paletteNumber)];
}

const std::array<int, 12>& GrundfarbenPaletteNumbers() {
    return grundfarbenNumbers;
}

const std::array<std::uint32_t, 12>& Grundfarben() {
    return grundfarben;
}

std::uint32_t BlendColour(std::uint32_t from, std::uint32_t to, std::int32_t step,
                          std::int32_t runLength) {
    const double weight = static_cast<double>(step) / runLength;
    return PackColour(blendChannel(Red(from), Red(to), weight),
                      blendChannel(Green(from), Green(to), weight),
                      blendChannel(Blue(from), Blue(to), weight));
}

std::vector<std::uint32_t> MakeFarbTabelle(std::int32_t rechentiefe, FarbModus modus,
                                           std::int32_t farbOffset, std::int32_t farbGlaettung) {
    assert(rechentiefe >= 1 && rechentiefe <= 10'000'000);
    assert(farbGlaettung >= 1);
    assert(farbOffset >= 0);

    // Every build starts from an all-black table, so an entry a mode leaves alone is black.
    std::vector<std::uint32_t> table(static_cast<std::size_t>(rechentiefe) + 1, Black);
    switch (modus) {
    case FarbModus::Schwarzweiss:
        fillSchwarzweiss(table);
        break;
    case FarbModus::Farben16:
        fillFarben16(table, farbOffset, farbGlaettung);
        break;
    case FarbModus::Gradient:
        fillGradient(table, farbOffset, farbGlaettung);
        break;
    }
    return table;
}

} // namespace kurbo::colour
