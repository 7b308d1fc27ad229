#include "colour/Bitmap256.h"

#include "colour/Colour.h"
#include "colour/FarbTabelle.h"

#include <cstddef>

namespace kurbo::colour {

namespace {

constexpr std::int32_t runLength = 16;
constexpr std::size_t paletteSize = 192;
constexpr std::size_t headerSize = 54;
constexpr std::size_t pixelOffset = headerSize + 4 * paletteSize;
constexpr std::size_t fileSize = pixelOffset + 4;
static_assert(pixelOffset == 822 && fileSize == 826);

// Bitmap files store their numbers little-endian.
void putLittleEndian(std::array<std::uint8_t, fileSize>& bytes, std::size_t offset,
                     std::uint32_t value, std::size_t size) {
    for (std::size_t b = 0; b < size; ++b) {
        bytes[offset + b] = static_cast<std::uint8_t>((value >> (8 * b)) & 0xFFu);
    }
}

} // namespace

std::array<std::uint32_t, 192> Bitmap256Palette() {
    std::array<std::uint32_t, paletteSize> palette{};
    const auto& grundfarben = Grundfarben();
    for (std::size_t k = 0; k < grundfarben.size(); ++k) {
        const std::uint32_t from = grundfarben[k];
        const std::uint32_t to = grundfarben[(k + 1) % grundfarben.size()];
        for (std::int32_t j = 0; j < runLength; ++j) {
            palette[k * runLength + static_cast<std::size_t>(j)] =
                BlendColour(from, to, j, runLength);
        }
    }
    return palette;
}

std::array<std::uint8_t, 826> MakeBitmap256() {
    std::array<std::uint8_t, fileSize> bytes{};
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittleEndian(bytes, 2, fileSize, 4);
    putLittleEndian(bytes, 6, 0, 4);
    putLittleEndian(bytes, 10, pixelOffset, 4);
    putLittleEndian(bytes, 14, 40, 4);          // size of the information header
    putLittleEndian(bytes, 18, 1, 4);           // width
    putLittleEndian(bytes, 22, 1, 4);           // height
    putLittleEndian(bytes, 26, 1, 2);           // planes
    putLittleEndian(bytes, 28, 8, 2);           // bits per pixel
    putLittleEndian(bytes, 30, 0, 4);           // no compression
    putLittleEndian(bytes, 34, 4, 4);           // one row, padded to four bytes
    putLittleEndian(bytes, 38, 0, 4);           // horizontal resolution
    putLittleEndian(bytes, 42, 0, 4);           // vertical resolution
    putLittleEndian(bytes, 46, paletteSize, 4); // colours used
    putLittleEndian(bytes, 50, paletteSize, 4); // important colours

    const std::array<std::uint32_t, paletteSize> palette = Bitmap256Palette();
    for (std::size_t e = 0; e < paletteSize; ++e) {
        const std::size_t at = headerSize + 4 * e;
        bytes[at] = static_cast<std::uint8_t>(Blue(palette[e]));
        bytes[at + 1] = static_cast<std::uint8_t>(Green(palette[e]));
        bytes[at + 2] = static_cast<std::uint8_t>(Red(palette[e]));
        bytes[at + 3] = 0;
    }

    // Only the first byte is the pixel; the other three pad the row to four bytes. They are
    // fixed as 0, 136, 0 so that the file stays the same byte for byte.
    bytes[pixelOffset] = 136;
    bytes[pixelOffset + 1] = 0;
    bytes[pixelOffset + 2] = 136;
    bytes[pixelOffset + 3] = 0;
    return bytes;
}

} // namespace kurbo::colour
