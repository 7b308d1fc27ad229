#include "PictureFile.h"

#include "PngWriter.h"

#include "colour/Colour.h"
#include "io/BmpWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>
#include <vector>

namespace kurbo::cli {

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
        // Within the block, the first row of it goes last.
        ++m_inBlock;
        io::EncodeBmpRowPacked(colours,
                               m_block.data() + std::size_t(m_blockRows - m_inBlock) * m_stride);
        ++m_row;
        if (m_inBlock == m_blockRows || m_row == m_height)
            flushBlock();
        return m_ok ? FileStatus::Ok : FileStatus::WriteFailed;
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
    FileStatus close() override { return m_writer.close(); }

private:
    PngWriter m_writer;
};

} // namespace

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
