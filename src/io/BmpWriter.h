#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace kurbo::io {

// What became of a step of writing a bitmap file.
enum class BmpStatus {
    Ok,
    InvalidSize, // width or height below 1, or a file beyond the format's 4 GiB
    OpenFailed,  // the file could not be created (missing folder, no permission)
    NotOpen,     // no file is open, or an earlier failure closed it
    InvalidRow,  // row index outside the picture, or a row of the wrong length
    WriteFailed, // the system refused the bytes (disk full, device error)
    MissingRows, // the file was closed before every row was written; those rows are black
};

// The 54 bytes that start a 24-bit Windows bitmap of the given size: the file header and a
// BITMAPINFOHEADER with bottom-up rows, no compression and 96 dots per inch. Width and height
// must be at least 1.
std::array<std::uint8_t, 54> MakeBmpHeader(std::int32_t width, std::int32_t height);

// How many bytes one row of pixels takes in a 24-bit bitmap: three per pixel, padded to a
// multiple of four.
std::uint64_t BmpRowStride(std::int32_t width);

// One row of pixels in the file's byte order (blue, green, red), three bytes a pixel, into
// target; the row's padding bytes are not touched.
void EncodeBmpRowPacked(std::span<const std::uint32_t> colours, std::uint8_t* target);
void EncodeBmpRowArgb(std::span<const std::uint32_t> pixels, std::uint8_t* target);

// Writes a 24-bit Windows bitmap file, the depth other programs read best, row by row. Rows
// may come in any order, so a picture can be streamed top row first while holding one row in
// memory; the writer seeks to each row's place in the bottom-up file. It knows nothing of
// where the pixels come from, and it writes to the path it is given: saving through a
// temporary file and a rename is the caller's business. It never throws; every failure comes
// back as a status, and after a failure the file is closed and further calls say NotOpen.
class BmpWriter {
public:
    BmpWriter() = default;
    // Closes an open file, dropping the status; call close() to learn it.
    ~BmpWriter();
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;

    // Creates or replaces the file, writes the header and gives the file its full size, so
    // rows never written stay black.
    BmpStatus open(const std::string& path, std::int32_t width, std::int32_t height);

    // One row of colours red + 256 × green + 65536 × blue; row 0 is the top of the picture.
    BmpStatus writeRowPacked(std::int32_t row, std::span<const std::uint32_t> colours);

    // One row of 0xAARRGGBB words, the layout of a 32-bit image scan line; alpha is ignored.
    BmpStatus writeRowArgb(std::int32_t row, std::span<const std::uint32_t> pixels);

    // Flushes and closes the file. Ok only when every byte reached the system and every row
    // was written.
    BmpStatus close();

    bool isOpen() const { return m_file.is_open(); }

private:
    enum class Layout { Packed, Argb };
    BmpStatus writeRow(std::int32_t row, std::span<const std::uint32_t> pixels, Layout layout);
    BmpStatus fail(BmpStatus status);

    std::ofstream m_file;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint8_t> m_rowBytes;
    std::vector<bool> m_rowWritten;
    std::int32_t m_rowsWritten = 0;
};

} // namespace kurbo::io
