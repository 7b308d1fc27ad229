/*
 * Runs kurbo-render on good, damaged and impossible input and checks the exit code, the messages
 * and the bytes of the picture. Most tests go through run(); those that need a signal, a memory
 * limit or many separate processes start the executable KURBO_RENDER themselves. Expected pictures
 * come from a second run that must give the same file, or from the render library called directly
 * with PictureSink collecting its rows. Methods ending in _data supply the rows for the method of
 * the same name. The tests share one folder and the parameter file that initTestCase writes, while
 * tests that list a whole folder make their own.
 */
#include "cli/KurboRender.h"
#include "cli/ReplacingFile.h"
#include "colour/FarbTabelle.h"
#include "io/deep/DeepText.h"
#include "render/RowScheme.h"
#include "render/deep/DeepKernel.h"
#include "render/deep/DeepPicture.h"
#include "render/deep/ExactPixel.h"
#include "render/deep/Perturbation.h"
#include "render/deep/RegionView.h"
#include "support/KurboRenderRun.h"
#include "support/PngLabel.h"
#include "support/ProcessFiles.h"
#include "view/deep/DeepAusschnitt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <csignal>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kurbo;

namespace {

using test::Outcome;

// With terminal set, the error output is treated as a terminal's, which the test of the progress
// bar needs; the other tests leave it false.
Outcome run(const QStringList& arguments, bool terminal = false) {
    return test::RunKurboRender(arguments, terminal);
}

// The viewer's picture: the colour table applied to the drawn rows 0..h-1, columns 0..w-1.
class PictureSink final : public render::RowSink {
public:
    // The image starts with undefined pixels, so a row the scheme leaves out shows up as a
    // difference in the comparison. The table must be made for the same depth as the job, because
    // cell values index it directly.
    PictureSink(int w, int h, std::vector<std::uint32_t> table)
        : image(w, h, QImage::Format_RGB32), m_table(std::move(table)) {}
    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        // Rows below the picture may arrive as well and are dropped. Cells beyond the right edge
        // are not read, because the loop stops at the image's width.
        if (y >= image.height())
            return;
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t c = m_table[cells[x]];
            // The table keeps red in the lowest byte and qRgb takes red first: 0x00FF8040 gives
            // red 0x40, green 0x80 and blue 0xFF.
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    }
    // Never cancels, so a false result from RunRowScheme is a failure and not an interruption.
    render::CheckAnswer checkEvents() override { return render::CheckAnswer::Continue; }
    QImage image;

private:
    std::vector<std::uint32_t> m_table;
};

// Gives an empty array for a file that cannot be opened as well as for an empty one. Two missing
// files therefore compare equal, and a caller that compares two results has to check one of them
// for content first.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces an existing file. The file is closed on return, so a run started next sees all bytes. A
// failed QVERIFY leaves only this helper: the test counts as failed, but its caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test calls initTestCase first and then the slots in the order declared, and calls the
// matching _data slot before each test to get its rows. A data slot can therefore already use
// m_dir and m_kbo.
class TestKurboRender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void informationOnly_data();
    void informationOnly();
    void centerIsCentre();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void pictureEqualsViewer_data();
    void pictureEqualsViewer();
    void oneThreadWritesTheSameFile_data();
    void oneThreadWritesTheSameFile();
    void everyProcessWritesTheSameFile();
    void pngEqualsBmpInOtherDecoders_data();
    void pngEqualsBmpInOtherDecoders();
    void sizeFollowsRegionWhenNotGiven();
    void progressEndsOnceOnALineOfItsOwn_data();
    void progressEndsOnceOnALineOfItsOwn();
    void centreViewAgreesWithExactReference_data();
    void centreViewAgreesWithExactReference();
    void tablesBeyondTheMemoryAreRefused_data();
    void tablesBeyondTheMemoryAreRefused();
    void unreadableParameterFile();
    void parameterFileWithoutValue_data();
    void parameterFileWithoutValue();
    void partlyReadableParameterFile_data();
    void partlyReadableParameterFile();
    void fileWithoutComputableRegion_data();
    void fileWithoutComputableRegion();
    void deepParameterFileGivesDeepPicture_data();
    void deepParameterFileGivesDeepPicture();
    void fullDiskIsReported();
    void failedRunLeavesTargetAsItWas();
    void replacingKeepsLinkAndPermissions();
    void signalLeavesTargetAsItWas_data();
    void signalLeavesTargetAsItWas();
    void outputThroughLink_data();
    void outputThroughLink();
    void outputThatIsAFolder();
    void onlyLeftoversOfDeadWritersGo();
    void deepPictureCarriesItsValues();

private:
    // Lives as long as the test object and is removed with it. Rows of one test reuse names such
    // as bild.png, so each run there also overwrites the picture of the row before.
    QTemporaryDir m_dir;
    // Path of the shared parameter file zoom.kbo; empty until initTestCase has run.
    QString m_kbo;
};

// If this fails, Qt Test runs none of the tests. The values written here, edges, depth, offset and
// smoothing, are repeated as numbers in pictureEqualsViewer, and the edges decide the size in
// sizeFollowsRegionWhenNotGiven, so a change has to be made in all three.
void TestKurboRender::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_kbo = m_dir.filePath("zoom.kbo");
    // A boundary region, depth 300, colour offset 5 and smoothing 7.
    writeFile(m_kbo, "-0.76,-0.72\r\n0.08,0.11\r\n300\r\n5,7\r\n");
}

void TestKurboRender::informationOnly_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("pattern");
    // Anchored at both ends: exactly one line with a number of at least two parts, so 1.2 and
    // 1.2.3 match, while 1 alone or a second line does not.
    QTest::newRow("version") << QStringList{"--version"}
                             << R"(^kurbo-render \(kurbo\) \d+\.\d+(\.\d+)*\n$)";
    // The wrong option alone would end with exit code 2; after --version it is not looked at and
    // the code stays 0.
    QTest::newRow("version before a wrong option")
        << QStringList{"--version", "--farbe"} << R"(^kurbo-render \(kurbo\) \d)";
    QTest::newRow("help") << QStringList{"--help"} << R"(^Aufruf: kurbo-render .*--version)";
}

void TestKurboRender::informationOnly() {
    // Only a text on the standard output, and no picture.
    QFETCH(QStringList, arguments);
    QFETCH(QString, pattern);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.err.empty());
    // The pattern for the help has to reach from its first line to --version many lines later, so
    // the dot must match line ends too.
    const QRegularExpression expected(pattern, QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(expected.match(QString::fromStdString(outcome.out)).hasMatch(), outcome.out.c_str());
}

// Both spellings of the option must give the same file byte for byte, not just the same pixels.
void TestKurboRender::centerIsCentre() {
    const QString british = m_dir.filePath("centre.png");
    const QString american = m_dir.filePath("center.png");
    const QStringList view{"-0.75", "0.1", "--width", "1e-20", "--size", "32x24"};
    QCOMPARE(run(QStringList{"--centre"} + view + QStringList{"-o", british}).code, 0);
    QCOMPARE(run(QStringList{"--center"} + view + QStringList{"-o", american}).code, 0);
    // Checked first, because two files that could not be read would both come back empty and pass
    // as equal.
    QVERIFY(!readAll(british).isEmpty());
    QCOMPARE(readAll(american), readAll(british));
}

// Each message is a part of the expected text, not the whole. No test writes a.kbo or b.kbo: these
// lines have to be refused from the arguments alone with code 2, whereas a parameter file that
// cannot be read gives code 1.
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
    QTest::newRow("two outputs") << QStringList{"a.kbo", "-o", "a.bmp", "-o", "b.png"}
                                 << "Mehr als eine Ausgabedatei";
    QTest::newRow("two parameter files")
        << QStringList{"a.kbo", "b.kbo", "-o", "a.bmp"} << "Mehr als eine Parameterdatei";
    // A complete and valid view. Rows that append to it add a single mistake, so the message can
    // only come from that one.
    const QStringList view{"--centre", "-0.75", "0.1", "--width", "1e-20"};
    // A decimal comma is refused, and the message quotes only the part that is wrong, not the
    // whole centre.
    QTest::newRow("centre part not a number")
        << QStringList{"--centre", "-0.75", "0,1", "--width", "1e-5", "-o", "a.png"}
        << "zwei Dezimalzahlen erwartet, Real- und Imaginärteil, z. B. -0.75 0.1; „0,1“ ist keine.";
    // A well-formed number with a capital E and a plus sign, one step past the limit of 1e100000.
    // The message must blame the size of the exponent and quote the number as typed.
    QTest::newRow("centre part beyond every exponent")
        << QStringList{"--centre", "-0.75", "2E+100001", "--width", "1e-5", "-o", "a.png"}
        << "Ungültiger Teil der Mitte „2E+100001“: der Exponent ist dem Betrag nach zu groß; "
           "erlaubt sind "
           "Beträge von 1e-100000 bis 1e100000.";
    QTest::newRow("centre at the end")
        << QStringList{"-o", "a.png", "--centre", "0"} << "zwei Dezimalzahlen erwartet";
    // The word after -0.75 is -o, which is no number, so the complaint is about the centre and not
    // about a missing output.
    QTest::newRow("centre with one part")
        << QStringList{"--width", "1e-5", "--centre", "-0.75", "-o", "a.png"}
        << "zwei Dezimalzahlen";
    // Zero by value although the text has digits and an exponent; a comparison with the text 0
    // would let it through.
    QTest::newRow("width zero") << QStringList{"--centre", "0",  "0",    "--width",
                                               "0.0e-5",   "-o", "a.png"}
                                << "Ungültige Breite „0.0e-5“";
    QTest::newRow("width negative")
        << QStringList{"--centre", "0", "0", "--width", "-1e-5", "-o", "a.png"}
        << "Ungültige Breite";
    QTest::newRow("width with a second exponent")
        << QStringList{"--centre", "0", "0", "--width", "1e-5e2", "-o", "a.png"}
        << "Ungültige Breite";
    QTest::newRow("width beyond every exponent")
        << QStringList{"--centre", "0", "0", "--width", "1e-100001", "-o", "a.png"}
        << "Ungültige Breite „1e-100001“: der Exponent ist dem Betrag nach zu groß; erlaubt sind "
           "Beträge von "
           "1e-100000 bis 1e100000.";
    // The written exponent is within the limit, the value is not: 0.001 is 1e-3, and -3 - 99998
    // gives 1e-100001. The check has to count the digits before it judges the exponent.
    QTest::newRow("width beyond every exponent by its digits")
        << QStringList{"--centre", "0", "0", "--width", "0.001e-99998", "-o", "a.png"}
        << "Ungültige Breite „0.001e-99998“: der Exponent ist dem Betrag nach zu groß";
    QTest::newRow("width not a number")
        << QStringList{"--centre", "0", "0", "--width", "1e-5x", "-o", "a.png"}
        << "Ungültige Breite „1e-5x“: erwartet wird eine Dezimalzahl größer als 0, z. B. 1e-20.";
    QTest::newRow("width at the end") << QStringList{"--centre", "0", "0", "-o", "a.png", "--width"}
                                      << "Nach „--width“ fehlt die Breite";
    QTest::newRow("depth at the end")
        << (view + QStringList{"-o", "a.png", "--depth"}) << "Nach „--depth“ fehlt die Zahl.";
    QTest::newRow("mode at the end")
        << QStringList{"a.kbo", "-o", "a.png", "--mode"} << "Nach „--mode“ fehlt der Farbmodus";
    QTest::newRow("threads at the end")
        << QStringList{"a.kbo", "-o", "a.png", "--threads"} << "Nach „--threads“ fehlt die Anzahl";
    QTest::newRow("depth zero")
        << (view + QStringList{"--depth", "0", "-o", "a.png"})
        << "Ungültige Rechentiefe „0“: erwartet wird eine Zahl von 1 bis 10000000.";
    // The first value past the range. 10000000 itself passes the command line, as
    // tablesBeyondTheMemoryAreRefused shows: there it ends with code 1 for want of memory, not
    // with code 2.
    QTest::newRow("depth beyond ten million")
        << (view + QStringList{"--depth", "10000001", "-o", "a.png"}) << "Ungültige Rechentiefe";
    // The width may be written with an exponent, the depth may not: it has to be a plain whole
    // number.
    QTest::newRow("depth not a number")
        << (view + QStringList{"--depth", "1e5", "-o", "a.png"}) << "Ungültige Rechentiefe";
    // Offsets run from 0 to 11, so 12 is the first one refused.
    QTest::newRow("offset twelve")
        << (view + QStringList{"--offset", "12", "-o", "a.png"})
        << "Ungültiger Farboffset „12“: erwartet wird eine Zahl von 0 bis 11.";
    QTest::newRow("smoothing zero")
        << (view + QStringList{"--smoothing", "0", "-o", "a.png"}) << "Ungültige Farbglättung";
    QTest::newRow("centre and parameter file")
        << (view + QStringList{"a.kbo", "-o", "a.png"}) << "schließen sich aus";
    // A parameter file brings its own depth, so --depth beside it is refused rather than silently
    // preferred or ignored. --size and --mode are not in the file and go with both kinds of input.
    QTest::newRow("depth with a parameter file")
        << QStringList{"a.kbo", "--depth", "500", "-o", "a.png"} << "gelten nur mit „--centre“";
}

void TestKurboRender::wrongCommandLines() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Outcome outcome = run(arguments);
    // Code 2 stands for a wrong command line and 1 for a run that failed at its work; scripts can
    // tell the two apart.
    QCOMPARE(outcome.code, 2);
    QVERIFY2(QString::fromStdString(outcome.err).contains(message), outcome.err.c_str());
    QVERIFY(QString::fromStdString(outcome.err).contains("--help"));
}

// The sizes mix even and odd edges with the extremes of one pixel, one row and a narrow strip,
// where mistakes at a border show first. The names of the modes are those of the command line.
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
    QTest::newRow("bmp of several blocks") << "grad" << 2000 << 301 << "bmp";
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

    // Any mode other than sw and 16 counts as the gradient here, so a new mode in the rows needs
    // its own branch.
    const colour::FarbModus modus = mode == "sw"   ? colour::FarbModus::Schwarzweiss
                                    : mode == "16" ? colour::FarbModus::Farben16
                                                   : colour::FarbModus::Gradient;
    // The region and depth of zoom.kbo written out again; the offset 5 and the smoothing 7 follow
    // in the colour table.
    const render::RenderJob job{{-0.76, -0.72, 0.08, 0.11}, w, h, 300};
    PictureSink viewer(w, h, colour::MakeFarbTabelle(300, modus, 5, 7));
    render::RowBuffers buffers;
    QVERIFY(render::RunRowScheme(job, buffers, viewer));

    QImage written(output);
    QCOMPARE(written.size(), QSize(w, h));
    // The decoder chooses its own format for the file. After the conversion both images have the
    // same format and the same opaque alpha, so pixel() values can be compared as whole numbers.
    written = written.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (written.pixel(x, y) != viewer.image.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(x).arg(y)));
}

namespace {

// Passes the cells on and notes which ones were computed rather than copied.
class NotingKernel final : public render::CellKernel {
public:
    // Keeps only a reference: the inner kernel has to outlive this one, so it is declared before
    // it in the test.
    explicit NotingKernel(render::CellKernel& inner) : m_inner(inner) {}
    // The row scheme asks only for the columns it cannot fill by copying, so the xs seen here are
    // the computed cells. The set has no lock, so this kernel fits only a scheme that calls it
    // from one thread at a time.
    bool compute(std::int32_t y, std::span<const std::int32_t> xs, std::span<std::int32_t> out,
                 std::int32_t depth, const std::atomic<bool>& cancel) override {
        for (std::int32_t x : xs)
            computed.insert({x, y});
        return m_inner.compute(y, xs, out, depth, cancel);
    }
    // Pairs of column and row, in that order. They can lie outside the picture, so a reader has to
    // filter them.
    std::set<std::pair<int, int>> computed;

private:
    render::CellKernel& m_inner;
};

} // namespace

// The coordinates are text because they hold more digits than a double: at 3e-35 over 48 columns
// one pixel is 6.25e-37 wide, while neighbouring doubles near 0.956 lie about 1.1e-16 apart.
void TestKurboRender::centreViewAgreesWithExactReference_data() {
    QTest::addColumn<QString>("re");
    QTest::addColumn<QString>("im");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("mode");
    // Close to the Misiurewicz point M(4,1) near -0.1011 + 0.9563i, where the set branches at
    // every scale.
    QTest::newRow("double range, width 1e-7") << "-0.1010963638456221610240554457386"
                                              << "0.9562865108091415007704860577299"
                                              << "1e-7"
                                              << "grad";
    QTest::newRow("beyond double precision, width 3e-35")
        << "-0.10109636384562216102578544573862256546380544282625348"
        << "0.95628651080914150077109605772997743580983333651052917"
        << "3e-35"
        << "16";
}

// A view by centre and width through the engine is the picture of the row scheme on its
// own, and its computed pixels have the counts MPFR gives each pixel on its own.
void TestKurboRender::centreViewAgreesWithExactReference() {
    QFETCH(QString, re);
    QFETCH(QString, im);
    QFETCH(QString, width);
    QFETCH(QString, mode);
    const int w = 48, h = 35, depth = 3000;
    const QString output = m_dir.filePath("mitte.png");
    const Outcome outcome =
        run({"--centre", re, im, "--width", width, "--size", QString("%1x%2").arg(w).arg(h),
             "--depth", QString::number(depth), "--offset", "1", "--smoothing", "4", "--mode", mode,
             "-o", output});
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.err.empty());

    render::deep::DeepView view;
    // The results are dereferenced unchecked because the rows hold valid decimals; a new row has
    // to keep to that.
    view.re = *deep::ParseDecimal(re.toStdString());
    view.im = *deep::ParseDecimal(im.toStdString());
    view.width = *deep::ParseDecimal(width.toStdString());
    view.w = w;
    view.h = h;
    view.depth = depth;
    // The precision of the orbit follows from the width of the view, so the two rows compute it
    // with different numbers of bits.
    render::deep::DeepReference reference(*render::deep::ComputeReferenceOrbit(
        view.re, view.im, depth, render::deep::OrbitPrecision(view.width)));
    const render::deep::DeepPicture picture(reference, view);
    render::deep::DeepCellKernel cells(picture);
    NotingKernel noting(cells);
    const colour::FarbModus modus =
        mode == "16" ? colour::FarbModus::Farben16 : colour::FarbModus::Gradient;
    PictureSink scheme(w, h, colour::MakeFarbTabelle(depth, modus, 1, 4));
    render::RowBuffers buffers;
    // The job's region stays empty because the cells come from the kernel, which has its own view.
    // Only the size and the depth have to agree with that view.
    QVERIFY(render::RunRowScheme({Ausschnitt{}, w, h, depth}, buffers, scheme, noting));

    QImage written(output);
    QCOMPARE(written.size(), QSize(w, h));
    QVERIFY(written.convertToFormat(QImage::Format_RGB32) == scheme.image);

    int computed = 0, wrong = 0;
    for (const auto& [x, y] : noting.computed) {
        // The scheme may compute cells past the right or lower edge; they belong to no pixel of
        // the file and are left out of the count.
        if (x >= w || y >= h)
            continue;
        ++computed;
        // The exact count uses 128 bits more than the orbit, so its own rounding stays far below
        // that of the value it judges.
        const std::int32_t exact =
            render::deep::IterateExact(view, x, y, reference.orbit().precisionBits + 128);
        // iterate() wants counters to write to; this test does not read them.
        render::deep::PerturbationCounters unused;
        wrong += picture.iterate(x, y, unused) != exact;
    }
    // Of 48 * 35 = 1680 pixels more than 420 must have been computed. Otherwise the comparison
    // would rest on a handful of pixels and say little.
    QVERIFY(computed > w * h / 4);
    // At most one wrong pixel in a thousand. With fewer than 1000 computed pixels that means none,
    // and with up to 1680 it means one at most.
    QVERIFY2(wrong * 1000 <= computed,
             qPrintable(QString("%1 of %2 wrong").arg(wrong).arg(computed)));
}

void TestKurboRender::oneThreadWritesTheSameFile_data() {
    QTest::addColumn<QString>("extension");
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("png") << "png";
}

void TestKurboRender::oneThreadWritesTheSameFile() {
    // With one thread the caller compresses and writes each block or band itself; with more,
    // other threads do it while the next rows come, and the bytes must not change.
    QFETCH(QString, extension);
    const QString alone = m_dir.filePath("allein." + extension);
    const QString shared = m_dir.filePath("geteilt." + extension);
    // The two runs differ only in --threads and the name of the file, so any other byte comes from
    // the way the work was shared out.
    QCOMPARE(run({m_kbo, "--size", "1500x700", "--threads", "1", "-o", alone}).code, 0);
    QCOMPARE(run({m_kbo, "--size", "1500x700", "--threads", "6", "-o", shared}).code, 0);
    QFile a(alone), b(shared);
    // Both files have to open, so two missing ones cannot pass as equal.
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
}

void TestKurboRender::everyProcessWritesTheSameFile() {
    // Each process places its buffers elsewhere in memory. A compressor whose choices followed
    // that gave valid files with the same pixels but other bytes in about one process in a
    // hundred, so frames of a sequence did not always equal their pictures alone.
    const QStringList frames = {"--centre",
                                "-0.743643887037151",
                                "0.131825904205330",
                                "--size",
                                "64x36",
                                "--width",
                                "2e-3",
                                "--zoom-to",
                                "2e-8",
                                "--frames",
                                "7"};
    // Starts a process of its own for each call, since the place of the buffers in memory is what
    // has to vary. A failed check leaves only the lambda, while the loop below goes on.
    const auto render = [&](const QString& folder) {
        QVERIFY(QDir().mkpath(folder));
        QProcess process;
        // The %d in the output name becomes the number of the frame, here 0.png to 6.png.
        process.start(KURBO_RENDER, frames + QStringList{"-o", folder + "/%d.png"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
    };
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString first = m_dir.filePath("prozess-0");
    render(first);
    // Every later run is compared with the first. If one process in a hundred wrote other bytes,
    // 249 runs would still all agree with a chance of 0.99^249, about 8 %; with 100 runs it would
    // be about 37 %.
    for (int run = 1; run < 250; ++run) {
        const QString folder = m_dir.filePath(QString("prozess-%1").arg(run));
        render(folder);
        for (int k = 0; k < 7; ++k) {
            const QString name = QString("/%1.png").arg(k);
            QVERIFY2(bytes(folder + name) == bytes(first + name),
                     qPrintable(QString("run %1, frame %2").arg(run).arg(k)));
        }
    }
}

void TestKurboRender::pngEqualsBmpInOtherDecoders_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("deep");
    // Each decoder writes the picture's bytes red, green, blue, top row first.
    const QStringList magick{"-depth", "8", "rgb:-"};
    // After -c Python passes the remaining arguments on, so the picture's path arrives as
    // sys.argv[1]. tobytes() gives the rows without padding, the same layout the test builds for
    // the BMP.
    const QStringList pil{"-c", "import sys; from PIL import Image; "
                                "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB')"
                                ".tobytes())"};
    QTest::newRow("ImageMagick") << "convert" << magick << false;
    QTest::newRow("Python Imaging Library") << "/usr/bin/python3" << pil << false;
    // A deep view's file carries its values in a text chunk, which changes no pixel.
    QTest::newRow("ImageMagick, a deep view") << "convert" << magick << true;
    QTest::newRow("Python Imaging Library, a deep view") << "/usr/bin/python3" << pil << true;
}

void TestKurboRender::pngEqualsBmpInOtherDecoders() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, deep);
    // Big enough for many bands compressed on several threads.
    const QString bmp = m_dir.filePath("decoder.bmp");
    const QString png = m_dir.filePath("decoder.png");
    // The plain case draws a parameter file, whose PNG has no label; the deep case draws a centre
    // view, whose PNG has one.
    const QStringList view = deep ? QStringList{"--centre",
                                                "-0.743643887037151",
                                                "0.131825904205330",
                                                "--width",
                                                "1e-9",
                                                "--depth",
                                                "3000"}
                                  : QStringList{m_kbo};
    QCOMPARE(run(view + QStringList{"--size", "700x500", "--threads", "4", "-o", bmp}).code, 0);
    QCOMPARE(run(view + QStringList{"--size", "700x500", "--threads", "4", "-o", png}).code, 0);
    // The label must be there for the deep view and absent otherwise, so that each row tests the
    // kind of file it names.
    QCOMPARE(test::PngLabel(readAll(png)).isEmpty(), !deep);
    // The BMP is the reference: the same picture from another writer, read by Qt. RGB888 stores
    // red, green and blue in that order, as the decoders write them.
    const QImage reference = QImage(bmp).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(reference.size(), QSize(700, 500));
    QByteArray expected;
    // Copied row by row because QImage pads its rows to a multiple of four bytes. At 700 pixels a
    // row has 2100 bytes and needs no padding, but at 701 it would have 2103 and one byte more.
    for (int y = 0; y < reference.height(); ++y)
        expected.append(reinterpret_cast<const char*>(reference.constScanLine(y)),
                        reference.width() * 3);

    QProcess decoder;
    // convert takes the picture first and the output format after it; Python needs its -c program
    // before the path.
    if (program == "convert")
        decoder.start(program, QStringList{png} + arguments);
    else
        decoder.start(program, arguments + QStringList{png});
    // Also false if the program could not be started, so a machine without the decoder fails this
    // test rather than skipping it.
    QVERIFY2(decoder.waitForFinished(60000), qPrintable(program + " did not finish"));
    QVERIFY2(decoder.exitCode() == 0, decoder.readAllStandardError().constData());
    const QByteArray decoded = decoder.readAllStandardOutput();
    QCOMPARE(decoded.size(), expected.size());
    QVERIFY(decoded == expected);
}

void TestKurboRender::sizeFollowsRegionWhenNotGiven() {
    // 0.04 by 0.03: 1920 wide and 1440 high.
    const QString output = m_dir.filePath("ohne-groesse.png");
    // The edges of zoom.kbo span 0.04 and 0.03, and the height keeps that ratio: 1920 * 0.03 /
    // 0.04 = 1440.
    QCOMPARE(run({m_kbo, "--mode", "sw", "-o", output}).code, 0);
    QCOMPARE(QImage(output).size(), QSize(1920, 1440));
}

void TestKurboRender::progressEndsOnceOnALineOfItsOwn_data() {
    QTest::addColumn<QStringList>("arguments");
    const QString picture = m_dir.filePath("fortschritt.png");
    QTest::newRow("a parameter file") << QStringList{m_kbo, "--size", "64x48", "-o", picture};
    QTest::newRow("a centre view") << QStringList{"--centre", "-0.75", "0.1", "--width", "1e-20",
                                                  "--size",   "64x48", "-o",  picture};
    QTest::newRow("a sequence") << QStringList{"--centre",
                                               "-0.75",
                                               "0.1",
                                               "--width",
                                               "1e-3",
                                               "--zoom-to",
                                               "1e-5",
                                               "--frames",
                                               "3",
                                               "--size",
                                               "32x24",
                                               "-o",
                                               m_dir.filePath("fortschritt-%d.png")};
}

void TestKurboRender::progressEndsOnceOnALineOfItsOwn() {
    // The shell's prompt must not land on the bar: the line that says the run is done comes
    // once, last, with a newline, and a picture and a sequence give the time alike.
    QFETCH(QStringList, arguments);
    // The second argument asks for the output a terminal gets, since it is the bar that is tested
    // here.
    const Outcome outcome = run(arguments, true);
    QCOMPARE(outcome.code, 0);
    const QString err = QString::fromStdString(outcome.err);
    QCOMPARE(err.count("fertig nach"), 1);
    QVERIFY2(err.endsWith("\n"), outcome.err.c_str());
    // The bar is redrawn after a carriage return, so what follows the last one is the line that
    // stays on the screen. Without one, lastIndexOf gives -1 and the whole text is taken.
    const QString last = err.mid(err.lastIndexOf('\r') + 1);
    // A full bar of 30 signs, then the time as seconds with a decimal comma, such as 3,4 s, or as
    // minutes and seconds, such as 1:05 min. Blanks may follow, which cover the rest of a longer
    // earlier line.
    static const QRegularExpression done(
        R"(^\[#{30}\] .*  fertig nach (\d+,\d s|\d+:\d\d min) *\n$)");
    QVERIFY2(done.match(last).hasMatch(), qPrintable(last));
}

void TestKurboRender::tablesBeyondTheMemoryAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("depth");
    QTest::addColumn<int>("exitCode");
    // Seventy decimals, because at a width of 1e-50 over 64 columns one pixel is only about
    // 1.6e-52 wide.
    const QString re = "-0.1010963638456221610257854664598185312105214900329255528197660777549011";
    const QString im = "0.9562865108091415007710961277028460110445987933792610329406895658608456";
    const QStringList picture{"--centre", re,      im,          "--width", "1e-50",
                              "--size",   "64x36", "--threads", "2"};
    const QStringList sequence{"--centre",  re,          im,         "--width", "1e-5",
                               "--zoom-to", "1e-50",     "--frames", "4",       "--size",
                               "64x36",     "--threads", "4"};
    // The command line is valid, so the refusal has code 1. The row at depth 20000 shows that the
    // same view fits under the same limit and that it is the depth which makes the difference.
    QTest::newRow("single picture, depth 10000000: refused") << picture << "10000000" << 1;
    QTest::newRow("single picture, depth 20000: rendered") << picture << "20000" << 0;
    // Two lanes: two orbits and three tables at once.
    QTest::newRow("sequence, depth 3000000: refused") << sequence << "3000000" << 1;
}

// Under a limit of the address space of 500 MB, a job whose orbit and tables would not fit ends
// with a message before it computes anything, and writes nothing.
void TestKurboRender::tablesBeyondTheMemoryAreRefused() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves far more address space than the limit this test sets");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(QString, depth);
    QFETCH(int, exitCode);
    const QString output = m_dir.filePath(exitCode == 0 ? "passt.png" : "zu-tief-%d.png");
    QProcess render;
    // The shell sets the limit on itself and exec then puts kurbo-render in its place, so the
    // limit holds for the program and not for this test, and the exit code is the program's own.
    // The first argument after the script becomes $0, the others $@, which keeps them whole
    // without further quoting.
    render.start("/bin/sh",
                 QStringList{"-c", "ulimit -v 500000 && exec \"$0\" \"$@\"", KURBO_RENDER} +
                     arguments + QStringList{"--depth", depth, "-o", output});
    QVERIFY(render.waitForFinished(60000));
    const QString err = QString::fromUtf8(render.readAllStandardError());
    QCOMPARE(render.exitCode(), exitCode);
    if (exitCode == 0) {
        QVERIFY(QFile::exists(output));
        return;
    }
    QVERIFY2(err.startsWith("kurbo-render: F\u00fcr die Rechentiefe " + depth +
                            " brauchen die Referenzbahn und ihre Tabellen etwa "),
             qPrintable(err));
    QVERIFY(err.contains(" Speicher, frei sind nur "));
    // Looks for hidden names as well, because a temporary file starts with a dot before the name
    // of its target.
    QCOMPARE(QDir(m_dir.path()).entryList({"zu-tief*", ".zu-tief*"}, QDir::Files | QDir::Hidden),
             QStringList());
}

// Three different causes, all with code 1: the parameter file is missing, it is a folder, or the
// output's folder is missing. The last message names the folder and not the picture.
void TestKurboRender::unreadableParameterFile() {
    // Each refusal says why.
    const QString missing = m_dir.filePath("fehlt.kbo");
    const Outcome outcome = run({missing, "-o", m_dir.filePath("x.bmp")});
    QCOMPARE(outcome.code, 1);
    QVERIFY2(QString::fromStdString(outcome.err)
                 .contains("„" + missing + "“ kann nicht gelesen werden: es gibt sie nicht."),
             outcome.err.c_str());
    const Outcome folder = run({m_dir.path(), "-o", m_dir.filePath("x.bmp")});
    QCOMPARE(folder.code, 1);
    QVERIFY2(QString::fromStdString(folder.err)
                 .contains("kann nicht gelesen werden: sie ist ein Ordner."),
             folder.err.c_str());
    // The parameter file is good here, so only the output can be at fault. The folder is reported
    // and not created.
    const Outcome noFolder = run({m_kbo, "-o", m_dir.filePath("fehlt/x.png")});
    QCOMPARE(noFolder.code, 1);
    QVERIFY2(QString::fromStdString(noFolder.err)
                 .contains("kann nicht angelegt werden: den Ordner „" + m_dir.filePath("fehlt") +
                           "“ gibt es nicht."),
             noFolder.err.c_str());
}

void TestKurboRender::parameterFileWithoutValue_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n");
    QTest::newRow("text") << QByteArray("Hallo Welt,\r\nwie geht es?\r\n");
    QTest::newRow("binary") << QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
    // Both numbers can be read, but equal edges span nothing and no other value follows. With
    // readable lines after it the same mistake is reported as in fileWithoutComputableRegion.
    QTest::newRow("only equal edges") << QByteArray("1,1\r\n");
}

void TestKurboRender::parameterFileWithoutValue() {
    QFETCH(QByteArray, bytes);
    const QString kbo = m_dir.filePath("leer.kbo");
    writeFile(kbo, bytes);
    const QString output = m_dir.filePath("leer.png");
    const Outcome outcome = run({kbo, "--size", "40x30", "-o", output});
    QCOMPARE(outcome.code, 1);
    QVERIFY2(QString::fromStdString(outcome.err).contains("enthält keinen lesbaren Wert"),
             outcome.err.c_str());
    // No other test writes this name, so a file here could only be a picture of the start values
    // that nobody asked for.
    QVERIFY(!QFileInfo::exists(output));
}

// One unreadable field costs only itself: it takes its start value, and the run goes on with code
// 0 and a message. The start values seen in the rows are -1.25 and 1.25 for the imaginary edges,
// 100 for the depth, 3 for the offset and 10 for the smoothing.
void TestKurboRender::partlyReadableParameterFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The same file with every field readable, the unreadable ones replaced by start values.
    QTest::addColumn<QByteArray>("equivalent");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("one field not a number")
        << QByteArray("-0.76,-0.72\r\nabc,0.11\r\n300\r\n5,7\r\n")
        << QByteArray("-0.76,-0.72\r\n-1.25,0.11\r\n300\r\n5,7\r\n")
        << QStringList{"Zeile 2: „abc“ ist keine Zahl (ImagMin = -1.25)"};
    // 3OO is written with two letters O. 7x begins with a digit but is refused as a whole, not
    // read as 7, while the 5 before it is kept.
    QTest::newRow("two lines with junk")
        << QByteArray("-0.76,-0.72\r\n0.08,0.11\r\n3OO\r\n5,7x\r\n")
        << QByteArray("-0.76,-0.72\r\n0.08,0.11\r\n100\r\n5,10\r\n")
        << QStringList{"Zeile 3: „3OO“ ist keine Zahl (Rechentiefe = 100)",
                       "Zeile 4: „7x“ ist keine Zahl (FarbGlaettung = 10)"};
    // The file stops after the third of seven values, so four are missing. Each is named, though
    // there is no line to point to.
    QTest::newRow("file ends early")
        << QByteArray("-0.76,-0.72\r\n0.08\r\n")
        << QByteArray("-0.76,-0.72\r\n0.08,1.25\r\n100\r\n3,10\r\n")
        << QStringList{"ImagMax fehlt", "Rechentiefe fehlt", "FarbOffset fehlt",
                       "FarbGlaettung fehlt, die Datei endet vorher (FarbGlaettung = 10)"};
    QTest::newRow("line counted after blank lines")
        << QByteArray("\n\n-0.76,-0.72\n\n0.08,?\n300\n5,7\n")
        << QByteArray("-0.76,-0.72\r\n0.08,1.25\r\n300\r\n5,7\r\n")
        << QStringList{"Zeile 5: „?“ ist keine Zahl (ImagMax = 1.25)"};
}

void TestKurboRender::partlyReadableParameterFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, equivalent);
    QFETCH(QStringList, messages);
    const QString kbo = m_dir.filePath("teils.kbo");
    const QString wholeKbo = m_dir.filePath("ganz.kbo");
    writeFile(kbo, bytes);
    writeFile(wholeKbo, equivalent);
    const QString output = m_dir.filePath("teils.bmp");
    const QString wholeOutput = m_dir.filePath("ganz.bmp");

    const Outcome outcome = run({kbo, "--size", "64x48", "-o", output});
    QCOMPARE(outcome.code, 0);
    const QString err = QString::fromStdString(outcome.err);
    QVERIFY2(err.contains("ist nicht alles lesbar"), outcome.err.c_str());
    for (const QString& message : messages)
        QVERIFY2(err.contains(message), outcome.err.c_str());
    const Outcome whole = run({wholeKbo, "--size", "64x48", "-o", wholeOutput});
    QCOMPARE(whole.code, 0);
    // No message at all: this shows that every field of the equivalent file was read, so the
    // comparison below is with a whole file.
    QVERIFY(whole.err.empty());

    QFile a(output), b(wholeOutput);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
}

// Files with readable numbers whose region still spans nothing that can be computed. Both edges of
// the pair are named, since either could be the wrong one.
void TestKurboRender::fileWithoutComputableRegion_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("equal edges") << QByteArray("0.5,0.5\r\n0.08,0.11\r\n300\r\n5,7\r\n")
                                 << QStringList{
                                        "Zeile 1: RealMin „0.5“ ergibt mit dem anderen Rand keinen",
                                        "Zeile 1: RealMax „0.5“"};
    // Equal with every digit: a zero at the end changes nothing.
    QTest::newRow("deep edges equal in every digit")
        << QByteArray("-.75,-.7\r\n.1000000000000000000000000000001,"
                      ".10000000000000000000000000000010\r\n300\r\n5,7\r\n")
        << QStringList{"Zeile 2: ImagMin", "Zeile 2: ImagMax"};
    // Each edge fits into a double, but their distance of 2e308 is beyond the largest double of
    // about 1.8e308.
    QTest::newRow("extent beyond a double") << QByteArray("-1E308,1E308\r\n.1,.2\r\n300\r\n5,7\r\n")
                                            << QStringList{"Zeile 1: RealMin „-1E308“"};
    QTest::newRow("pair on two lines after blank lines")
        << QByteArray("\n\n-0.76,-0.72,0.11\n\n0.11\n300\n5,7\n")
        << QStringList{"Zeile 3: ImagMin", "Zeile 5: ImagMax"};
}

void TestKurboRender::fileWithoutComputableRegion() {
    // A picture of the start region would pass for the file's: the run ends with exit code 1
    // and names the lines, and writes nothing.
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    const QString kbo = m_dir.filePath("ohne.kbo");
    writeFile(kbo, bytes);
    const QString output = m_dir.filePath("ohne.png");
    // Clears the name first, so a file found at the end can only come from this run.
    QFile::remove(output);
    const Outcome outcome = run({kbo, "--size", "40x30", "-o", output});
    QCOMPARE(outcome.code, 1);
    const QString err = QString::fromStdString(outcome.err);
    QVERIFY2(err.contains("ergibt keinen berechenbaren Ausschnitt"), outcome.err.c_str());
    for (const QString& message : messages)
        QVERIFY2(err.contains(message), outcome.err.c_str());
    QVERIFY(!QFileInfo::exists(output));
}

void TestKurboRender::deepParameterFileGivesDeepPicture_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    // The viewer's own file of a dive to 1.95e-25 (its edges as it wrote them).
    QTest::newRow("1.95e-25 from the viewer")
        << QByteArray("-.228155493653961819214572111454,-.228155493653961819214571916404\r\n"
                      "1.11528477658024580917398416455,1.11528477658024580917398433384\r\n"
                      "1000\r\n3,10\r\n")
        << 60 << 52;
    // The real edges are -0.75 - 1.5e-301 and -0.75 - 0.5e-301, so they lie 1e-301 apart. The rows
    // of zeros put the digits at the 301st and 302nd decimal place.
    QTest::newRow("1e-301 in the extended type")
        << QByteArray("-.75" + QByteArray(298, '0') + "15,-.75" + QByteArray(299, '0') +
                      "5\r\n.1,.1" + QByteArray(298, '0') + "1\r\n400\r\n3,10\r\n")
        << 40 << 30;
}

void TestKurboRender::deepParameterFileGivesDeepPicture() {
    // kurbo-render reads every digit of the file and draws what the viewer draws with deep
    // zoom: the picture of the centre and width the core derives from the file's region at
    // this size, which kurbo-render draws from --centre and --width.
    QFETCH(QByteArray, bytes);
    QFETCH(int, w);
    QFETCH(int, h);
    const QString kbo = m_dir.filePath("tief.kbo");
    writeFile(kbo, bytes);
    const QString size = QString("%1x%2").arg(w).arg(h);
    const QString fromFile = m_dir.filePath("tief-datei.bmp");
    const Outcome outcome = run({kbo, "--size", size, "-o", fromFile});
    QCOMPARE(outcome.code, 0);
    QVERIFY2(outcome.err.empty(), outcome.err.c_str());

    // The values a file starts from, the same as those in partlyReadableParameterFile. Both files
    // here are complete, so none of them ends up in the picture.
    const io::ParameterSet start{{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    const io::deep::ParameterReadingAp read = io::deep::ReadParameterTextAp(
        bytes.toStdString(), start, deep::ApAusschnitt::fromDoubles(start.region));
    // A copy, because the next step changes the region in place.
    deep::ApAusschnitt region = read.region;
    // Has to come before CentreOf: it fits the region to the size of the picture, and a centre
    // taken earlier could belong to a different section than the one drawn from the file.
    view::deep::RewriteImagMin(region, w, h);
    // Makes sure the rows are deep enough. If doubles could carry the region, the test would
    // compare two ordinary pictures and prove nothing about deep ones.
    QVERIFY(!view::deep::DoublePathFits(region, w, h));
    const render::deep::DeepCentre centre = render::deep::CentreOf(region, w, h);
    // A BMP, because the PNG of a centre view carries its values in a text chunk that the PNG of a
    // parameter file lacks, so the files would differ with equal pixels.
    const QString fromCentre = m_dir.filePath("tief-mitte.bmp");
    // --offset and --smoothing are left out, so the files agree only as long as a centre view
    // starts from the same 3 and 10 that the parameter files hold. The depth is taken from the
    // file as read.
    const Outcome byCentre =
        run({"--centre", QString::fromStdString(centre.re), QString::fromStdString(centre.im),
             "--width", QString::fromStdString(centre.width), "--size", size, "--depth",
             QString::number(read.parameters.Rechentiefe), "-o", fromCentre});
    QVERIFY2(byCentre.code == 0, byCentre.err.c_str());
    QFile a(fromFile), b(fromCentre);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
}

// Writing to /dev/full fails with the error of a full disk, which tests the message without
// filling a real one.
void TestKurboRender::fullDiskIsReported() {
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    // A device cannot be replaced by a rename, so it is written in place and the link to it
    // stays.
    for (const QString name : {"voll.bmp", "voll.png"}) {
        const QString output = m_dir.filePath(name);
        // The link gives the device a name with the ending that kurbo-render demands of its
        // output.
        QVERIFY(QFile::link("/dev/full", output));
        const Outcome outcome = run({m_kbo, "--size", "300x200", "-o", output});
        QCOMPARE(outcome.code, 1);
        QVERIFY2(QString::fromStdString(outcome.err).contains("Datenträger voll"),
                 outcome.err.c_str());
        QCOMPARE(QFileInfo(output).symLinkTarget(), QString("/dev/full"));
        // Removes the link, not the device it points to.
        QFile::remove(output);
    }
}

void TestKurboRender::failedRunLeavesTargetAsItWas() {
    QTemporaryDir dir;
    const QString output = dir.filePath("alt.bmp");
    writeFile(output, "das alte Bild");
    // Too big for a BMP: the failure comes after the temporary file was made.
    const Outcome outcome = run({m_kbo, "--size", "1000000x1000000", "-o", output});
    // A size is no mistake of the command line, so the code is 1 and not 2.
    QCOMPARE(outcome.code, 1);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("das alte Bild"));
    // With hidden files listed, the old picture must be the only entry: the temporary file has to
    // be gone after a failure too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"alt.bmp"});
}

void TestKurboRender::replacingKeepsLinkAndPermissions() {
    QTemporaryDir dir;
    const QString real = dir.filePath("echt.png");
    const QString link = dir.filePath("verweis.png");
    writeFile(real, "alt");
    // Read and write for the owner, read for the group: a file newly made with the usual rights
    // would differ from this, so the check below notices if they are not carried over.
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(real, link));

    QCOMPARE(run({m_kbo, "--size", "20x10", "-o", link}).code, 0);
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(QImage(real).size(), QSize(20, 10));
    // Qt also sets the flags for the current user, which depend on who runs the test. They are
    // masked out, and only the rights stored with the file are compared.
    QCOMPARE(QFile::permissions(real) & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The picture and the link, nothing else.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    // Uncommitted, the temporary file goes and the target stays, whether it had a name or not.
    for (const auto temporary :
         {cli::ReplacingFile::Temporary::Unnamed, cli::ReplacingFile::Temporary::Named}) {
        {
            // Declared in a block of its own so that it is destroyed before the checks that
            // follow; no commit is called, and its end has to clear the temporary file away.
            cli::ReplacingFile target;
            QCOMPARE(target.begin(real.toStdString(), cli::ReplacingFile::Others::WriteInPlace,
                                  temporary),
                     cli::FileStatus::Ok);
            QVERIFY(QFileInfo::exists(QString::fromStdString(target.writePath())));
            // A named temporary file has to lie in the target's folder, because a rename replaces
            // a file in one step only within the same file system.
            if (temporary == cli::ReplacingFile::Temporary::Named)
                QCOMPARE(QFileInfo(QString::fromStdString(target.temporaryName())).absolutePath(),
                         dir.path());
            // The one open file is the temporary one. An unnamed file has no entry in the folder,
            // so counting what the process holds open is how both kinds can be seen.
            QCOMPARE(test::FilesOpenIn(QCoreApplication::applicationPid(), dir.path()), 1);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
        QCOMPARE(test::FilesOpenIn(QCoreApplication::applicationPid(), dir.path()), 0);
        // The picture of the run above still stands, so begin() did not touch the target.
        QCOMPARE(QImage(real).size(), QSize(20, 10));
    }

    // A missing folder is already reported by begin(), before anything is written.
    cli::ReplacingFile nowhere;
    QCOMPARE(nowhere.begin(dir.filePath("fehlt/x.png").toStdString()), cli::FileStatus::OpenFailed);
}

// Covers both formats, with and without an old picture under the output's name. The signal is
// stored as an int so that a test column can hold it.
void TestKurboRender::signalLeavesTargetAsItWas_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("SIGTERM, png over an old picture") << int(SIGTERM) << "bild.png" << true;
    QTest::newRow("SIGINT, bmp over an old picture") << int(SIGINT) << "bild.bmp" << true;
    QTest::newRow("SIGINT, new png") << int(SIGINT) << "neu.png" << false;
    QTest::newRow("SIGTERM, new bmp") << int(SIGTERM) << "neu.bmp" << false;
    QTest::newRow("SIGHUP, png over an old picture") << int(SIGHUP) << "bild.png" << true;
    // No handler sees it; what it leaves, the next run over the same output does not leave.
    QTest::newRow("SIGKILL, new png") << int(SIGKILL) << "neu.png" << false;
    QTest::newRow("SIGKILL, bmp over an old picture") << int(SIGKILL) << "bild.bmp" << true;
}

void TestKurboRender::signalLeavesTargetAsItWas() {
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    // Just right of the cusp at 0.25 every point escapes, but only after some 29000
    // iterations, which no shortcut for points inside the set can skip: one thread needs far
    // longer for this picture than the test waits.
    const QString kbo = dir.filePath("lang.kbo");
    // Near the cusp a point at distance e needs about pi / sqrt(e) iterations: for 0.000000012
    // that is about 28700 and for 0.000000011 about 30000. The depth of 32766 lies just above, so
    // the points escape before the limit. The region is square, as is the picture.
    writeFile(kbo, ".250000011,.250000012\r\n-.0000000005,.0000000005\r\n32766\r\n3,10\r\n");
    const QString output = dir.filePath(name);
    if (targetExists)
        writeFile(output, "das alte Bild");

    QProcess render;
    render.start(KURBO_RENDER, {kbo, "--size", "6000x6000", "--threads", "1", "-o", output});
    QVERIFY(render.waitForStarted());
    const QStringList before =
        targetExists ? QStringList{"lang.kbo", name} : QStringList{"lang.kbo"};
    const auto files = [&] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    // Under way once it holds a file of the folder open, the temporary file, named or not.
    QTRY_VERIFY_WITH_TIMEOUT(test::FilesOpenIn(render.processId(), dir.path()) > 0, 30000);
    // A picture that was already finished would make the signal meaningless.
    QVERIFY(render.state() == QProcess::Running);
    ::kill(pid_t(render.processId()), signal);
    QVERIFY(render.waitForFinished(10000));
    // Qt reports CrashExit for a process that a signal ended. A handler that cleaned up and then
    // left with an exit code would count as a normal exit and fail here, so the caller still
    // learns of the signal.
    QCOMPARE(render.exitStatus(), QProcess::CrashExit);

    QStringList expected = before;
    // The folder is listed by name, so the expected names have to be in order too.
    expected.sort();
    // A file system without unnamed temporary files keeps a named one after SIGKILL.
    if (signal != SIGKILL)
        QCOMPARE(files(), expected);
    // Holds after SIGKILL as well: the old picture is untouched until a finished file takes its
    // place, so no handler is needed to keep it.
    if (targetExists) {
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("das alte Bild"));
    }

    // As a file system without unnamed temporary files would leave it, and one of another
    // picture, which stays.
    writeFile(dir.filePath("." + name + ".999999-0.part"), "tot");
    writeFile(dir.filePath(".anderes.png.999999-0.part"), "tot");
    // The small run over the same output has to clear the leftovers that carry its own target's
    // name.
    QCOMPARE(run({kbo, "--size", "20x20", "-o", output}).code, 0);
    // Succeeds only if the other picture's leftover is still there, which is the check; it also
    // clears the folder for the list below.
    QVERIFY(QFile::remove(dir.filePath(".anderes.png.999999-0.part")));
    expected = QStringList{"lang.kbo", name};
    expected.sort();
    QCOMPARE(files(), expected);
    QCOMPARE(QImage(output).size(), QSize(20, 20));
}

// An @ in the text stands for the test's folder, whose path is known only at run time. Text
// without it stays relative and counts from the folder of the link.
void TestKurboRender::outputThroughLink_data() {
    // The link's name, what it says, and where the picture must end up, in the test's folder.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a picture") << "verweis.png"
                                       << "@/echt.png"
                                       << "echt.png" << true;
    QTest::newRow("dangling link") << "verweis.png"
                                   << "@/neu.png"
                                   << "neu.png" << false;
    QTest::newRow("dangling relative link into a folder") << "verweis.png"
                                                          << "bilder/neu.png"
                                                          << "bilder/neu.png" << false;
    QTest::newRow("link to a dangling link") << "verweis.png"
                                             << "zwischen.png"
                                             << "bilder/ende.png" << false;
}

void TestKurboRender::outputThroughLink() {
    QFETCH(QString, link);
    QFETCH(QString, says);
    QFETCH(QString, picture);
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("bilder"));
    // Has to come before the link is made, and the check of the link's text at the end relies on
    // the replaced form.
    says.replace("@", dir.path());
    const QString linkPath = dir.filePath(link);
    // A link may name a file that does not exist, so the dangling rows need nothing further.
    QVERIFY(::symlink(says.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) == 0);
    // The second link of the chain, which itself leads to a picture that does not exist yet. The
    // first link must lead through it to the folder bilder.
    if (says == "zwischen.png")
        QVERIFY(::symlink("bilder/ende.png", dir.filePath("zwischen.png").toLocal8Bit()) == 0);
    if (targetExists)
        writeFile(dir.filePath(picture), "alt");

    QCOMPARE(run({m_kbo, "--size", "20x10", "-o", linkPath}).code, 0);
    QVERIFY(QFileInfo(linkPath).isSymLink());
    // readlink writes no terminating zero. The buffer starts out zeroed and one byte is held back,
    // so the text ends properly at any length.
    char text[4096] = {};
    QVERIFY(::readlink(linkPath.toLocal8Bit().constData(), text, sizeof text - 1) > 0);
    // The text has to be the same, not just the place it leads to: a relative link must not come
    // back as an absolute one.
    QCOMPARE(QString::fromLocal8Bit(text), says);
    QVERIFY(!QFileInfo(dir.filePath(picture)).isSymLink());
    QCOMPARE(QImage(dir.filePath(picture)).size(), QSize(20, 10));
    // Searches both folders, because the temporary file belongs beside the final target, which for
    // some rows is in bilder and not next to the link.
    for (const QString& folder : {dir.path(), dir.filePath("bilder")})
        for (const QString& entry :
             QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY2(!entry.startsWith("."), qPrintable(entry));
}

void TestKurboRender::outputThatIsAFolder() {
    QTemporaryDir dir;
    const QString output = dir.filePath("ordner.png");
    // The folder's name ends in .png, so it passes the check of the ending and the refusal comes
    // from what it is.
    QVERIFY(QDir(dir.path()).mkdir("ordner.png"));
    const Outcome outcome = run({m_kbo, "--size", "20x10", "-o", output});
    QCOMPARE(outcome.code, 1);
    QVERIFY2(QString::fromStdString(outcome.err)
                 .contains("„" + output + "“ ist ein Ordner, keine gewöhnliche Datei"),
             outcome.err.c_str());
    QVERIFY(QFileInfo(output).isDir());
    // Still a folder and still empty: the run neither replaced it nor left a file inside.
    QVERIFY(QDir(output).isEmpty());
}

void TestKurboRender::onlyLeftoversOfDeadWritersGo() {
    QTemporaryDir dir;
    const auto path = [&](const char* leaf) { return dir.filePath(leaf); };
    // A dead writer's, one a live process holds the lock of, a FIFO under such a name, and a
    // dead writer's of another target.
    writeFile(path(".bild.png.11-0.part"), "tot");
    writeFile(path(".bild.png.12-0.part"), "lebt");
    // Opening a FIFO to read waits until someone writes to it, so a clean-up that opened
    // everything with a fitting name could hang here. It is no leftover picture and has to stay.
    QVERIFY(::mkfifo(path(".bild.png.13-0.part").toLocal8Bit().constData(), 0600) == 0);
    writeFile(path(".anderes.png.14-0.part"), "tot, aber nicht gefragt");
    QProcess holder;
    // The lock is the flock process's own (-o: not its child's), so killing it frees the lock.
    holder.start("flock",
                 {"-o", "-x", path(".bild.png.12-0.part"), "-c", "echo gesperrt; exec sleep 60"});
    // The command prints its line only once the lock is held. Without this wait the clean-up could
    // come first and remove the file as a dead one.
    QVERIFY(holder.waitForReadyRead(10000));
    // And a named temporary file this process writes right now.
    cli::ReplacingFile ours;
    // Asks for a named file, since an unnamed one would have no entry that the clean-up could
    // find.
    QCOMPARE(ours.begin(path("bild.png").toStdString(), cli::ReplacingFile::Others::WriteInPlace,
                        cli::ReplacingFile::Temporary::Named),
             cli::FileStatus::Ok);
    const QString oursLeaf = QFileInfo(QString::fromStdString(ours.temporaryName())).fileName();

    // The predicate gets the target's name taken out of the temporary one: .bild.png.11-0.part
    // gives bild.png. For .anderes.png.14-0.part it says no, so that file stays although its
    // writer is dead.
    cli::RemoveDeadTemporaryFiles(dir.path().toStdString(),
                                  [](const std::string& target) { return target == "bild.png"; });
    QStringList expected{".bild.png.12-0.part", ".bild.png.13-0.part", ".anderes.png.14-0.part",
                         oursLeaf};
    // The name of our own file is known only at run time, so its place in the list is too.
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             expected);

    // Once its writer is gone, the held one goes as well.
    holder.kill();
    // The lock is released when the process ends, so the second clean-up has to wait for that.
    QVERIFY(holder.waitForFinished(10000));
    cli::RemoveDeadTemporaryFiles(dir.path().toStdString(),
                                  [](const std::string& target) { return target == "bild.png"; });
    QVERIFY(!QFileInfo::exists(path(".bild.png.12-0.part")));
    // Our own file is still being written, so it survives the second pass too.
    QVERIFY(QFileInfo::exists(QString::fromStdString(ours.temporaryName())));
}

// The values in the options are chosen so that each can be recognised in the label.
void TestKurboRender::deepPictureCarriesItsValues() {
    const QStringList view{"--centre", "-0.75",    "0.1",     "--width",     "1e-3",
                           "--size",   "40x30",    "--depth", "700",         "--mode",
                           "16",       "--offset", "4",       "--smoothing", "9"};
    const QString png = m_dir.filePath("werte.png");
    const QString bmp = m_dir.filePath("werte.bmp");
    QCOMPARE(run(view + QStringList{"-o", png}).code, 0);
    QCOMPARE(run(view + QStringList{"-o", bmp}).code, 0);
    const QString label = test::PngLabel(readAll(png));
    // The first line ends in the version, so only its beginning is compared and a new version does
    // not break the test. section() from field 1 returns everything after that line. The width
    // appears as typed, 1e-3.
    QVERIFY2(label.startsWith("program kurbo-render ") &&
                 label.section('\n', 1) == "centre -0.75 0.1\nwidth 1e-3\nsize 40x30\ndepth 700\n"
                                           "mode 16\noffset 4\nsmoothing 9\n",
             qPrintable(label));
    // The BMP comes from the same view, so equal pixels show that the label changed nothing in the
    // picture.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32),
             QImage(bmp).convertToFormat(QImage::Format_RGB32));
    // A parameter file's picture carries none: its file is what it always was.
    QCOMPARE(run({m_kbo, "--size", "40x30", "-o", png}).code, 0);
    // Each chunk is a pair whose first part is its type. The run above replaced the labelled file
    // of the same name.
    for (const auto& chunk : test::PngChunks(readAll(png)))
        QVERIFY(chunk.first != "tEXt");
}

// Sets up an application without a user interface, which is enough for QImage and QProcess and
// needs no display. The moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestKurboRender)
#include "tst_kurborender.moc"
