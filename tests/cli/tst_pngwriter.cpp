#include "cli/PngWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kurbo;

namespace {

// A picture that takes every branch of the Paeth filter: runs of one colour, steps, smooth
// ramps and noise, different from row to row.
// With noise only, the bytes do not compress and come out in stored blocks.
std::vector<std::uint32_t> makePicture(int w, int h, bool noiseOnly = false) {
    std::vector<std::uint32_t> colours(std::size_t(w) * std::size_t(h));
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint32_t c = 0;
            switch (noiseOnly ? 2 : (x / 7 + y / 3) % 4) {
            case 0:
                c = 0x102030;
                break;
            case 1:
                c = std::uint32_t((x * 5) & 0xFF) | std::uint32_t((y * 3) & 0xFF) << 8;
                break;
            case 2:
                c = seed >> 8;
                break;
            default:
                c = (y & 1) ? 0xFFFFFF : 0;
            }
            colours[std::size_t(y) * w + x] = c & 0xFFFFFF;
        }
    }
    return colours;
}

// Reads a PNG file with libpng into colours red + 256 * green + 65536 * blue; empty when libpng
// refuses it (a bad checksum, a broken stream, a wrong size).
std::vector<std::uint32_t> readWithLibpng(const QString& path, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
        return {};
    if (int(image.width) != w || int(image.height) != h) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return {};
    std::vector<std::uint32_t> colours(std::size_t(w) * std::size_t(h));
    for (std::size_t k = 0; k < colours.size(); ++k)
        colours[k] = bytes[3 * k] | bytes[3 * k + 1] << 8 | std::uint32_t(bytes[3 * k + 2]) << 16;
    return colours;
}

} // namespace

class TestPngWriter : public QObject {
    Q_OBJECT
private slots:
    void libpngReadsEveryPixel_data();
    void libpngReadsEveryPixel();
    void missingRowsFail();
    void wrongRowLengthFails();
    void fullDiskFails();
    void unfinishedFileIsLeftWithoutWaiting();
    void oneWriterServesFileAfterFile();

private:
    QTemporaryDir m_dir;
};

void TestPngWriter::libpngReadsEveryPixel_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("bandBytes");
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("noiseOnly");
    const int defaultBand = int(cli::PngWriter::kBandBytes);
    // A row of width 10 is 31 bytes with its filter byte.
    QTest::newRow("one pixel") << 1 << 1 << defaultBand << 0 << false;
    QTest::newRow("one row, workers idle") << 300 << 1 << defaultBand << 4 << false;
    QTest::newRow("one band, caller alone") << 160 << 90 << defaultBand << 0 << false;
    QTest::newRow("bands of one row") << 37 << 50 << 1 << 3 << false;
    QTest::newRow("last band exactly full") << 10 << 12 << 4 * 31 << 2 << false;
    QTest::newRow("last band one row") << 10 << 13 << 4 * 31 << 2 << false;
    QTest::newRow("many bands, caller alone") << 64 << 100 << 500 << 0 << false;
    QTest::newRow("more workers than bands") << 64 << 10 << 3 * 193 << 8 << false;
    QTest::newRow("rows wider than a band") << 5000 << 7 << 1000 << 2 << false;
    QTest::newRow("many bands, many workers") << 1920 << 200 << int(6 * 5761) << 15 << false;
    QTest::newRow("noise that does not compress") << 700 << 300 << defaultBand << 4 << true;
}

void TestPngWriter::libpngReadsEveryPixel() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, bandBytes);
    QFETCH(int, workers);
    QFETCH(bool, noiseOnly);
    const std::vector<std::uint32_t> picture = makePicture(w, h, noiseOnly);
    const QString path = m_dir.filePath(QString("bild-%1.png").arg(QTest::currentDataTag()));
    {
        cli::PngWriter writer{unsigned(workers), std::size_t(bandBytes)};
        QCOMPARE(writer.open(path.toStdString(), w, h), cli::FileStatus::Ok);
        for (int y = 0; y < h; ++y)
            QCOMPARE(writer.writeRow({picture.data() + std::size_t(y) * w, std::size_t(w)}),
                     cli::FileStatus::Ok);
        QCOMPARE(writer.close(), cli::FileStatus::Ok);
    }
    const std::vector<std::uint32_t> read = readWithLibpng(path, w, h);
    QVERIFY2(!read.empty(), "libpng refused the file");
    for (std::size_t k = 0; k < picture.size(); ++k)
        if (read[k] != picture[k])
            QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(k % w).arg(k / w)));
}

void TestPngWriter::missingRowsFail() {
    const std::vector<std::uint32_t> picture = makePicture(40, 30);
    for (unsigned workers : {0u, 3u}) {
        cli::PngWriter writer(workers, 200);
        const QString path = m_dir.filePath("kurz.png");
        QCOMPARE(writer.open(path.toStdString(), 40, 30), cli::FileStatus::Ok);
        for (int y = 0; y < 29; ++y)
            QCOMPARE(writer.writeRow({picture.data() + y * 40, 40}), cli::FileStatus::Ok);
        QCOMPARE(writer.close(), cli::FileStatus::WriteFailed);
        QVERIFY(readWithLibpng(path, 40, 30).empty());
    }
}

void TestPngWriter::wrongRowLengthFails() {
    cli::PngWriter writer(2);
    QCOMPARE(writer.open(m_dir.filePath("falsch.png").toStdString(), 40, 3), cli::FileStatus::Ok);
    const std::vector<std::uint32_t> row(41);
    QCOMPARE(writer.writeRow({row.data(), 41}), cli::FileStatus::WriteFailed);
    QCOMPARE(writer.writeRow({row.data(), 39}), cli::FileStatus::WriteFailed);
    QCOMPARE(writer.close(), cli::FileStatus::WriteFailed);
}

void TestPngWriter::fullDiskFails() {
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    cli::PngWriter writer(2);
    QCOMPARE(writer.open("/dev/full", 40, 3), cli::FileStatus::WriteFailed);
    QCOMPARE(writer.close(), cli::FileStatus::WriteFailed);
}

void TestPngWriter::unfinishedFileIsLeftWithoutWaiting() {
    // Bands handed to the workers and a band still filling when the writer goes away.
    const std::vector<std::uint32_t> picture = makePicture(40, 30);
    cli::PngWriter writer(4, 200);
    QCOMPARE(writer.open(m_dir.filePath("offen.png").toStdString(), 40, 30), cli::FileStatus::Ok);
    for (int y = 0; y < 20; ++y)
        QCOMPARE(writer.writeRow({picture.data() + y * 40, 40}), cli::FileStatus::Ok);
}

void TestPngWriter::oneWriterServesFileAfterFile() {
    // The workers of the first file go on with the next ones, also after a file that failed,
    // and every file comes out as a writer of its own would write it.
    struct File {
        int w;
        int h;
        int rows; // given before close; fewer than h make the file fail
    };
    const File files[] = {{64, 40, 40}, {37, 90, 50}, {200, 17, 17}, {64, 40, 40}};
    cli::PngWriter writer(3, 600);
    int index = 0;
    for (const File& file : files) {
        const std::vector<std::uint32_t> picture = makePicture(file.w, file.h);
        const QString path = m_dir.filePath(QString("folge-%1.png").arg(index++));
        QCOMPARE(writer.open(path.toStdString(), file.w, file.h), cli::FileStatus::Ok);
        for (int y = 0; y < file.rows; ++y)
            QCOMPARE(
                writer.writeRow({picture.data() + std::size_t(y) * file.w, std::size_t(file.w)}),
                cli::FileStatus::Ok);
        const bool whole = file.rows == file.h;
        QCOMPARE(writer.close(), whole ? cli::FileStatus::Ok : cli::FileStatus::WriteFailed);
        if (whole)
            QCOMPARE(readWithLibpng(path, file.w, file.h), picture);
    }
}

QTEST_GUILESS_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
