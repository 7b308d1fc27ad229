#include "io/BmpWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <vector>

using kurbo::io::BmpStatus;
using kurbo::io::BmpWriter;
using kurbo::io::MakeBmpHeader;

Q_DECLARE_METATYPE(BmpStatus)

namespace {

enum class Order { TopFirst, BottomFirst, Argb };

// A 3 × 2 picture: red, green, blue on top; a mixed colour, white and black below.
const std::vector<std::uint32_t> kTopPacked = {0x0000FF, 0x00FF00, 0xFF0000};
const std::vector<std::uint32_t> kBottomPacked = {0x123456, 0xFFFFFF, 0x000000};
// The same picture as 0xAARRGGBB words, with assorted alpha that must be ignored.
const std::vector<std::uint32_t> kTopArgb = {0xFFFF0000, 0x8000FF00, 0x000000FF};
const std::vector<std::uint32_t> kBottomArgb = {0xFF563412, 0xFFFFFFFF, 0xFF000000};

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

Q_DECLARE_METATYPE(Order)

class TestBmpWriter : public QObject {
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void pixels_data();
    void pixels();
    void refusesBadSizesAndRows();
    void reportsMissingRows();
    void reportsAFullDisk();
    void reportsAnUnwritablePath();
};

void TestBmpWriter::header_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("three pixels pad to twelve bytes")
        << 3 << 2
        << QByteArray::fromHex("424D4E000000000000003600000028000000030000000200000001001800"
                               "0000000018000000C40E0000C40E00000000000000000000");
    QTest::newRow("one pixel pads to four bytes")
        << 1 << 1
        << QByteArray::fromHex("424D3A000000000000003600000028000000010000000100000001001800"
                               "0000000004000000C40E0000C40E00000000000000000000");
    QTest::newRow("four pixels need no padding")
        << 4 << 1
        << QByteArray::fromHex("424D42000000000000003600000028000000040000000100000001001800"
                               "000000000C000000C40E0000C40E00000000000000000000");
    QTest::newRow("large picture sizes in all bytes")
        << 70000 << 300
        << QByteArray::fromHex("424DF64DC103000000003600000028000000701101002C010000010018"
                               "0000000000C04DC103C40E0000C40E00000000000000000000");
}

void TestBmpWriter::header() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, bytes);
    const auto header = MakeBmpHeader(width, height);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(header.data()), header.size()), bytes);
}

void TestBmpWriter::pixels_data() {
    QTest::addColumn<Order>("order");
    QTest::newRow("top row first") << Order::TopFirst;
    QTest::newRow("bottom row first") << Order::BottomFirst;
    QTest::newRow("scan lines of 0xAARRGGBB") << Order::Argb;
}

void TestBmpWriter::pixels() {
    QFETCH(Order, order);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("bild.bmp");

    BmpWriter writer;
    QCOMPARE(writer.open(path.toStdString(), 3, 2), BmpStatus::Ok);
    switch (order) {
    case Order::TopFirst:
        QCOMPARE(writer.writeRowPacked(0, kTopPacked), BmpStatus::Ok);
        QCOMPARE(writer.writeRowPacked(1, kBottomPacked), BmpStatus::Ok);
        break;
    case Order::BottomFirst:
        QCOMPARE(writer.writeRowPacked(1, kBottomPacked), BmpStatus::Ok);
        // A row written twice keeps its last pixels.
        QCOMPARE(writer.writeRowPacked(0, kBottomPacked), BmpStatus::Ok);
        QCOMPARE(writer.writeRowPacked(0, kTopPacked), BmpStatus::Ok);
        break;
    case Order::Argb:
        QCOMPARE(writer.writeRowArgb(1, kBottomArgb), BmpStatus::Ok);
        QCOMPARE(writer.writeRowArgb(0, kTopArgb), BmpStatus::Ok);
        break;
    }
    QCOMPARE(writer.close(), BmpStatus::Ok);

    const auto header = MakeBmpHeader(3, 2);
    const QByteArray expected =
        QByteArray(reinterpret_cast<const char*>(header.data()), header.size()) +
        // Bottom row first, blue-green-red per pixel, padded to twelve bytes.
        QByteArray::fromHex("123456FFFFFF000000000000") +
        QByteArray::fromHex("0000FF00FF00FF0000000000");
    QCOMPARE(readAll(path), expected);
}

void TestBmpWriter::refusesBadSizesAndRows() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath("bild.bmp").toStdString();
    BmpWriter writer;
    QCOMPARE(writer.open(path, 0, 5), BmpStatus::InvalidSize);
    QCOMPARE(writer.open(path, 5, -1), BmpStatus::InvalidSize);
    // 40000 × 40000 pixels need 4.8 GB, beyond the 32-bit sizes of the header.
    QCOMPARE(writer.open(path, 40000, 40000), BmpStatus::InvalidSize);
    QCOMPARE(writer.writeRowPacked(0, kTopPacked), BmpStatus::NotOpen);

    QCOMPARE(writer.open(path, 3, 2), BmpStatus::Ok);
    QCOMPARE(writer.writeRowPacked(-1, kTopPacked), BmpStatus::InvalidRow);
    QCOMPARE(writer.writeRowPacked(2, kTopPacked), BmpStatus::InvalidRow);
    const std::vector<std::uint32_t> shortRow = {0, 0};
    QCOMPARE(writer.writeRowArgb(0, shortRow), BmpStatus::InvalidRow);
    QCOMPARE(writer.writeRowPacked(0, kTopPacked), BmpStatus::Ok);
    QCOMPARE(writer.writeRowPacked(1, kBottomPacked), BmpStatus::Ok);
    QCOMPARE(writer.close(), BmpStatus::Ok);
    QCOMPARE(writer.close(), BmpStatus::NotOpen);
    QCOMPARE(writer.writeRowPacked(0, kTopPacked), BmpStatus::NotOpen);
}

void TestBmpWriter::reportsMissingRows() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("bild.bmp");
    BmpWriter writer;
    QCOMPARE(writer.open(path.toStdString(), 3, 2), BmpStatus::Ok);
    QCOMPARE(writer.writeRowPacked(1, kBottomPacked), BmpStatus::Ok);
    QCOMPARE(writer.close(), BmpStatus::MissingRows);
    // The file still has its full size; the missing top row is black.
    const QByteArray bytes = readAll(path);
    QCOMPARE(bytes.size(), 54 + 24);
    QCOMPARE(bytes.mid(66), QByteArray(12, '\0'));
}

void TestBmpWriter::reportsAFullDisk() {
    if (!QFile::exists("/dev/full")) {
        QSKIP("no /dev/full on this system");
    }
    BmpWriter writer;
    // The bytes may stay in the stream's buffer until the file is closed, so the failure can
    // come from any step; it must come from one of them and never be lost.
    BmpStatus status = writer.open("/dev/full", 3, 2);
    if (status == BmpStatus::Ok) {
        status = writer.writeRowPacked(0, kTopPacked);
    }
    if (status == BmpStatus::Ok) {
        status = writer.writeRowPacked(1, kBottomPacked);
    }
    if (status == BmpStatus::Ok) {
        status = writer.close();
    }
    QCOMPARE(status, BmpStatus::WriteFailed);
    QVERIFY(!writer.isOpen());
}

void TestBmpWriter::reportsAnUnwritablePath() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    BmpWriter writer;
    QCOMPARE(writer.open(folder.filePath("fehlt/bild.bmp").toStdString(), 3, 2),
             BmpStatus::OpenFailed);
    QCOMPARE(writer.open(folder.path().toStdString(), 3, 2), BmpStatus::OpenFailed);
}

QTEST_GUILESS_MAIN(TestBmpWriter)
#include "tst_bmpwriter.moc"
