#include "SafeSave.h"

#include "io/BmpWriter.h"

#include <QSaveFile>

#include <span>

namespace kurbo::io {

namespace {

bool commit(const QString& path, const char* data, qint64 size) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A small write only reaches the buffer, and a failed flush of that buffer inside
    // commit() goes unnoticed by QSaveFile (Qt 6.4), which would then put an empty file in
    // place of the old one. Flushing first lets a full disk fail here, before the rename.
    if (file.write(data, size) != size || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool SaveReplacing(const QString& path, const std::string& bytes) {
    return commit(path, bytes.data(), qint64(bytes.size()));
}

bool SaveBmpReplacing(const QString& path, const QImage& source) {
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return false;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto header = MakeBmpHeader(image.width(), image.height());
    const std::uint64_t stride = BmpRowStride(image.width());
    std::string bytes(header.begin(), header.end());
    bytes.resize(header.size() + stride * image.height());
    for (int y = 0; y < image.height(); ++y) {
        // Rows are stored bottom-up.
        auto* out = reinterpret_cast<std::uint8_t*>(bytes.data()) + header.size() +
                    stride * std::uint64_t(image.height() - 1 - y);
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        EncodeBmpRowArgb(std::span(line, image.width()), out);
    }
    return SaveReplacing(path, bytes);
}

} // namespace kurbo::io
