#include "PictureFile.h"

#include "PngWriter.h"

#include "colour/Colour.h"
#include "io/BmpWriter.h"

#include <algorithm>
#include <thread>

namespace kurbo::cli {

namespace {

class BmpFile final : public PictureFile {
public:
    FileStatus open(const std::string& path, std::int32_t width, std::int32_t height) override {
        return status(m_writer.open(path, width, height));
    }
    FileStatus writeRow(std::span<const std::uint32_t> colours) override {
        return status(m_writer.writeRowPacked(m_row++, colours));
    }
    FileStatus close() override { return status(m_writer.close()); }

private:
    static FileStatus status(io::BmpStatus s) {
        switch (s) {
        case io::BmpStatus::Ok:
            return FileStatus::Ok;
        case io::BmpStatus::InvalidSize:
            return FileStatus::InvalidSize;
        case io::BmpStatus::OpenFailed:
            return FileStatus::OpenFailed;
        default:
            return FileStatus::WriteFailed;
        }
    }
    io::BmpWriter m_writer;
    std::int32_t m_row = 0;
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
