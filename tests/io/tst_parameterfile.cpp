/*
 * Checks the text form of a ParameterSet, from writing and reading it in memory to file names and
 * files on disk. WriteParameterText writes seven numbers on four lines, and ReadParameterText
 * reads them by position, starting from a fallback set whose values stay wherever the text gives
 * nothing usable. LoadParameterFile does the same for a path, and ReadFileHead returns the first
 * bytes of a file up to a limit. Most tests pass defaults() as the fallback, so an expected set
 * shows which fields the text was able to change.
 */
#include "io/NumberText.h"
#include "io/ParameterFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

using kurbo::Ausschnitt;
using kurbo::io::Blank;
using kurbo::io::LoadParameterFile;
using kurbo::io::MakeFileNames;
using kurbo::io::NumberText;
using kurbo::io::ParameterSet;
using kurbo::io::ReadFileHead;
using kurbo::io::ReadParameterText;
using kurbo::io::WriteParameterText;

namespace {

// The order is RealMin, RealMax, ImagMin, ImagMax, then Rechentiefe, FarbOffset and FarbGlaettung.
// Many rows below expect these values for fields left untouched, so changing one here changes what
// those rows mean.
ParameterSet defaults() {
    return {{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
}

// The size is passed along because a plain C string would end at the first zero byte.
std::string bytesOf(const QByteArray& array) {
    return std::string(array.constData(), array.size());
}

// Binary mode keeps line ends as given; text mode would turn a line feed into CR LF on Windows. An
// existing file is replaced, and the stream closes on return, so the bytes can be read back at
// once.
void writeFile(const QString& path, const std::string& bytes) {
    std::ofstream file(path.toStdString(), std::ios::binary);
    file << bytes;
}

} // namespace

// Lets a ParameterSet serve as a column type in the test tables.
Q_DECLARE_METATYPE(ParameterSet)

namespace QTest {
// QCOMPARE calls this to print both sets when they differ. Qt Test frees the result with delete[],
// so it has to come from qstrdup and must not point into the local string.
template <>
char* toString(const ParameterSet& set) {
    const Ausschnitt& r = set.region;
    const std::string text =
        NumberText(r.RealMin, Blank::Without) + " " + NumberText(r.RealMax, Blank::Without) + " " +
        NumberText(r.ImagMin, Blank::Without) + " " + NumberText(r.ImagMax, Blank::Without) +
        " / " + std::to_string(set.Rechentiefe) + " / " + std::to_string(set.FarbOffset) + " " +
        std::to_string(set.FarbGlaettung);
    return qstrdup(text.c_str());
}
} // namespace QTest

class TestParameterFile : public QObject {
    Q_OBJECT
private slots:
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void roundTrip_data();
    void roundTrip();
    void largestDoubleReadsBackFinite();
    void fileNames_data();
    void fileNames();
    void loadsFromDisk();
    void loadIgnoresWhatIsNoOrdinaryFile();
    void fileHeadStopsAtTheLimit();
};

void TestParameterFile::writes_data() {
    QTest::addColumn<ParameterSet>("set");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("defaults")
        << defaults()
        << QByteArray::fromHex("2D322C312E320D0A2D312E32352C312E32350D0A3130300D0A332C31300D0A");
    QTest::newRow("values below one have no leading zero")
        << ParameterSet{{-0.75, -0.7, 0.1, 0.15}, 500, 0, 25}
        << QByteArray("-.75,-.7\r\n.1,.15\r\n500\r\n0,25\r\n");
    // Numbers follow the NumberText rules without the leading blank, so 0.0000123 is saved as
    // 1.23E-05.
    QTest::newRow("small edge in exponent form")
        << ParameterSet{{-2.0, 1.2, 0.0000123, 1.25}, 100, 3, 10}
        << QByteArray("-2,1.2\r\n1.23E-05,1.25\r\n100\r\n3,10\r\n");
}

void TestParameterFile::writes() {
    QFETCH(ParameterSet, set);
    QFETCH(QByteArray, bytes);
    QCOMPARE(WriteParameterText(set), bytesOf(bytes));
}

void TestParameterFile::reads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ParameterSet>("expected");

    // Differs from defaults() in all seven fields, so a field that was not read shows up in the
    // comparison.
    const ParameterSet zoomed{{-0.75, -0.7, 0.1, 0.15}, 500, 0, 25};
    // Builds an expected set from the defaults plus the changes a row names, so the row also
    // demands that the other fields stay as they were.
    auto with = [](auto change) {
        ParameterSet set = defaults();
        change(set);
        return set;
    };

    QTest::newRow("four lines") << QByteArray("-.75,-.7\r\n.1,.15\r\n500\r\n0,25\r\n") << zoomed;
    QTest::newRow("seven numbers on one line") << QByteArray("-.75,-.7,.1,.15,500,0,25") << zoomed;
    QTest::newRow("line feeds only") << QByteArray("-.75,-.7\n.1,.15\n500\n0,25\n") << zoomed;
    // An empty line does not use up a field: 500 follows one and is still the fifth number. An
    // empty place before a comma does, as the row ",5" further down shows.
    QTest::newRow("blanks, tabs and empty lines before fields")
        << QByteArray("  -.75 ,\r\n\r\n\t-.7\r\n  .1,  .15\r\n\r\n500\r\n0, 25") << zoomed;
    QTest::newRow("fields beyond the seventh are ignored")
        << QByteArray("-.75,-.7,.1,.15,500,0,25,7,8\r\n9\r\n") << zoomed;
    QTest::newRow("only the first edge")
        << QByteArray("0.5\r\n") << with([](ParameterSet& s) { s.region.RealMin = 0.5; });
    // The text ends after three numbers, so ImagMax stays at 1.25 from the defaults and forms a
    // pair with the 0.1 that was read.
    QTest::newRow("file ends in the middle of line 2")
        << QByteArray("-.75,-.7\r\n.1") << with([](ParameterSet& s) {
               s.region = {-0.75, -0.7, 0.1, 1.25};
           });
    QTest::newRow("file ends before the smoothing")
        << QByteArray("-.75,-.7\r\n.1,.15\r\n500\r\n0") << with([](ParameterSet& s) {
               s.region = {-0.75, -0.7, 0.1, 0.15};
               s.Rechentiefe = 500;
               s.FarbOffset = 0;
           });
    QTest::newRow("empty file") << QByteArray() << defaults();
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n\n") << defaults();
    QTest::newRow("text is not a number")
        << QByteArray("abc,-.7\r\n") << with([](ParameterSet& s) { s.region.RealMax = -0.7; });
    // A field has to be a number to its end. ReadNumber alone would take 12 from this text; here
    // RealMin keeps -2, and the 5 still lands in the second field.
    QTest::newRow("number followed by junk is not a number")
        << QByteArray("12abc,5") << with([](ParameterSet& s) { s.region.RealMax = 5; });
    QTest::newRow("empty field keeps its value")
        << QByteArray(",5") << with([](ParameterSet& s) { s.region.RealMax = 5; });
    QTest::newRow("binary bytes") << QByteArray::fromHex("89504E470D0A1A0A0000000D4948445200FF00FF")
                                  << defaults();
    // ReadNumber would turn these digits into 1e-301, but a field this long is refused. The comma
    // after it still counts, so the 5 reaches RealMax.
    QTest::newRow("overlong field is not a number")
        << QByteArray("0." + QByteArray(300, '0') + "1,5")
        << with([](ParameterSet& s) { s.region.RealMax = 5; });
    QTest::newRow("endless line of digits") << QByteArray(1'000'000, '7') << defaults();
    // Blanks before a field are skipped, so the 0.5 would become RealMin if reading went on that
    // far.
    QTest::newRow("nothing beyond the read limit is read")
        << QByteArray(QByteArray(100'000, ' ') + "0.5") << defaults();
    // Finite numbers outside the range of an integer field are moved to the nearest bound: 1 to
    // 32766 for Rechentiefe and FarbGlaettung, 0 to 11 for FarbOffset.
    QTest::newRow("depth above the range") << QByteArray("-2,1.2,-1.25,1.25,40000")
                                           << with([](ParameterSet& s) { s.Rechentiefe = 32766; });
    QTest::newRow("depth below the range")
        << QByteArray("-2,1.2,-1.25,1.25,0") << with([](ParameterSet& s) { s.Rechentiefe = 1; });
    QTest::newRow("negative depth")
        << QByteArray("-2,1.2,-1.25,1.25,-5") << with([](ParameterSet& s) { s.Rechentiefe = 1; });
    // 1E300 is finite and so goes to the bound, unlike 1E400 further down, which reads as infinity
    // and leaves the field alone. The bound has to be applied before any conversion to an integer
    // type, which could not hold this value.
    QTest::newRow("huge depth") << QByteArray("-2,1.2,-1.25,1.25,1E300")
                                << with([](ParameterSet& s) { s.Rechentiefe = 32766; });
    QTest::newRow("offset above and smoothing below the range")
        << QByteArray("-2,1.2,-1.25,1.25,100,12,0") << with([](ParameterSet& s) {
               s.FarbOffset = 11;
               s.FarbGlaettung = 1;
           });
    QTest::newRow("negative offset and huge smoothing")
        << QByteArray("-2,1.2,-1.25,1.25,100,-1,99999") << with([](ParameterSet& s) {
               s.FarbOffset = 0;
               s.FarbGlaettung = 32766;
           });
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 10.6 is no tie and gives
    // 11.
    QTest::newRow("integer fields with decimals round half to even")
        << QByteArray("-2,1.2,-1.25,1.25,2.5,3.5,10.6") << with([](ParameterSet& s) {
               s.Rechentiefe = 2;
               s.FarbOffset = 4;
               s.FarbGlaettung = 11;
           });
    QTest::newRow("depth rounding to the upper bound")
        << QByteArray("-2,1.2,-1.25,1.25,32765.5")
        << with([](ParameterSet& s) { s.Rechentiefe = 32766; });
    // 11.5 rounds to 12, which is out of range, so the result has to be held at 11 even though
    // rounding comes into play.
    QTest::newRow("offset rounding above the range")
        << QByteArray("-2,1.2,-1.25,1.25,100,11.5")
        << with([](ParameterSet& s) { s.FarbOffset = 11; });
    // 1E400 reads as infinity and is refused, so RealMin stays at -2 while the 2 after it is
    // taken.
    QTest::newRow("infinite edge keeps its value")
        << QByteArray("1E400,2") << with([](ParameterSet& s) { s.region.RealMax = 2; });
    QTest::newRow("negative infinite edge keeps its value")
        << QByteArray("-1,2,-1E999,1") << with([](ParameterSet& s) {
               s.region = {-1, 2, -1.25, 1};
           });
    QTest::newRow("infinite depth keeps its value")
        << QByteArray("-2,1.2,-1.25,1.25,1E400,5")
        << with([](ParameterSet& s) { s.FarbOffset = 5; });
    // A region without width is refused. Both real edges go back to the fallback together, while
    // the imaginary pair is judged separately and taken.
    QTest::newRow("equal real edges keep the real pair")
        << QByteArray("1,1,-1,1") << with([](ParameterSet& s) {
               s.region.ImagMin = -1;
               s.region.ImagMax = 1;
           });
    // The edges are compared as numbers, not as text, so 1.0 and 1 are equal.
    QTest::newRow("equal imaginary edges keep the imaginary pair")
        << QByteArray("-1,1,1.0,1") << with([](ParameterSet& s) {
               s.region.RealMin = -1;
               s.region.RealMax = 1;
           });
    // Both edges are finite, but their distance of 2E308 is more than a double can hold, so the
    // pair is refused.
    QTest::newRow("real extent beyond a double keeps the real pair")
        << QByteArray("-1E308,1E308,-1,1") << with([](ParameterSet& s) {
               s.region.ImagMin = -1;
               s.region.ImagMax = 1;
           });
    QTest::newRow("imaginary extent beyond a double keeps the imaginary pair")
        << QByteArray("-1,1,1.7E308,-1.7E308") << with([](ParameterSet& s) {
               s.region.RealMin = -1;
               s.region.RealMax = 1;
           });
    // The pair is checked after missing edges are filled in: RealMin 1.2 would meet the default
    // RealMax 1.2, so RealMin goes back to -2.
    QTest::newRow("one edge equal to the kept other keeps the pair")
        << QByteArray("1.2") << defaults();
    // The edges are neither sorted nor refused; only a width of zero or one beyond the range of a
    // double rules a pair out.
    QTest::newRow("edges in reverse order are taken")
        << QByteArray("1,-1") << with([](ParameterSet& s) {
               s.region.RealMin = 1;
               s.region.RealMax = -1;
           });
    QTest::newRow("D exponent and grouped decimals")
        << QByteArray("-1.5D-1,0.123 456") << with([](ParameterSet& s) {
               s.region.RealMin = -0.15;
               s.region.RealMax = 0.123456;
           });
}

void TestParameterFile::reads() {
    QFETCH(QByteArray, bytes);
    QFETCH(ParameterSet, expected);
    QCOMPARE(ReadParameterText(bytesOf(bytes), defaults()), expected);
}

void TestParameterFile::roundTrip_data() {
    QTest::addColumn<double>("edge");

    QTest::newRow("one tenth") << 0.1;
    QTest::newRow("one third") << 1.0 / 3.0;
    QTest::newRow("deep zoom edge") << -0.7436438870371587;
    QTest::newRow("seventeen digits") << 1.2345678901234567;
    QTest::newRow("just below exponent form") << 0.0001;
    QTest::newRow("just into exponent form") << 0.00009999999;
    QTest::newRow("largest plain value") << 999999999999999.4;
    QTest::newRow("1E15") << 1e15;
    QTest::newRow("tiny") << -1e-300;
    QTest::newRow("smallest denormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("largest double written exactly") << 1.79769313486231e308;
}

void TestParameterFile::roundTrip() {
    QFETCH(double, edge);
    // The fixed edges 2.0 and -1.0 differ from the tested ones, so neither pair is refused as
    // empty, and they differ from the defaults too. The integers sit on the bounds of their ranges
    // and must come back unchanged.
    const ParameterSet saved{{edge, 2.0, -1.0, edge * 0.5}, 32766, 11, 1};
    const ParameterSet loaded = ReadParameterText(WriteParameterText(saved), defaults());
    QCOMPARE(loaded.Rechentiefe, saved.Rechentiefe);
    QCOMPARE(loaded.FarbOffset, saved.FarbOffset);
    QCOMPARE(loaded.FarbGlaettung, saved.FarbGlaettung);
    for (const auto& [was, is] : {std::pair{saved.region.RealMin, loaded.region.RealMin},
                                  std::pair{saved.region.ImagMax, loaded.region.ImagMax}}) {
        // Equal in the 15 digits that are written, and so within half a unit of the 15th.
        QCOMPARE(NumberText(is, Blank::Without), NumberText(was, Blank::Without));
        // Half a unit of the 15th digit is at most 5e-15 of the value. For example,
        // 1.2345678901234567 is saved as 1.23456789012346, about 3.3e-15 away. For the smallest
        // denormal the product underflows to zero, so that edge has to match exactly.
        QVERIFY(std::abs(is - was) <= std::abs(was) * 5e-15);
    }
    QCOMPARE(loaded.region.RealMax, 2.0);
    QCOMPARE(loaded.region.ImagMin, -1.0);
}

void TestParameterFile::largestDoubleReadsBackFinite() {
    // Fifteen digits of the largest double rounded up would lie beyond the range of a double;
    // the text cuts them instead, so a saved file loads back with a finite edge.
    ParameterSet saved = defaults();
    // An infinite edge would be refused on loading, and RealMax would fall back to 1.2.
    saved.region.RealMax = std::numeric_limits<double>::max();
    const std::string text = WriteParameterText(saved);
    QCOMPARE(QString::fromStdString(text.substr(0, 25)), QString("-2,1.79769313486231E+308\r"));
    QCOMPARE(ReadParameterText(text, defaults()).region.RealMax, 1.79769313486231e308);
}

// The ending is cut at the first point among the last four characters; without a point there,
// nothing is cut. Then .kbo and .bmp are added. In x.jpeg the last four are "jpeg", so the name
// stays whole, while in x.a.b they are ".a.b" and both parts go.
void TestParameterFile::fileNames_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("kbo");
    QTest::addColumn<QString>("bmp");

    QTest::newRow("own extension") << "/daten/x.kbo"
                                   << "/daten/x.kbo"
                                   << "/daten/x.bmp";
    QTest::newRow("short extension") << "/daten/a.b"
                                     << "/daten/a.kbo"
                                     << "/daten/a.bmp";
    QTest::newRow("bitmap extension") << "/daten/x.bmp"
                                      << "/daten/x.kbo"
                                      << "/daten/x.bmp";
    QTest::newRow("no extension") << "/daten/noext"
                                  << "/daten/noext.kbo"
                                  << "/daten/noext.bmp";
    QTest::newRow("only the last extension goes") << "/daten/x.tar.kbo"
                                                  << "/daten/x.tar.kbo"
                                                  << "/daten/x.tar.bmp";
    QTest::newRow("long extension stays") << "/daten/x.jpeg"
                                          << "/daten/x.jpeg.kbo"
                                          << "/daten/x.jpeg.bmp";
    QTest::newRow("first point among the last four") << "/daten/x.a.b"
                                                     << "/daten/x.kbo"
                                                     << "/daten/x.bmp";
    QTest::newRow("trailing point") << "/daten/x."
                                    << "/daten/x.kbo"
                                    << "/daten/x.bmp";
}

void TestParameterFile::fileNames() {
    QFETCH(QString, chosen);
    QFETCH(QString, kbo);
    QFETCH(QString, bmp);
    const auto names = MakeFileNames(chosen.toStdString());
    QCOMPARE(QString::fromStdString(names.kbo), kbo);
    QCOMPARE(QString::fromStdString(names.bmp), bmp);
}

void TestParameterFile::loadsFromDisk() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("bild.kbo");
    const ParameterSet zoomed{{-0.75, -0.7, 0.1, 0.15}, 500, 0, 25};
    // Writing and loading go through the same text form as above; what is new here is the way
    // through a real file.
    writeFile(path, WriteParameterText(zoomed));
    QCOMPARE(LoadParameterFile(path.toStdString(), defaults()), zoomed);
}

void TestParameterFile::loadIgnoresWhatIsNoOrdinaryFile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A missing file and a folder both give the fallback set back, so the caller cannot tell a
    // failed load from a file without usable numbers.
    QCOMPARE(LoadParameterFile(folder.filePath("missing.kbo").toStdString(), defaults()),
             defaults());
    QCOMPARE(LoadParameterFile(folder.path().toStdString(), defaults()), defaults());
    // ReadFileHead does report the failure, by an empty optional; a folder and an empty path both
    // count as unreadable.
    QVERIFY(!ReadFileHead(folder.path().toStdString(), 100));
    QVERIFY(!ReadFileHead("", 100));
}

void TestParameterFile::fileHeadStopsAtTheLimit() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("lang.kbo");
    writeFile(path, std::string(10'000, 'x'));
    // The limit caps the result but does not demand that many bytes: 5000 of the 10000 come back
    // here, and with a limit of 20000 just the 10000 that exist.
    QCOMPARE(ReadFileHead(path.toStdString(), 5000)->size(), std::size_t(5000));
    QCOMPARE(ReadFileHead(path.toStdString(), 20'000)->size(), std::size_t(10'000));
    writeFile(path, "");
    // An empty file is a successful read, so the optional holds an empty string and differs from
    // the empty optional of an unreadable path.
    QCOMPARE(ReadFileHead(path.toStdString(), 100), std::optional<std::string>(""));
}

QTEST_GUILESS_MAIN(TestParameterFile)
#include "tst_parameterfile.moc"
