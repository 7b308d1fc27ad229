/*
 * Builds a 24-bit Windows bitmap on disk one row at a time, with a single row buffer in memory.
 * Opening checks the size, writes the header and stretches the file to its final length; each row
 * is then encoded into the buffer and written at the offset computed from its index. Both public
 * row calls differ only in the channel order they pass on to the shared row routine. A stream
 * failure while opening or writing a row closes the file, so a new open is needed before more rows
 * are accepted. Closing reports late write errors first, then rows that never arrived.
 */
#include "io/BmpWriter.h"

#include <limits>

namespace kurbo::io {

namespace {

constexpr std::uint32_t kHeaderSize = 54;
constexpr std::uint32_t kInfoHeaderSize = 40;
// 96 dots per inch, the resolution a screen picture is taken to have.
constexpr std::int32_t kPixelsPerMetre = 3780;

// Stores the low byte first, as the format requires, and drops everything above bit 15; put32
// relies on that when it passes its whole value for the lower half. 3780 is 0x0EC4 and becomes C4
// 0E.
void put16(std::uint8_t* target, std::uint32_t value) {
    target[0] = static_cast<std::uint8_t>(value);
    target[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* target, std::uint32_t value) {
    put16(target, value);
    put16(target + 2, value >> 16);
}

// The header holds the file size in 32 bits, so header and pixels together must fit there. Signs
// are checked first because a negative value would turn huge when widened; the 64-bit product
// cannot wrap even for the largest dimensions.
bool sizeFits(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) {
        return false;
    }
    const std::uint64_t total = kHeaderSize + BmpRowStride(width) * std::uint64_t(height);
    return total <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

std::uint64_t BmpRowStride(std::int32_t width) {
    // Rounds up to a multiple of four: 5 pixels take 15 bytes, (15 + 3) / 4 * 4 = 16. Widening
    // comes before the multiplication so that it cannot overflow 32 bits.
    return (std::uint64_t(width) * 3 + 3) / 4 * 4;
}

std::array<std::uint8_t, 54> MakeBmpHeader(std::int32_t width, std::int32_t height) {
    // The narrowing loses nothing only for sizes that pass sizeFits, which open() checks
    // beforehand; this function does not check.
    const auto imageSize = static_cast<std::uint32_t>(BmpRowStride(width) * std::uint64_t(height));
    std::array<std::uint8_t, 54> header{};
    std::uint8_t* bytes = header.data();
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes + 2, kHeaderSize + imageSize);
    // Bytes 6 to 9 are reserved and stay zero.
    put32(bytes + 10, kHeaderSize);
    put32(bytes + 14, kInfoHeaderSize);
    put32(bytes + 18, static_cast<std::uint32_t>(width));
    // A positive height says the rows are stored bottom-up.
    put32(bytes + 22, static_cast<std::uint32_t>(height));
    put16(bytes + 26, 1);
    put16(bytes + 28, 24);
    // Bytes 30 to 33 say BI_RGB, no compression: zero.
    put32(bytes + 34, imageSize);
    put32(bytes + 38, kPixelsPerMetre);
    put32(bytes + 42, kPixelsPerMetre);
    // No palette: the colours used and important (bytes 46 to 53) stay zero.
    return header;
}

BmpWriter::~BmpWriter() {
    if (m_file.is_open()) {
        m_file.close();
    }
}

BmpStatus BmpWriter::fail(BmpStatus status) {
    m_file.close();
    return status;
}

BmpStatus BmpWriter::open(const std::string& path, std::int32_t width, std::int32_t height) {
    // A file still open is closed before the new size is checked, and its missing rows go
    // unreported.
    if (m_file.is_open()) {
        m_file.close();
    }
    if (!sizeFits(width, height)) {
        return BmpStatus::InvalidSize;
    }
    m_file.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_file.is_open()) {
        return BmpStatus::OpenFailed;
    }
    m_width = width;
    m_height = height;
    // Zeroed here because the encoders skip the padding, which therefore stays zero in each row
    // written.
    m_rowBytes.assign(BmpRowStride(width), 0);
    m_rowWritten.assign(std::size_t(height), false);
    m_rowsWritten = 0;

    const auto header = MakeBmpHeader(width, height);
    m_file.write(reinterpret_cast<const char*>(header.data()), header.size());
    // Writing the last byte gives the file its full size at once, so rows can be placed in any
    // order and rows never written read as black.
    const std::uint64_t end = kHeaderSize + BmpRowStride(width) * std::uint64_t(height);
    m_file.seekp(static_cast<std::streamoff>(end - 1));
    m_file.put('\0');
    if (!m_file) {
        return fail(BmpStatus::WriteFailed);
    }
    return BmpStatus::Ok;
}

BmpStatus BmpWriter::writeRowPacked(std::int32_t row, std::span<const std::uint32_t> colours) {
    return writeRow(row, colours, Layout::Packed);
}

namespace {

// The file keeps blue, green, red in each pixel; the padding bytes are left as they are.
template <bool Packed>
void encodeRow(std::span<const std::uint32_t> pixels, std::uint8_t* target) {
    for (const std::uint32_t pixel : pixels) {
        // Packed words carry red in the low byte, the others carry blue there: packed 0x0000FF and
        // ARGB 0xFF0000 both give the bytes 00 00 FF.
        const std::uint32_t red = Packed ? pixel & 0xFF : (pixel >> 16) & 0xFF;
        const std::uint32_t green = (pixel >> 8) & 0xFF;
        const std::uint32_t blue = Packed ? (pixel >> 16) & 0xFF : pixel & 0xFF;
        target[0] = static_cast<std::uint8_t>(blue);
        target[1] = static_cast<std::uint8_t>(green);
        target[2] = static_cast<std::uint8_t>(red);
        target += 3;
    }
}

} // namespace

void EncodeBmpRowPacked(std::span<const std::uint32_t> colours, std::uint8_t* target) {
    encodeRow<true>(colours, target);
}

void EncodeBmpRowArgb(std::span<const std::uint32_t> pixels, std::uint8_t* target) {
    encodeRow<false>(pixels, target);
}

BmpStatus BmpWriter::writeRowArgb(std::int32_t row, std::span<const std::uint32_t> pixels) {
    return writeRow(row, pixels, Layout::Argb);
}

BmpStatus BmpWriter::writeRow(std::int32_t row, std::span<const std::uint32_t> pixels,
                              Layout layout) {
    if (!m_file.is_open()) {
        return BmpStatus::NotOpen;
    }
    // The encoder has no bounds check of its own, so a span longer than the width would run past
    // m_rowBytes.
    if (row < 0 || row >= m_height || pixels.size() != std::size_t(m_width)) {
        return BmpStatus::InvalidRow;
    }
    if (layout == Layout::Packed)
        EncodeBmpRowPacked(pixels, m_rowBytes.data());
    else
        EncodeBmpRowArgb(pixels, m_rowBytes.data());

    // Flips top-down to bottom-up: at 5 by 3 pixels, row 0 is file row 2 and starts at 54 + 2 * 16
    // = 86.
    const std::uint64_t fileRow = std::uint64_t(m_height - 1 - row);
    const std::uint64_t offset = kHeaderSize + fileRow * m_rowBytes.size();
    m_file.seekp(static_cast<std::streamoff>(offset));
    m_file.write(reinterpret_cast<const char*>(m_rowBytes.data()),
                 static_cast<std::streamsize>(m_rowBytes.size()));
    if (!m_file) {
        return fail(BmpStatus::WriteFailed);
    }
    // Writing a row again replaces its bytes but counts once, so the total compared in close() is
    // of distinct rows.
    if (!m_rowWritten[std::size_t(row)]) {
        m_rowWritten[std::size_t(row)] = true;
        ++m_rowsWritten;
    }
    return BmpStatus::Ok;
}

BmpStatus BmpWriter::close() {
    if (!m_file.is_open()) {
        return BmpStatus::NotOpen;
    }
    m_file.flush();
    // The stream buffers its output, so an error may first show in this flush or in the close
    // after it; both are checked.
    const bool flushed = bool(m_file);
    m_file.close();
    if (!flushed || m_file.fail()) {
        return BmpStatus::WriteFailed;
    }
    return m_rowsWritten == m_height ? BmpStatus::Ok : BmpStatus::MissingRows;
}

} // namespace kurbo::io
