/*
 * Checks the colour tables that MakeFarbTabelle builds for three modes: black and white, sixteen
 * colours and gradient. A table has one entry per depth plus a black entry at index 0, so the
 * colouring formulas start at index 1. The two coloured modes draw on the twelve base colours of
 * Grundfarben, shifted by an offset and stretched by a smoothing value. Some tests pin hand-worked
 * colours, while others recompute the formula or compare two tables that must agree. The packing
 * and base colour checks cover what those tests build on.
 */
#include "colour/Colour.h"
#include "colour/FarbTabelle.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using kurbo::colour::Blue;
using kurbo::colour::FarbModus;
using kurbo::colour::FarbOption;
using kurbo::colour::Green;
using kurbo::colour::Grundfarben;
using kurbo::colour::GrundfarbenPaletteNumbers;
using kurbo::colour::MakeFarbTabelle;
using kurbo::colour::ModusFromOption;
using kurbo::colour::PackColour;
using kurbo::colour::Red;
using kurbo::colour::StandardPaletteColour;

Q_DECLARE_METATYPE(FarbModus)
Q_DECLARE_METATYPE(FarbOption)

namespace {

// The parameters every run starts with.
constexpr std::int32_t startRechentiefe = 100;
// With offset 3 the gradient starts at base colour 3, dark cyan, instead of at magenta.
constexpr std::int32_t startFarbOffset = 3;
// In the gradient this is the length of a run, the number of entries from one base colour to the
// next. In the sixteen-colour mode it divides the entry number.
constexpr std::int32_t startFarbGlaettung = 10;

QString rgb(std::uint32_t colour) {
    return QStringLiteral("(%1, %2, %3)").arg(Red(colour)).arg(Green(colour)).arg(Blue(colour));
}

} // namespace

class TestFarbTabelle : public QObject {
    Q_OBJECT
private slots:
    void packing();
    void modusFromOption_data();
    void modusFromOption();
    void grundfarben_data();
    void grundfarben();
    void startParameters_data();
    void startParameters();
    void sizeAndBlackFirstEntry_data();
    void sizeAndBlackFirstEntry();
    void schwarzweissAlternatesFromWhite();
    void gradientHalvesRoundToEven();
    void gradientRunsStartOnBaseColours_data();
    void gradientRunsStartOnBaseColours();
    void gradientEndsInsideFirstRun();
    void gradientWrapsAfterTwelveRuns();
    void gradientWithoutSmoothingStepsThroughBaseColours();
    void farben16WithoutSmoothing();
    void deepTablesContinueTheFormulas_data();
    void deepTablesContinueTheFormulas();
    void offsetActsModuloTwelve_data();
    void offsetActsModuloTwelve();
};

void TestFarbTabelle::packing() {
    // Red sits in the low byte, green in the next and blue in the third: 1 + 512 + 196608 =
    // 197121.
    QCOMPARE(PackColour(1, 2, 3), std::uint32_t(1 + 256 * 2 + 65536 * 3));
    QCOMPARE(PackColour(255, 255, 255), std::uint32_t(0xFFFFFF));
    constexpr std::uint32_t colour = PackColour(12, 200, 255);
    // The static_assert is evaluated at compile time, so the build breaks if packing or unpacking
    // stops being constexpr.
    static_assert(Red(colour) == 12 && Green(colour) == 200 && Blue(colour) == 255);
    QCOMPARE(Red(colour), 12);
    QCOMPARE(Green(colour), 200);
    QCOMPARE(Blue(colour), 255);
}

void TestFarbTabelle::modusFromOption_data() {
    QTest::addColumn<FarbOption>("option");
    QTest::addColumn<FarbModus>("modus");

    QTest::newRow("black and white") << FarbOption::OptionSW << FarbModus::Schwarzweiss;
    QTest::newRow("sixteen colours") << FarbOption::Option16Farben << FarbModus::Farben16;
    // Both options above sixteen colours lead to the same mode; their difference does not reach
    // the colour table.
    QTest::newRow("256 colours draw the gradient")
        << FarbOption::Option256Farben << FarbModus::Gradient;
    QTest::newRow("more than 256 colours draw the gradient")
        << FarbOption::OptionMehrFarben << FarbModus::Gradient;
}

void TestFarbTabelle::modusFromOption() {
    QFETCH(FarbOption, option);
    QFETCH(FarbModus, modus);
    QCOMPARE(ModusFromOption(option), modus);
}

void TestFarbTabelle::grundfarben_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("paletteNumber");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");

    QTest::newRow("0 magenta") << 0 << 5 << 128 << 0 << 128;
    QTest::newRow("1 dark blue") << 1 << 1 << 0 << 0 << 128;
    QTest::newRow("2 light blue") << 2 << 9 << 0 << 0 << 255;
    QTest::newRow("3 dark cyan") << 3 << 3 << 0 << 128 << 128;
    QTest::newRow("4 light cyan") << 4 << 11 << 0 << 255 << 255;
    QTest::newRow("5 yellow") << 5 << 14 << 255 << 255 << 0;
    QTest::newRow("6 light green") << 6 << 10 << 0 << 255 << 0;
    QTest::newRow("7 dark green") << 7 << 2 << 0 << 128 << 0;
    // Entries 8 and 9 repeat the colours of 6 and 5, so a colour alone does not tell its place in
    // the cycle.
    QTest::newRow("8 light green again") << 8 << 10 << 0 << 255 << 0;
    QTest::newRow("9 yellow again") << 9 << 14 << 255 << 255 << 0;
    QTest::newRow("10 light red") << 10 << 12 << 255 << 0 << 0;
    QTest::newRow("11 light magenta") << 11 << 13 << 255 << 0 << 255;
}

void TestFarbTabelle::grundfarben() {
    QFETCH(int, entry);
    QFETCH(int, paletteNumber);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    // The same colour is reached two ways: through the palette number of the entry, and directly
    // from Grundfarben. Entry 2 has palette number 9, and both ways must give (0, 0, 255).
    const auto index = static_cast<std::size_t>(entry);
    QCOMPARE(GrundfarbenPaletteNumbers()[index], paletteNumber);
    QCOMPARE(rgb(StandardPaletteColour(paletteNumber)), rgb(PackColour(r, g, b)));
    QCOMPARE(rgb(Grundfarben()[index]), rgb(PackColour(r, g, b)));
}

void TestFarbTabelle::startParameters_data() {
    QTest::addColumn<FarbModus>("modus");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");

    constexpr auto sw = FarbModus::Schwarzweiss;
    QTest::newRow("bw 0 black") << sw << 0 << 0 << 0 << 0;
    QTest::newRow("bw 1 white") << sw << 1 << 255 << 255 << 255;
    QTest::newRow("bw 2 black") << sw << 2 << 0 << 0 << 0;
    QTest::newRow("bw 3 white") << sw << 3 << 255 << 255 << 255;
    QTest::newRow("bw 5 white") << sw << 5 << 255 << 255 << 255;
    QTest::newRow("bw 6 black") << sw << 6 << 0 << 0 << 0;
    QTest::newRow("bw 11 white") << sw << 11 << 255 << 255 << 255;
    QTest::newRow("bw 12 black") << sw << 12 << 0 << 0 << 0;
    QTest::newRow("bw 15 white") << sw << 15 << 255 << 255 << 255;
    QTest::newRow("bw 100 black") << sw << 100 << 0 << 0 << 0;

    constexpr auto f16 = FarbModus::Farben16;
    QTest::newRow("16 0 black") << f16 << 0 << 0 << 0 << 0;
    // The index is entry / 10 + entry % 3 + 3, rounded and taken modulo 12. Entry 1 gives 0.1 + 1
    // + 3 = 4.1, so base colour 4, light cyan. Entry 100 gives 10 + 1 + 3 = 14, which wraps to
    // base colour 2, light blue.
    QTest::newRow("16 1") << f16 << 1 << 0 << 255 << 255;
    QTest::newRow("16 2") << f16 << 2 << 255 << 255 << 0;
    QTest::newRow("16 3") << f16 << 3 << 0 << 128 << 128;
    QTest::newRow("16 5 rounds 5.5 up to even 6") << f16 << 5 << 0 << 255 << 0;
    QTest::newRow("16 6") << f16 << 6 << 0 << 255 << 255;
    QTest::newRow("16 11") << f16 << 11 << 0 << 255 << 0;
    QTest::newRow("16 12") << f16 << 12 << 0 << 255 << 255;
    QTest::newRow("16 15 rounds 4.5 down to even 4") << f16 << 15 << 0 << 255 << 255;
    QTest::newRow("16 100 last entry") << f16 << 100 << 0 << 0 << 255;

    constexpr auto gr = FarbModus::Gradient;
    QTest::newRow("gradient 0 black") << gr << 0 << 0 << 0 << 0;
    QTest::newRow("gradient 1 is the first base colour") << gr << 1 << 0 << 128 << 128;
    // One step of ten from 128 towards 255 adds 12.7, giving 140.7 and so 141.
    QTest::newRow("gradient 2") << gr << 2 << 0 << 141 << 141;
    QTest::newRow("gradient 3") << gr << 3 << 0 << 153 << 153;
    QTest::newRow("gradient 5") << gr << 5 << 0 << 179 << 179;
    QTest::newRow("gradient 6 rounds 191.5 to even 192") << gr << 6 << 0 << 192 << 192;
    QTest::newRow("gradient 11 starts the second run") << gr << 11 << 0 << 255 << 255;
    QTest::newRow("gradient 12") << gr << 12 << 26 << 255 << 230;
    QTest::newRow("gradient 15") << gr << 15 << 102 << 255 << 153;
    // Entry 100 is 99 steps after entry 1: run 9, step 9. Run 9 with offset 3 wraps to base colour
    // 0, magenta, and heads for dark blue, so red is 128 - 115.2 = 12.8, rounded to 13.
    QTest::newRow("gradient 100 last entry") << gr << 100 << 13 << 0 << 128;
}

void TestFarbTabelle::startParameters() {
    QFETCH(FarbModus, modus);
    QFETCH(int, entry);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    const std::vector<std::uint32_t> table =
        MakeFarbTabelle(startRechentiefe, modus, startFarbOffset, startFarbGlaettung);
    // A depth of 100 needs 101 entries, because index 0 is black and the depth itself is a valid
    // index.
    QCOMPARE(table.size(), std::size_t(startRechentiefe + 1));
    QCOMPARE(rgb(table[static_cast<std::size_t>(entry)]), rgb(PackColour(r, g, b)));
}

void TestFarbTabelle::sizeAndBlackFirstEntry_data() {
    QTest::addColumn<FarbModus>("modus");
    QTest::addColumn<int>("rechentiefe");
    QTest::addColumn<int>("farbOffset");
    QTest::addColumn<int>("farbGlaettung");

    const std::array<std::pair<const char*, FarbModus>, 3> modes = {{
        {"bw", FarbModus::Schwarzweiss},
        {"16", FarbModus::Farben16},
        {"gradient", FarbModus::Gradient},
    }};
    // The same five parameter sets run in the three modes, with the mode's short name put into the
    // row name. They cover the smallest table of two entries, very deep tables, and a smoothing of
    // 1000 at depth 50, where the gradient ends long before its first run does.
    for (const auto& [name, modus] : modes) {
        QTest::addRow("%s smallest depth", name) << modus << 1 << 0 << 1;
        QTest::addRow("%s start parameters", name) << modus << 100 << 3 << 10;
        QTest::addRow("%s deepest depth", name) << modus << 32766 << 11 << 7;
        QTest::addRow("%s deepest depth of a deep view", name) << modus << 10'000'000 << 4 << 9;
        QTest::addRow("%s smoothing beyond the depth", name) << modus << 50 << 5 << 1000;
    }
}

void TestFarbTabelle::sizeAndBlackFirstEntry() {
    QFETCH(FarbModus, modus);
    QFETCH(int, rechentiefe);
    QFETCH(int, farbOffset);
    QFETCH(int, farbGlaettung);
    const std::vector<std::uint32_t> table =
        MakeFarbTabelle(rechentiefe, modus, farbOffset, farbGlaettung);
    QCOMPARE(table.size(), std::size_t(rechentiefe) + 1);
    QCOMPARE(table[0], kurbo::colour::Black);
    // Every entry is a colour of three channels; nothing may set the top byte.
    for (std::uint32_t colour : table) {
        QVERIFY(colour <= 0xFFFFFFu);
    }
}

void TestFarbTabelle::schwarzweissAlternatesFromWhite() {
    // Offset 7 and smoothing 3 must have no effect in this mode: the colour depends on whether the
    // entry number is odd.
    const std::vector<std::uint32_t> table = MakeFarbTabelle(1001, FarbModus::Schwarzweiss, 7, 3);
    for (std::size_t i = 1; i < table.size(); ++i) {
        QCOMPARE(table[i], i % 2 == 1 ? kurbo::colour::White : kurbo::colour::Black);
    }
}

void TestFarbTabelle::gradientHalvesRoundToEven() {
    // Run 4, one step of six from light cyan (0, 255, 255) towards yellow (255, 255, 0): the
    // red and blue channels land on 42.5 and 212.5.
    const std::vector<std::uint32_t> table = MakeFarbTabelle(30, FarbModus::Gradient, 0, 6);
    // Entry 26 is 25 steps after entry 1, and 25 = 4 * 6 + 1. One sixth of 255 is 42.5, and 255 -
    // 42.5 is 212.5; rounding halves up would give 43 and 213 instead of the even 42 and 212.
    QCOMPARE(rgb(table[26]), rgb(PackColour(42, 255, 212)));
}

void TestFarbTabelle::gradientRunsStartOnBaseColours_data() {
    QTest::addColumn<int>("farbOffset");
    QTest::addColumn<int>("farbGlaettung");

    QTest::newRow("start parameters") << 3 << 10;
    QTest::newRow("no offset, palette smoothing") << 0 << 16;
    QTest::newRow("last offset, odd smoothing") << 11 << 7;
    QTest::newRow("smoothing of two") << 5 << 2;
}

void TestFarbTabelle::gradientRunsStartOnBaseColours() {
    QFETCH(int, farbOffset);
    QFETCH(int, farbGlaettung);
    // Thirty runs go two and a half times round the twelve base colours, so the wrap is tested for
    // each offset. The last entry looked at, 1 + 29 * smoothing, lies within the depth of 30 *
    // smoothing.
    const std::int32_t runs = 30;
    const std::int32_t rechentiefe = runs * farbGlaettung;
    const std::vector<std::uint32_t> table =
        MakeFarbTabelle(rechentiefe, FarbModus::Gradient, farbOffset, farbGlaettung);
    for (std::int32_t r = 0; r < runs; ++r) {
        const auto entry = static_cast<std::size_t>(1 + r * farbGlaettung);
        // A run begins exactly on its base colour, with no blending yet. With offset 11, run 1
        // gives 12 % 12 = 0 and so begins on magenta.
        const std::uint32_t expected =
            Grundfarben()[static_cast<std::size_t>((r + farbOffset) % 12)];
        QCOMPARE(rgb(table[entry]), rgb(expected));
    }
}

void TestFarbTabelle::deepTablesContinueTheFormulas_data() {
    QTest::addColumn<FarbModus>("modus");
    QTest::newRow("black and white") << FarbModus::Schwarzweiss;
    QTest::newRow("sixteen colours") << FarbModus::Farben16;
    QTest::newRow("gradient") << FarbModus::Gradient;
}

// Beyond the viewer's 32766 the deep views' tables go on by the same formulas: they begin with
// the viewer's table, and their far entries are what the formulas give there.
void TestFarbTabelle::deepTablesContinueTheFormulas() {
    QFETCH(FarbModus, modus);
    const std::vector<std::uint32_t> viewer = MakeFarbTabelle(32766, modus, 3, 10);
    const std::vector<std::uint32_t> deep = MakeFarbTabelle(1'000'000, modus, 3, 10);
    // The shorter table must be a prefix of the longer one: a larger depth adds entries but does
    // not change those already there.
    QVERIFY(std::equal(viewer.begin(), viewer.end(), deep.begin()));
    // The first entry past the shorter table, one in the middle, and two at the end including the
    // very last, with odd and even numbers among them.
    for (std::size_t i :
         {std::size_t(32767), std::size_t(500'001), std::size_t(999'998), std::size_t(1'000'000)}) {
        switch (modus) {
        case FarbModus::Schwarzweiss:
            QCOMPARE(deep[i], i % 2 == 1 ? kurbo::colour::White : kurbo::colour::Black);
            break;
        case FarbModus::Farben16: {
            // nearbyint rounds halves to even in the default rounding mode, as the tables do.
            // Entry 32767 gives 3276.7 + 1 + 3 = 3280.7, rounded to 3281, and 3281 % 12 = 5 is
            // yellow.
            const double u = (double(i) / 10.0 + double(i % 3)) + 3.0;
            QCOMPARE(rgb(deep[i]), rgb(Grundfarben()[std::size_t(std::nearbyint(u)) % 12]));
            break;
        }
        case FarbModus::Gradient:
            // Twelve runs of ten bring the gradient round to where it was.
            QCOMPARE(rgb(deep[i]), rgb(deep[i - 120 * ((i - 1) / 120)]));
            break;
        }
    }
}

void TestFarbTabelle::gradientEndsInsideFirstRun() {
    const std::vector<std::uint32_t> whole =
        MakeFarbTabelle(startRechentiefe, FarbModus::Gradient, startFarbOffset, startFarbGlaettung);
    // Depths 1 to 9 stop before the second base colour is reached. The run must be cut off there,
    // not squeezed to fit the depth, so the short table equals the start of the long one.
    for (std::int32_t rechentiefe = 1; rechentiefe < startFarbGlaettung; ++rechentiefe) {
        const std::vector<std::uint32_t> shortTable =
            MakeFarbTabelle(rechentiefe, FarbModus::Gradient, startFarbOffset, startFarbGlaettung);
        QCOMPARE(shortTable.size(), std::size_t(rechentiefe) + 1);
        QVERIFY(std::equal(shortTable.begin(), shortTable.end(), whole.begin()));
    }
    const std::vector<std::uint32_t> five =
        MakeFarbTabelle(5, FarbModus::Gradient, startFarbOffset, startFarbGlaettung);
    QCOMPARE(rgb(five.back()), rgb(PackColour(0, 179, 179)));
}

void TestFarbTabelle::gradientWrapsAfterTwelveRuns() {
    const std::int32_t cycle = 12 * startFarbGlaettung;
    const std::vector<std::uint32_t> table =
        MakeFarbTabelle(3 * cycle + 4, FarbModus::Gradient, startFarbOffset, startFarbGlaettung);
    QCOMPARE(rgb(table[static_cast<std::size_t>(cycle + 1)]), rgb(PackColour(0, 128, 128)));
    // Starts one past the cycle because entry 0 is black and stands outside it; comparing entry
    // 120 with entry 0 would fail.
    for (std::size_t i = static_cast<std::size_t>(cycle) + 1; i < table.size(); ++i) {
        QCOMPARE(table[i], table[i - static_cast<std::size_t>(cycle)]);
    }
}

void TestFarbTabelle::gradientWithoutSmoothingStepsThroughBaseColours() {
    const std::vector<std::uint32_t> table = MakeFarbTabelle(32766, FarbModus::Gradient, 4, 1);
    for (std::size_t i = 1; i < table.size(); ++i) {
        // With smoothing 1 a run is a single entry, so nothing is blended. Entry 1 takes base
        // colour 4, the offset itself, which is why 1 is subtracted from i.
        QCOMPARE(table[i], Grundfarben()[(i - 1 + 4) % 12]);
    }
}

void TestFarbTabelle::farben16WithoutSmoothing() {
    // With FarbGlaettung 1 the index is a whole number, so no rounding is involved.
    const std::vector<std::uint32_t> table = MakeFarbTabelle(32766, FarbModus::Farben16, 2, 1);
    for (std::size_t i = 1; i < table.size(); ++i) {
        // Here the entry number counts in full, unlike in the gradient: entry 1 gives 1 + 1 + 2 =
        // 4.
        QCOMPARE(table[i], Grundfarben()[(i + i % 3 + 2) % 12]);
    }
}

void TestFarbTabelle::offsetActsModuloTwelve_data() {
    QTest::addColumn<FarbModus>("modus");
    QTest::addColumn<int>("farbOffset");
    QTest::addColumn<int>("farbGlaettung");

    QTest::newRow("16 offset 12 is 0") << FarbModus::Farben16 << 12 << 10;
    QTest::newRow("16 offset 15 is 3") << FarbModus::Farben16 << 15 << 4;
    QTest::newRow("16 large offset") << FarbModus::Farben16 << 12 * 1000 + 7 << 3;
    QTest::newRow("gradient offset 12 is 0") << FarbModus::Gradient << 12 << 10;
    QTest::newRow("gradient offset 15 is 3") << FarbModus::Gradient << 15 << 4;
    // This is the largest 32-bit int, and 2147483647 % 12 is 7. Adding a run number to it in 32
    // bits before reducing it would overflow, so the offset must be brought below 12 first.
    QTest::newRow("gradient largest offset") << FarbModus::Gradient << 2147483647 << 3;
}

void TestFarbTabelle::offsetActsModuloTwelve() {
    QFETCH(FarbModus, modus);
    QFETCH(int, farbOffset);
    QFETCH(int, farbGlaettung);
    const std::vector<std::uint32_t> wide = MakeFarbTabelle(500, modus, farbOffset, farbGlaettung);
    const std::vector<std::uint32_t> reduced =
        MakeFarbTabelle(500, modus, farbOffset % 12, farbGlaettung);
    // Shifting by a multiple of 12 also leaves the rounding of halves alone in the sixteen-colour
    // mode, because 12 is even: 4.5 goes to 4 and 16.5 to 16, the same base colour.
    QVERIFY(wide == reduced);
}

QTEST_GUILESS_MAIN(TestFarbTabelle)
#include "tst_farbtabelle.moc"
