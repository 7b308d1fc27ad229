#include "PictureFile.h"

#include "colour/Colour.h"
#include "io/BmpWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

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

// libpng reports errors by a long jump; every call into it is therefore guarded by setjmp in
// a function that holds no object with a destructor.
class PngFile final : public PictureFile {
public:
    ~PngFile() override { release(); }

    FileStatus open(const std::string& path, std::int32_t width, std::int32_t height) override {
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            return FileStatus::OpenFailed;
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        m_info = m_png ? png_create_info_struct(m_png) : nullptr;
        if (!m_info)
            return fail();
        m_bytes.resize(std::size_t(width) * 3);
        if (setjmp(png_jmpbuf(m_png)))
            return fail();
        png_set_user_limits(m_png, 0x7fffffff, 0x7fffffff);
        png_set_write_fn(m_png, this, onWrite, onFlush);
        png_set_IHDR(m_png, m_info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Posters have hundreds of millions of pixels; a fast level keeps the compression from
        // taking longer than the rendering, and the large areas of one colour still shrink.
        png_set_compression_level(m_png, 3);
        png_write_info(m_png, m_info);
        return FileStatus::Ok;
    }

    FileStatus writeRow(std::span<const std::uint32_t> colours) override {
        if (!m_png)
            return FileStatus::WriteFailed;
        for (std::size_t x = 0; x < colours.size() && 3 * x + 2 < m_bytes.size(); ++x) {
            m_bytes[3 * x] = png_byte(colour::Red(colours[x]));
            m_bytes[3 * x + 1] = png_byte(colour::Green(colours[x]));
            m_bytes[3 * x + 2] = png_byte(colour::Blue(colours[x]));
        }
        if (setjmp(png_jmpbuf(m_png)))
            return fail();
        png_write_row(m_png, m_bytes.data());
        return FileStatus::Ok;
    }

    FileStatus close() override {
        if (!m_png)
            return FileStatus::WriteFailed;
        if (setjmp(png_jmpbuf(m_png)))
            return fail();
        png_write_end(m_png, m_info);
        png_destroy_write_struct(&m_png, &m_info);
        const bool flushed = std::fflush(m_file) == 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return flushed && closed && !m_writeFailed ? FileStatus::Ok : FileStatus::WriteFailed;
    }

private:
    static void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void onWarning(png_structp, png_const_charp) {}
    static void onWrite(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<PngFile*>(png_get_io_ptr(png));
        if (std::fwrite(data, 1, length, self->m_file) != length) {
            self->m_writeFailed = true;
            png_error(png, "write");
        }
    }
    static void onFlush(png_structp png) {
        auto* self = static_cast<PngFile*>(png_get_io_ptr(png));
        if (std::fflush(self->m_file) != 0) {
            self->m_writeFailed = true;
            png_error(png, "flush");
        }
    }

    FileStatus fail() {
        release();
        return FileStatus::WriteFailed;
    }
    void release() {
        if (m_png)
            png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
        m_png = nullptr;
        m_info = nullptr;
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

    std::FILE* m_file = nullptr;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::vector<png_byte> m_bytes;
    bool m_writeFailed = false;
};

} // namespace

std::unique_ptr<PictureFile> MakePictureFile(PictureFormat format) {
    if (format == PictureFormat::Png)
        return std::make_unique<PngFile>();
    return std::make_unique<BmpFile>();
}

} // namespace kurbo::cli
