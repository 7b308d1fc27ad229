#include "cli/PosterRender.h"
#include "colour/FarbTabelle.h"
#include "render/RowScheme.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

using namespace kurbo;

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome run(const QStringList& arguments) {
    std::vector<std::string> texts;
    for (const QString& a : arguments)
        texts.push_back(a.toStdString());
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::ostringstream out, err;
    Outcome outcome;
    outcome.code = cli::RunKurboRender(views, out, err, false);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// The viewer's picture: the colour table applied to the drawn rows 0..h-1, columns 0..w-1.
class PictureSink final : public render::RowSink {
public:
    PictureSink(int w, int h, std::vector<std::uint32_t> table)
        : image(w, h, QImage::Format_RGB32), m_table(std::move(table)) {}
    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        if (y >= image.height())
            return;
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t c = m_table[cells[x]];
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    }
    render::CheckAnswer checkEvents() override { return render::CheckAnswer::Continue; }
    QImage image;

private:
    std::vector<std::uint32_t> m_table;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestKurboRender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void pictureEqualsViewer_data();
    void pictureEqualsViewer();
    void sizeFollowsRegionWhenNotGiven();
    void unreadableParameterFile();
    void fullDiskLeavesNoFile();

private:
    QTemporaryDir m_dir;
    QString m_kbo;
};

void TestKurboRender::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_kbo = m_dir.filePath("zoom.kbo");
    // A boundary region, depth 300, colour offset 5 and smoothing 7.
    writeFile(m_kbo, "-0.76,-0.72\r\n0.08,0.11\r\n300\r\n5,7\r\n");
}

void TestKurboRender::wrongCommandLines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no parameter file") << QStringList{"-o", "a.bmp"} << "Keine Parameterdatei";
    QTest::newRow("no output") << QStringList{"a.kbo"} << "Keine Ausgabedatei";
    QTest::newRow("unknown format")
        << QStringList{"a.kbo", "-o", "a.jpg"} << "muss auf .bmp oder .png enden";
    QTest::newRow("size without height")
        << QStringList{"a.kbo", "--size", "640", "-o", "a.bmp"} << "Ungültige Bildgröße „640“";
    QTest::newRow("size zero") << QStringList{"a.kbo", "--size", "0x10", "-o", "a.bmp"}
                               << "Ungültige Bildgröße";
    QTest::newRow("size with junk")
        << QStringList{"a.kbo", "--size", "10x10px", "-o", "a.bmp"} << "Ungültige Bildgröße";
    QTest::newRow("unknown mode") << QStringList{"a.kbo", "--mode", "256", "-o", "a.bmp"}
                                  << "Ungültiger Farbmodus „256“";
    QTest::newRow("threads not a number")
        << QStringList{"a.kbo", "--threads", "viele", "-o", "a.bmp"} << "Anzahl Threads";
    QTest::newRow("threads zero") << QStringList{"a.kbo", "--threads", "0", "-o", "a.bmp"}
                                  << "Anzahl Threads";
    QTest::newRow("option without value") << QStringList{"a.kbo", "-o"} << "fehlt der Name";
    QTest::newRow("unknown option")
        << QStringList{"a.kbo", "--farbe", "-o", "a.bmp"} << "Unbekannte Option „--farbe“";
    QTest::newRow("two parameter files")
        << QStringList{"a.kbo", "b.kbo", "-o", "a.bmp"} << "Mehr als eine Parameterdatei";
}

void TestKurboRender::wrongCommandLines() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.code, 2);
    QVERIFY2(QString::fromStdString(outcome.err).contains(message), outcome.err.c_str());
    QVERIFY(QString::fromStdString(outcome.err).contains("--help"));
}

void TestKurboRender::pictureEqualsViewer_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("extension");
    QTest::newRow("gradient bmp, even height") << "grad" << 160 << 90 << "bmp";
    QTest::newRow("gradient png, odd size") << "grad" << 161 << 91 << "png";
    QTest::newRow("sixteen colours bmp") << "16" << 120 << 77 << "bmp";
    QTest::newRow("sixteen colours png") << "16" << 120 << 76 << "png";
    QTest::newRow("black and white png") << "sw" << 99 << 60 << "png";
    QTest::newRow("one pixel") << "grad" << 1 << 1 << "png";
    QTest::newRow("one row") << "grad" << 50 << 1 << "bmp";
    QTest::newRow("tall and narrow") << "grad" << 7 << 1201 << "png";
}

void TestKurboRender::pictureEqualsViewer() {
    QFETCH(QString, mode);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, extension);
    const QString output = m_dir.filePath("bild." + extension);
    const Outcome outcome =
        run({m_kbo, "--size", QString("%1x%2").arg(w).arg(h), "--mode", mode, "-o", output});
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.err.empty());

    const colour::FarbModus modus = mode == "sw"   ? colour::FarbModus::Schwarzweiss
                                    : mode == "16" ? colour::FarbModus::Farben16
                                                   : colour::FarbModus::Gradient;
    const render::RenderJob job{{-0.76, -0.72, 0.08, 0.11}, w, h, 300};
    PictureSink viewer(w, h, colour::MakeFarbTabelle(300, modus, 5, 7));
    render::RowBuffers buffers;
    QVERIFY(render::RunRowScheme(job, buffers, viewer));

    QImage written(output);
    QCOMPARE(written.size(), QSize(w, h));
    written = written.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (written.pixel(x, y) != viewer.image.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(x).arg(y)));
}

void TestKurboRender::sizeFollowsRegionWhenNotGiven() {
    // 0.04 by 0.03: 1920 wide and 1440 high.
    const QString output = m_dir.filePath("ohne-groesse.png");
    QCOMPARE(run({m_kbo, "--mode", "sw", "-o", output}).code, 0);
    QCOMPARE(QImage(output).size(), QSize(1920, 1440));
}

void TestKurboRender::unreadableParameterFile() {
    const Outcome outcome = run({m_dir.filePath("fehlt.kbo"), "-o", m_dir.filePath("x.bmp")});
    QCOMPARE(outcome.code, 1);
    QVERIFY(QString::fromStdString(outcome.err).contains("kann nicht gelesen werden"));
    const Outcome folder = run({m_dir.path(), "-o", m_dir.filePath("x.bmp")});
    QCOMPARE(folder.code, 1);
    const Outcome noFolder = run({m_kbo, "-o", m_dir.filePath("fehlt/x.png")});
    QCOMPARE(noFolder.code, 1);
    QVERIFY(QString::fromStdString(noFolder.err).contains("kann nicht angelegt werden"));
}

void TestKurboRender::fullDiskLeavesNoFile() {
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    for (const QString name : {"voll.bmp", "voll.png"}) {
        const QString output = m_dir.filePath(name);
        QVERIFY(QFile::link("/dev/full", output));
        const Outcome outcome = run({m_kbo, "--size", "300x200", "-o", output});
        QCOMPARE(outcome.code, 1);
        QVERIFY2(QString::fromStdString(outcome.err).contains("Datenträger voll"),
                 outcome.err.c_str());
        QVERIFY(!QFileInfo::exists(output) && !QFileInfo(output).isSymLink());
    }
}

QTEST_GUILESS_MAIN(TestKurboRender)
#include "tst_kurborender.moc"
