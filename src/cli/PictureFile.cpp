#include "PictureFile.h"

#include "PngWriter.h"

#include "colour/Colour.h"
#include "io/BmpWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace kurbo::cli {

void PutThreeBytes(std::span<const std::int32_t> cells, std::span<const std::uint32_t> table,
                   std::uint8_t* target) {
    if (cells.empty())
        return;
    // Four bytes stored for each pixel, the fourth overwritten by the next pixel: one store
    // instead of three. The last pixel stores its three alone, so nothing beyond the row is
    // touched.
    const std::size_t last = cells.size() - 1;
    for (std::size_t x = 0; x < last; ++x) {
        const std::uint32_t value = table[std::size_t(cells[x])];
        std::memcpy(target + 3 * x, &value, 4);
    }
    const std::uint32_t value = table[std::size_t(cells[last])];
    target[3 * last] = std::uint8_t(value);
    target[3 * last + 1] = std::uint8_t(value >> 8);
    target[3 * last + 2] = std::uint8_t(value >> 16);
}

namespace {

// A bitmap keeps its rows bottom-up, so the rows, coming top row first, fill a block of the
// file from its end; a full block goes out in one write at its place. One write per row with a
// seek before it cost more than the encoding of the pixels.
class BmpFile final : public PictureFile {
public:
    ~BmpFile() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    FileStatus open(const std::string& path, std::int32_t width, std::int32_t height) override {
        if (width < 1 || height < 1)
            return FileStatus::InvalidSize;
        m_stride = io::BmpRowStride(width);
        const std::uint64_t size = kHeaderSize + m_stride * std::uint64_t(height);
        if (size > std::numeric_limits<std::uint32_t>::max())
            return FileStatus::InvalidSize;
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return FileStatus::OpenFailed;
        m_width = width;
        m_height = height;
        m_row = 0;
        m_blockRows = std::int32_t(
            std::clamp<std::uint64_t>(kBlockBytes / m_stride, 1, std::uint64_t(height)));
        m_block.assign(std::size_t(m_stride) * std::size_t(m_blockRows), 0);
        m_inBlock = 0;
        const auto header = io::MakeBmpHeader(width, height);
        m_ok = ::pwrite(m_fd, header.data(), header.size(), 0) == ssize_t(header.size());
        return m_ok ? FileStatus::Ok : FileStatus::WriteFailed;
    }

    FileStatus writeRow(std::span<const std::uint32_t> colours) override {
        if (m_fd < 0 || !m_ok || m_row >= m_height || colours.size() != std::size_t(m_width))
            return FileStatus::WriteFailed;
        io::EncodeBmpRowPacked(colours, nextRow());
        return rowDone();
    }

    FileStatus writeCells(std::span<const std::int32_t> cells,
                          std::span<const std::uint32_t> farbTabelle) override {
        if (m_fd < 0 || !m_ok || m_row >= m_height || cells.size() != std::size_t(m_width))
            return FileStatus::WriteFailed;
        // The table once more with its colours as the bytes blue, green, red of the file.
        if (farbTabelle.data() != m_tableSeen || farbTabelle.size() != m_bgr.size()) {
            m_tableSeen = farbTabelle.data();
            m_bgr.resize(farbTabelle.size());
            for (std::size_t k = 0; k < farbTabelle.size(); ++k) {
                const std::uint32_t c = farbTabelle[k];
                m_bgr[k] = std::uint32_t(colour::Blue(c)) | std::uint32_t(colour::Green(c)) << 8 |
                           std::uint32_t(colour::Red(c)) << 16;
            }
        }
        PutThreeBytes(cells, m_bgr, nextRow());
        return rowDone();
    }

    FileStatus close() override {
        if (m_fd < 0)
            return FileStatus::WriteFailed;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return m_ok && closed && m_row == m_height ? FileStatus::Ok : FileStatus::WriteFailed;
    }

private:
    static constexpr std::uint64_t kHeaderSize = 54;
    static constexpr std::uint64_t kBlockBytes = 256 * 1024;

    // Within the block, the first row of it goes last.
    std::uint8_t* nextRow() {
        ++m_inBlock;
        return m_block.data() + std::size_t(m_blockRows - m_inBlock) * m_stride;
    }

    FileStatus rowDone() {
        ++m_row;
        if (m_inBlock == m_blockRows || m_row == m_height)
            flushBlock();
        return m_ok ? FileStatus::Ok : FileStatus::WriteFailed;
    }

    void flushBlock() {
        // The block's last row given, m_row - 1, is the lowest in the picture and comes first
        // in the file.
        const std::uint64_t fileRow = std::uint64_t(m_height - m_row);
        const std::uint8_t* data = m_block.data() + std::size_t(m_blockRows - m_inBlock) * m_stride;
        std::size_t size = std::size_t(m_inBlock) * m_stride;
        off_t offset = off_t(kHeaderSize + fileRow * m_stride);
        m_inBlock = 0;
        while (size > 0 && m_ok) {
            const ssize_t n = ::pwrite(m_fd, data, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
            m_ok = n > 0;
            if (n > 0) {
                data += n;
                size -= std::size_t(n);
                offset += n;
            }
        }
    }

    int m_fd = -1;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_row = 0;
    std::uint64_t m_stride = 0;
    std::int32_t m_blockRows = 0;
    std::int32_t m_inBlock = 0;
    std::vector<std::uint8_t> m_block;
    bool m_ok = false;
    const std::uint32_t* m_tableSeen = nullptr;
    std::vector<std::uint32_t> m_bgr;
};

class PngFile final : public PictureFile {
public:
    explicit PngFile(unsigned workers) : m_writer(workers) {}
    FileStatus open(const std::string& path, std::int32_t width, std::int32_t height) override {
        return m_writer.open(path, width, height);
    }
    FileStatus writeRow(std::span<const std::uint32_t> colours) override {
        return m_writer.writeRow(colours);
    }
    FileStatus writeCells(std::span<const std::int32_t> cells,
                          std::span<const std::uint32_t> farbTabelle) override {
        return m_writer.writeCells(cells, farbTabelle);
    }
    FileStatus close() override { return m_writer.close(); }

private:
    PngWriter m_writer;
};

} // namespace

FileStatus PictureFile::writeCells(std::span<const std::int32_t> cells,
                                   std::span<const std::uint32_t> farbTabelle) {
    m_lookedUp.resize(cells.size());
    for (std::size_t x = 0; x < cells.size(); ++x)
        m_lookedUp[x] = farbTabelle[std::size_t(cells[x])];
    return writeRow(m_lookedUp);
}

std::unique_ptr<PictureFile> MakePictureFile(PictureFormat format, unsigned threads) {
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // With one thread asked for, the caller compresses; otherwise as many threads compress as
    // render, since the two take turns on the cores while a picture streams.
    if (format == PictureFormat::Png)
        return std::make_unique<PngFile>(threads == 1 ? 0 : threads);
    return std::make_unique<BmpFile>();
}

} // namespace kurbo::cli
