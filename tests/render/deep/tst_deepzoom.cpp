#include "render/FastKernel.h"
#include "render/RenderEngine.h"
#include "render/deep/DeepKernel.h"
#include "render/deep/DeepLocations.h"
#include "render/deep/DeepMemory.h"
#include "render/deep/DeepPicture.h"
#include "render/deep/ExactPixel.h"
#include "render/deep/ExtendedVectorPerturbation.h"
#include "render/deep/KeepingSink.h"
#include "render/deep/Perturbation.h"
#include "render/deep/ReferenceOrbit.h"
#include "render/deep/VectorPerturbation.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kurbo::deep;
using namespace kurbo::render::deep;

namespace {

using Location = kurbo::test::DeepLocation;
constexpr const auto& kLocations = kurbo::test::kDeepLocations;
// A real centre in the chaotic part of the needle: its orbit never escapes.
constexpr Location kNeedle{"needle", "-1.5436890126920764", "0", "1e-1000"};

// The texts must be valid decimals, because the optional results are dereferenced unchecked. They
// stay text until here: a double holds about 17 significant digits, too few to place a centre in a
// view 1e-90 wide.
DeepView makeView(const Location& l, std::int32_t w, std::int32_t h, std::int32_t depth) {
    DeepView v;
    v.re = *ParseDecimal(l.re);
    v.im = *ParseDecimal(l.im);
    v.width = *ParseDecimal(l.width);
    v.w = w;
    v.h = h;
    v.depth = depth;
    return v;
}

ReferenceOrbit orbitOf(const DeepView& v) {
    return *ComputeReferenceOrbit(v.re, v.im, v.depth, OrbitPrecision(v.width));
}

// The largest group of wrong pixels that touch each other (also across corners).
int largestGroup(const std::vector<char>& wrong, int w, int h) {
    // Flood fill with an explicit stack. A pixel is marked when it is pushed, not when it is
    // popped, so it is counted once though up to eight neighbours reach it. With no wrong pixel
    // the result is 0.
    std::vector<char> seen(wrong.size(), 0);
    int largest = 0;
    for (int start = 0; start < w * h; ++start) {
        if (!wrong[start] || seen[start])
            continue;
        int size = 0;
        std::vector<int> stack{start};
        seen[start] = 1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            ++size;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Column and row are separated before the bounds check, so a group cannot wrap
                    // round an edge: with w = 64, pixel 63 is (63, 0), and its right neighbour x =
                    // 64 is refused instead of becoming pixel 64, which is (0, 1).
                    const int x = p % w + dx, y = p / w + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        continue;
                    const int q = y * w + x;
                    if (wrong[q] && !seen[q]) {
                        seen[q] = 1;
                        stack.push_back(q);
                    }
                }
        }
        largest = std::max(largest, size);
    }
    return largest;
}

// Runs f(k) for k = 0 .. count - 1 on all cores.
template <class F>
void parallelFor(int count, F f) {
    // Threads draw the next index from a shared counter, so a few slow pixels do not hold up a
    // fixed share. Calls of f overlap in no set order, so f may write only to places that belong
    // to its k.
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back([&] {
            for (int k = next++; k < count; k = next++)
                f(k);
        });
    // The threads hold next, count and f by reference, so they must end before this function
    // returns. Joining also makes their writes visible to the caller.
    for (std::thread& t : threads)
        t.join();
}

} // namespace

class TestDeepZoom : public QObject {
    Q_OBJECT
private slots:
    void decimalTexts_data();
    void decimalTexts();
    void floatExpOrdering_data();
    void floatExpOrdering();
    void floatExpBeyondDoubles();
    void scalingIsTheLibrarys_data();
    void scalingIsTheLibrarys();
    void exactness_data();
    void exactness();
    void chaoticOrbitHoldsItsPrecision();
    void exactCentreGivesTheExactOrbit();
    void orbitPrecisionFollowsTheWidth_data();
    void orbitPrecisionFollowsTheWidth();
    void sharedReferenceGivesEachFramesPicture();
    void referenceLetsItsDoublesGo_data();
    void referenceLetsItsDoublesGo();
    void entriesReferToTheRunTriedFirst_data();
    void entriesReferToTheRunTriedFirst();
    void tablesTakeWhatTheEstimateSays_data();
    void tablesTakeWhatTheEstimateSays();
    void tablesOnThreadsAreTheTablesOfOne_data();
    void tablesOnThreadsAreTheTablesOfOne();
    void engineDrawsTheRowSchemesPicture_data();
    void engineDrawsTheRowSchemesPicture();
    void entriesLoopCountsAsPerturb_data();
    void entriesLoopCountsAsPerturb();
    void vectorLoopCountsAsTheScalarLoop_data();
    void vectorLoopCountsAsTheScalarLoop();
    void cancelledRowGivesUp_data();
    void cancelledRowGivesUp();
};

// The leading power is the power of ten of the first significant digit: 12.34 starts with 1 *
// 10^1, which gives 1, and .5 starts with 5 * 10^-1, which gives -1. In +0012.3400 only 1234
// counts, hence 4 digits.
void TestDeepZoom::decimalTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("digits");
    QTest::addColumn<qint64>("leadingPower");
    QTest::newRow("long mantissa with exponent")
        << "-7.4364293479742161551026034770369e-01" << true << qint64(32) << qint64(-1);
    QTest::newRow("bare exponent") << "1e-90" << true << qint64(1) << qint64(-90);
    QTest::newRow("upper-case exponent beyond a double")
        << "2.5E-1000" << true << qint64(2) << qint64(-1000);
    QTest::newRow("no digit before the point") << ".5" << true << qint64(1) << qint64(-1);
    QTest::newRow("leading and trailing zeros are not significant")
        << "+0012.3400" << true << qint64(4) << qint64(1);
    QTest::newRow("zero") << "0.000" << true << qint64(1) << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0) << qint64(0);
    QTest::newRow("sign alone") << "-" << false << qint64(0) << qint64(0);
    QTest::newRow("point alone") << "." << false << qint64(0) << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0) << qint64(0);
    QTest::newRow("exponent without digits") << "1e" << false << qint64(0) << qint64(0);
    QTest::newRow("trailing letters") << "1.5x" << false << qint64(0) << qint64(0);
    QTest::newRow("blank inside") << "1 5" << false << qint64(0) << qint64(0);
    QTest::newRow("hexadecimal") << "0x10" << false << qint64(0) << qint64(0);
    QTest::newRow("magnitude beyond the limit") << "1e-100001" << false << qint64(0) << qint64(0);
    QTest::newRow("exponent with too many digits")
        << "1e99999999999999999999999" << false << qint64(0) << qint64(0);
}

void TestDeepZoom::decimalTexts() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto number = ParseDecimal(text.toStdString());
    QCOMPARE(number.has_value(), valid);
    if (!valid)
        return;
    // QTEST wants exactly the column's type, hence the cast. Zero has no leading digit, so its
    // power is not compared.
    QTEST(qint64(number->significantDigits), "digits");
    if (!number->zero)
        QTEST(qint64(number->leadingPower), "leadingPower");
}

// Each row has a < b. Pairs in one binade, such as 1.25 and 1.5, differ in the mantissa alone. The
// negative pairs catch a comparison by exponent that forgets the sign: -8 has the larger exponent
// than -0.5 but is the smaller number.
void TestDeepZoom::floatExpOrdering_data() {
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::newRow("positives") << 1.5 << 3.0;
    QTest::newRow("positives in one binade") << 1.25 << 1.5;
    QTest::newRow("negative below positive") << -8.0 << 0.5;
    QTest::newRow("larger negative below smaller negative") << -8.0 << -0.5;
    QTest::newRow("negatives in one binade") << -1.5 << -1.25;
    QTest::newRow("negative below zero") << -1e-300 << 0.0;
    QTest::newRow("zero below positive") << 0.0 << 1e-300;
}

// The radii of the approximation subtract and compare values of either sign: the order must
// be the order of the reals.
void TestDeepZoom::floatExpOrdering() {
    QFETCH(double, a);
    QFETCH(double, b);
    // The shift -5000 scales both values by 2^-5000, far below the smallest double, so a
    // comparison made through doubles would see two zeros. The order and the sign of the
    // difference must survive it.
    for (std::int64_t shift : {std::int64_t(0), std::int64_t(-5000)}) {
        const FloatExp x = FloatExp::make(a, shift), y = FloatExp::make(b, shift);
        QVERIFY(x < y);
        QVERIFY(!(y < x));
        QVERIFY(!(x < x));
        QVERIFY((x - y) < FloatExp{});
    }
}

void TestDeepZoom::floatExpBeyondDoubles() {
    // 3e-200 squared is 9e-400, below any double; the exponent carries it, and back in range
    // the value is the double's.
    const FloatExp x = FloatExp::make(3e-200);
    const FloatExp square = x * x;
    QCOMPARE(square.toDouble(), 0.0);
    // The factor 1e500 is no double either, so it comes in two parts: 9e-400 * 1e300 = 9e-100,
    // then * 1e200 = 9e100. The norm further down is the squared modulus, (9 + 16)e-400.
    QCOMPARE((square * FloatExp::make(1e300) * FloatExp::make(1e200)).toDouble(), 9e100);
    const ComplexExp z = ComplexExp::make(3e-200, -4e-200);
    QCOMPARE((z.norm() * FloatExp::make(1e300) * FloatExp::make(1e200)).toDouble(), 25e100);
    QCOMPARE(sqrt(FloatExp::make(2.0, -3001)).log2(), -1500.0);
}

void TestDeepZoom::scalingIsTheLibrarys_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("exponent");
    QTest::newRow("normal, down") << -0.7364 << -110;
    QTest::newRow("normal, up") << 0.5 << 1023;
    QTest::newRow("overflow") << 3.0 << 1023;
    // This is 0.5 + 3 * 2^-53. Scaled by 2^-1022 it is 2^51 + 1.5 units of the smallest subnormal,
    // 2^-1074: a tie, which goes to the even 2^51 + 2.
    QTest::newRow("into the subnormals, rounded to even")
        << std::bit_cast<double>(std::uint64_t(0x3fe0000000000003)) << -1022;
    // The largest double below 1 becomes 2^52 - 0.5 units. The tie goes to the even 2^52, so the
    // magnitude leaves the subnormals and is the smallest normal number.
    QTest::newRow("into the subnormals, rounded up")
        << -std::bit_cast<double>(std::uint64_t(0x3fefffffffffffff)) << -1022;
    QTest::newRow("below half the smallest subnormal") << 0x1p-60 << -1022;
    QTest::newRow("beyond the power's range") << 0.9 << -1060;
    QTest::newRow("subnormal argument") << 3e-320 << 40;
    QTest::newRow("negative zero") << -0.0 << 5;
    QTest::newRow("infinity") << -HUGE_VAL << -3;
}

// The normalisation of the extended type takes frexp and ldexp from the bits of the double;
// its results must be the library's to the bit, signs of zeros included.
void TestDeepZoom::scalingIsTheLibrarys() {
    QFETCH(double, x);
    QFETCH(int, exponent);
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // Compared as bits, because == takes -0.0 and 0.0 for equal and QCOMPARE on doubles allows a
    // small relative error.
    QCOMPARE(bits(Ldexp(x, exponent)), bits(std::ldexp(x, exponent)));
    const double scaled = std::ldexp(x, exponent);
    int mine = 0, library = 0;
    const double fraction = Frexp(scaled, &mine);
    QCOMPARE(bits(fraction), bits(std::frexp(scaled, &library)));
    // For an infinity the library leaves the exponent unspecified, so only the fraction is
    // compared.
    if (std::isfinite(scaled))
        QCOMPARE(mine, library);
}

void TestDeepZoom::exactness_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("path");
    const int paths[] = {int(NumberPath::Double), int(NumberPath::Double), int(NumberPath::Double),
                         int(NumberPath::Extended), int(NumberPath::Extended)};
    for (int k = 0; k < int(std::size(kLocations)); ++k)
        QTest::newRow(kLocations[k].name) << k << 4000 << paths[k];
    // The orbit never escapes, and its roundings grow until it has nothing in common with the
    // exact orbit of its centre; the pixels escape after a few thousand steps.
    QTest::newRow("chaotic orbit of the needle") << -1 << 20000 << int(NumberPath::Extended);
}

// Every pixel of a small picture against MPFR iterating the pixel on its own: at least 99.9 %
// equal counts, and no four wrong pixels together.
void TestDeepZoom::exactness() {
    QFETCH(int, location);
    QFETCH(int, depth);
    QFETCH(int, path);
    const int w = 64, h = 48;
    const Location& where = location >= 0 ? kLocations[location] : kNeedle;
    const DeepView view = makeView(where, w, h, depth);
    DeepReference reference(orbitOf(view));
    const DeepPicture picture(reference, view);
    QCOMPARE(int(picture.path()), path);

    const std::int64_t precision = reference.orbit().precisionBits + 128;
    std::vector<std::int32_t> fast(w * h), exact(w * h);
    std::vector<PerturbationCounters> counters(w * h);
    parallelFor(w * h, [&](int p) {
        fast[p] = picture.iterate(p % w, p / w, counters[p]);
        exact[p] = IterateExact(view, p % w, p / w, precision);
    });
    std::vector<char> wrong(w * h);
    int wrongCount = 0;
    for (int p = 0; p < w * h; ++p) {
        wrong[p] = fast[p] != exact[p];
        wrongCount += wrong[p];
    }
    PerturbationCounters sum;
    for (const auto& c : counters)
        sum += c;
    const auto [low, high] = std::minmax_element(exact.begin(), exact.end());
    qInfo("%s: %.2f %% exact (%d of %d wrong, largest group %d), counts %d..%d, orbit %d long "
          "at %lld bits, %.1f %% of iterations skipped",
          where.name, 100.0 * (w * h - wrongCount) / (w * h), wrongCount, w * h,
          largestGroup(wrong, w, h), *low, *high, reference.last(),
          static_cast<long long>(reference.orbit().precisionBits),
          100.0 * double(sum.skipped) / double(sum.skipped + sum.steps));
    // The picture must show structure: a range of counts, not one flat band.
    QVERIFY(*high - *low >= 10);
    QVERIFY(wrongCount * 1000 <= w * h);
    QVERIFY(largestGroup(wrong, w, h) < 4);
}

// The chaotic orbit of the needle against the same orbit at four times the precision: each
// stored value within what the roundings of the chosen precision can have added up to by then
// (a bound grown step by step with the orbit's own derivative), for as long as that bound says
// anything; and the orbit is as long as the depth, as the exact one is.
void TestDeepZoom::chaoticOrbitHoldsItsPrecision() {
    const DeepView view = makeView(kNeedle, 1, 1, 100'000);
    const std::int64_t precision = OrbitPrecision(view.width);
    QCOMPARE(precision % 64, 0);
    QVERIFY(precision > 3322 && precision <= 3500);
    const ReferenceOrbit orbit = *ComputeReferenceOrbit(view.re, view.im, view.depth, precision);
    const ReferenceOrbit fine = *ComputeReferenceOrbit(view.re, view.im, view.depth, 4 * precision);
    QCOMPARE(orbit.last(), view.depth);
    QCOMPARE(fine.last(), view.depth);
    QVERIFY(!orbit.escaped);
    // Each step rounds its three results by at most 2^-precision relative to sizes below 4.
    const FloatExp rounding = FloatExp::make(8.0, -precision);
    FloatExp bound;
    std::int32_t checked = 0;
    for (std::int32_t n = 1; n <= view.depth; ++n) {
        const ComplexDouble z = fine.z[std::size_t(n)];
        const ComplexDouble before = fine.z[std::size_t(n - 1)];
        bound = FloatExp::make(2.0 * std::hypot(before.re, before.im)) * bound + bound * bound +
                rounding;
        if (FloatExp::make(1e-6) < bound)
            break;
        // Both stored values are nearest doubles of values that far apart.
        const double allowed =
            bound.toDouble() + 0x1p-52 * std::max(std::abs(z.re), std::abs(z.im));
        const ComplexDouble stored = orbit.z[std::size_t(n)];
        if (std::abs(stored.re - z.re) > allowed || stored.im != 0.0)
            QFAIL(qPrintable(QString("step %1: %2 against %3").arg(n).arg(stored.re).arg(z.re)));
        checked = n;
    }
    qInfo("checked the first %d steps", checked);
    // The bound grows by the orbit's derivative, about 2^1.5 a step here: several thousand
    // steps before it says nothing.
    QVERIFY(checked > 1500);
    // And after that the two orbits part, as a chaotic orbit does.
    bool parted = false;
    for (std::size_t n = 0; n < orbit.z.size() && !parted; ++n)
        parted = std::abs(orbit.z[n].re - fine.z[n].re) > 0.1;
    QVERIFY(parted);
}

void TestDeepZoom::exactCentreGivesTheExactOrbit() {
    // c = i is exact in binary and its orbit 0, i, -1 + i, -i, -1 + i, ... is exact at any
    // precision.
    const auto re = *ParseDecimal("0"), im = *ParseDecimal("1");
    const ReferenceOrbit orbit = *ComputeReferenceOrbit(re, im, 1000, 128);
    QCOMPARE(orbit.last(), 1000);
    QCOMPARE(orbit.z[3].re, 0.0);
    QCOMPARE(orbit.z[3].im, -1.0);
    QCOMPARE(orbit.z[1000].re, -1.0);
    QCOMPARE(orbit.z[1000].im, 1.0);
}

// The precision of the orbit follows the width in bands of 64 bits, never the centre's digits
// or the picture's size, so that a picture and the frame of a sequence at the same width meet
// the same orbit.
void TestDeepZoom::orbitPrecisionFollowsTheWidth_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<qint64>("bits");
    QTest::newRow("shallow: the least") << "0.5" << qint64(128);
    QTest::newRow("1e-12 still the least") << "1e-12" << qint64(128);
    QTest::newRow("1e-50") << "1e-50" << qint64(256);
    QTest::newRow("9.9e-50 in the band of 1e-50") << "9.9e-50" << qint64(256);
    QTest::newRow("1e-51 in the band of 1e-50") << "1e-51" << qint64(256);
    QTest::newRow("1e-300") << "1e-300" << qint64(1088);
    QTest::newRow("1e-1000") << "1e-1000" << qint64(3456);
}

void TestDeepZoom::orbitPrecisionFollowsTheWidth() {
    QFETCH(QString, width);
    QFETCH(qint64, bits);
    QCOMPARE(OrbitPrecision(*ParseDecimal(width.toStdString())), bits);
}

// The frames of a zoom sequence share one reference for each band of widths, whose tables serve
// several frames; each frame must still be the picture of its own reference, cell for cell, in
// both number types.
void TestDeepZoom::sharedReferenceGivesEachFramesPicture() {
    // Near c = i, with few digits, so that the width alone decides the precision.
    const Location l{"short centre near i", "1.73e-26", "0.99999999999999999999999939", "1e-300"};
    // Two bands of two widths each.
    const char* widths[] = {"1e-20", "1.5e-20", "3e-300", "1e-300"};
    const DeepView first = makeView(l, 40, 30, 3000);
    std::unique_ptr<DeepReference> shared;
    for (const char* width : widths) {
        DeepView view = first;
        view.width = *ParseDecimal(width);
        if (!shared || shared->orbit().precisionBits != OrbitPrecision(view.width))
            shared = std::make_unique<DeepReference>(orbitOf(view));
        DeepReference own(orbitOf(view));
        const DeepPicture inSequence(*shared, view);
        const DeepPicture alone(own, view);
        QCOMPARE(inSequence.path(), alone.path());
        PerturbationCounters counters;
        for (int y = 0; y <= view.h; ++y)
            for (int x = 0; x <= view.w; ++x)
                if (inSequence.iterate(x, y, counters) != alone.iterate(x, y, counters))
                    QFAIL(qPrintable(QString("%1: cell %2, %3 differs").arg(width).arg(x).arg(y)));
    }
}

void TestDeepZoom::referenceLetsItsDoublesGo_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<QStringList>("widths");
    QTest::newRow("double type first")
        << 1 << QStringList{kLocations[1].width, "1e-20", "1e-295", "3e-20", "3e-296"};
    // The doubles then come from the extended values.
    QTest::newRow("extended type first")
        << 1 << QStringList{"1e-295", "1e-20", "3e-296", kLocations[1].width};
    // Beside c = i, where many of the orbit's parts lie below the double's range.
    QTest::newRow("extended type first, values below the double's range")
        << 4 << QStringList{kLocations[4].width, "1e-20", "1e-300"};
}

// The first table takes the orbit into its entries and the orbit lets its own doubles go;
// every later picture of the reference, of another bound or of the other type, must still be
// the picture a fresh reference gives.
void TestDeepZoom::referenceLetsItsDoublesGo() {
    QFETCH(int, location);
    QFETCH(QStringList, widths);
    const DeepView first = makeView(kLocations[location], 48, 27, 5000);
    const ReferenceOrbit orbit = orbitOf(first);
    DeepReference shared{ReferenceOrbit(orbit)};
    std::vector<std::unique_ptr<DeepPicture>> kept;
    bool both[2] = {false, false};
    for (const QString& width : widths) {
        DeepView view = first;
        view.width = *ParseDecimal(width.toStdString());
        kept.push_back(std::make_unique<DeepPicture>(shared, view));
        both[int(kept.back()->path())] = true;
        QVERIFY(shared.orbit().z.empty());
        QCOMPARE(shared.last(), orbit.last());
        DeepReference own{ReferenceOrbit(orbit)};
        const DeepPicture alone(own, view);
        QCOMPARE(kept.back()->path(), alone.path());
        PerturbationCounters counters;
        for (int y = 0; y <= view.h; ++y)
            for (int x = 0; x <= view.w; ++x)
                if (kept.back()->iterate(x, y, counters) != alone.iterate(x, y, counters))
                    QFAIL(qPrintable(QString("%1: cell %2, %3 differs").arg(width).arg(x).arg(y)));
    }
    QVERIFY(both[0] && both[1]);
}

void TestDeepZoom::entriesReferToTheRunTriedFirst_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<QString>("width");
    QTest::newRow("minibrot: ladders at every period") << 1 << QString();
    QTest::newRow("misiurewicz point") << 0 << QString();
    QTest::newRow("extended type: a view 1e-300 wide") << 3 << QString();
    QTest::newRow("extended type: the minibrot at 1e-295") << 1 << QString("1e-295");
}

// The vector loops decide from their entries alone: each must refer to the very run Perturb
// tries first there, with its length, and the double type's rounded radius must lie below that
// run's r2 (or the run holds a dz that Perturb would not take) and within two units of 2^32
// of it (the scalar loop's share); the largest radius must not lie below any run's.
void TestDeepZoom::entriesReferToTheRunTriedFirst() {
    QFETCH(int, location);
    QFETCH(QString, width);
    DeepView view = makeView(kLocations[location], 640, 360, 6000);
    if (!width.isEmpty())
        view.width = *ParseDecimal(width.toStdString());
    const ReferenceOrbit orbit = orbitOf(view);
    const FloatExp bound = PixelStep(view.width, view.w) * FloatExp::make(400.0);
    const bool extended = std::abs(PixelStep(view.width, view.w).toDouble()) < kDoubleStepLimit;
    QCOMPARE(extended, location >= 3 || !width.isEmpty());
    std::int64_t ladders = 0, runs = 0;
    const auto check = [&](const auto& bla, std::int32_t m, auto a, auto b, auto r2,
                           std::int64_t length, auto anyR2, auto below, auto within) {
        std::int64_t tried = 0;
        bool fits = true;
        ForEachRunTried(bla, bla.top.data(), m, [&](const auto& e, std::int32_t l) {
            if (tried++ == 0) {
                QCOMPARE(std::int64_t(l), length);
                QVERIFY(std::memcmp(&e.a, &a, sizeof a) == 0);
                QVERIFY(std::memcmp(&e.b, &b, sizeof b) == 0);
                QVERIFY(below(r2, e.r2) && within(r2, e.r2));
            }
            fits = fits && !(anyR2 < e.r2);
        });
        QVERIFY(fits);
        QCOMPARE(tried > 0, length > 0);
        runs += tried > 0 ? 1 : 0;
        ladders += (bla.top[std::size_t(m - 1)] & BlaTable<DoubleNumbers>::kLadderHere) ? 1 : 0;
    };
    if (!extended) {
        std::vector<PassEntry> entries = PassTableOf(orbit.z, orbit.last());
        const auto bla = BuildBla<DoubleNumbers>(OrbitOf(entries), orbit.last(), bound.toDouble());
        FillPassTable(entries, orbit.last(), &bla);
        for (std::int32_t m = 1; m < orbit.last(); ++m) {
            const PassEntry& e = entries[std::size_t(m)];
            const std::int64_t length = std::int64_t(e.anyR2AndLength & 0xffffff);
            const RunCoefficients<DoubleNumbers> run =
                length > 0 ? PassRun(bla, e.r2AndRun) : RunCoefficients<DoubleNumbers>{};
            const double anyR2 = std::bit_cast<double>(e.anyR2AndLength);
            check(
                bla, m, run.a, run.b, std::bit_cast<double>(e.r2AndRun), length, anyR2,
                [](double stored, double r2) { return stored < r2; },
                [](double stored, double r2) {
                    return std::bit_cast<std::uint64_t>(r2) <
                           std::bit_cast<std::uint64_t>(stored) + (std::uint64_t(2) << 32);
                });
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QString("entry %1").arg(m)));
        }
    } else {
        std::vector<ExtendedPassEntry> entries =
            ExtendedPassTableOf(orbit.z, orbit.tiny, orbit.last());
        const auto bla = BuildBla<ExtendedNumbers>(OrbitOf(entries), orbit.last(), bound);
        FillExtendedPassTable(entries, orbit.last(), &bla);
        for (std::int32_t m = 1; m < orbit.last(); ++m) {
            const ExtendedPassEntry& e = entries[std::size_t(m)];
            const std::int64_t length = std::int64_t(e.lengthAndRun & kExtendedLengthBits);
            const RunCoefficients<ExtendedNumbers> run =
                length > 0 ? RunAt(bla, e.lengthAndRun >> 32) : RunCoefficients<ExtendedNumbers>{};
            const auto same = [](FloatExp stored, FloatExp r2) {
                return stored.m == r2.m && (stored.e == r2.e || r2.m == 0.0);
            };
            check(bla, m, run.a, run.b, e.r2, length, e.anyR2, same, same);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QString("entry %1").arg(m)));
        }
    }
    // About every second index has a run (the odd ones have none), and index 1 a ladder.
    QVERIFY(runs * 3 > orbit.last());
    QVERIFY(ladders > 0);
}

void TestDeepZoom::tablesTakeWhatTheEstimateSays_data() {
    QTest::addColumn<bool>("extended");
    QTest::newRow("double type") << false;
    QTest::newRow("extended type") << true;
}

// What the tables of a long orbit allocate, counted from their arrays, against what the
// refusal before a job reckons with: within a tenth either way (the ladders, a few thousand
// runs in a minibrot, are not reckoned with; a refusal of a job that would fit is as wrong as
// one that swaps).
void TestDeepZoom::tablesTakeWhatTheEstimateSays() {
    QFETCH(bool, extended);
    DeepView view = makeView(kLocations[1], 1920, 1080, 100'000);
    if (extended)
        view.width = *ParseDecimal("1e-300");
    const ReferenceOrbit orbit = orbitOf(view);
    QCOMPARE(orbit.last(), view.depth);
    const FloatExp bound = PixelStep(view.width, view.w) * FloatExp::make(1200.0);
    const auto bytes = [](const auto& v) { return std::uint64_t(v.capacity() * sizeof(v[0])); };
    const auto tableBytes = [&](const auto& t) {
        return bytes(t.runs.coefficients) + bytes(t.runs.r2) + bytes(t.levelStart) + bytes(t.top) +
               bytes(t.ladderBits) + bytes(t.laddersBefore) + bytes(t.ladderBegin) +
               bytes(t.ladder.coefficients) + bytes(t.ladder.r2) + bytes(t.ladderLength);
    };
    std::uint64_t allocated = 0;
    if (!extended) {
        std::vector<PassEntry> entries = PassTableOf(orbit.z, orbit.last());
        const auto bla = BuildBla<DoubleNumbers>(OrbitOf(entries), orbit.last(), bound.toDouble());
        FillPassTable(entries, orbit.last(), &bla);
        allocated = bytes(entries) + tableBytes(bla);
    } else {
        std::vector<ExtendedPassEntry> entries =
            ExtendedPassTableOf(orbit.z, orbit.tiny, orbit.last());
        const auto bla = BuildBla<ExtendedNumbers>(OrbitOf(entries), orbit.last(), bound);
        FillExtendedPassTable(entries, orbit.last(), &bla);
        allocated = bytes(entries) + tableBytes(bla);
    }
    const std::uint64_t estimate = DeepJobBytes(view, 1);
    QVERIFY2(allocated * 10 <= estimate * 11 && allocated * 10 >= estimate * 9,
             qPrintable(QString("%1 bytes allocated, %2 estimated").arg(allocated).arg(estimate)));
}

namespace {

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <class N>
bool sameRuns(const RunArray<N>& a, const RunArray<N>& b) {
    return sameBytes(a.coefficients, b.coefficients) && sameBytes(a.r2, b.r2);
}

template <class N>
bool sameTables(const BlaTable<N>& a, const BlaTable<N>& b) {
    return sameRuns(a.runs, b.runs) && sameBytes(a.levelStart, b.levelStart) &&
           sameBytes(a.top, b.top) && sameBytes(a.ladderBits, b.ladderBits) &&
           sameBytes(a.laddersBefore, b.laddersBefore) && sameBytes(a.ladderBegin, b.ladderBegin) &&
           sameRuns(a.ladder, b.ladder) && sameBytes(a.ladderLength, b.ladderLength);
}

} // namespace

void TestDeepZoom::tablesOnThreadsAreTheTablesOfOne_data() {
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("depth");
    // The minibrot's orbit, long enough to be cut into parts, once not a whole number of parts
    // long.
    QTest::newRow("double type") << false << 100'000;
    QTest::newRow("extended type") << true << 70'001;
}

// Long orbits build their tables in parts on several threads; the tables must be those built
// on one, byte for byte, whatever the number of threads.
void TestDeepZoom::tablesOnThreadsAreTheTablesOfOne() {
    QFETCH(bool, extended);
    QFETCH(int, depth);
    DeepView view = makeView(kLocations[1], 1920, 1080, depth);
    if (extended)
        view.width = *ParseDecimal("1e-300");
    const ReferenceOrbit orbit = orbitOf(view);
    QCOMPARE(orbit.last(), depth);
    const FloatExp bound = PixelStep(view.width, view.w) * FloatExp::make(1200.0);
    if (!extended) {
        const auto one = BuildBla<DoubleNumbers>(orbit.z, orbit.last(), bound.toDouble(), 1);
        QVERIFY(one.levelCount() >= 16);
        for (unsigned threads : {2u, 7u}) {
            const auto many =
                BuildBla<DoubleNumbers>(orbit.z, orbit.last(), bound.toDouble(), threads);
            QVERIFY(sameTables(one, many));
            std::vector<PassEntry> oneEntries = PassTableOf(orbit.z, orbit.last(), 1);
            std::vector<PassEntry> manyEntries = PassTableOf(orbit.z, orbit.last(), threads);
            FillPassTable(oneEntries, orbit.last(), &one, 1);
            FillPassTable(manyEntries, orbit.last(), &many, threads);
            QVERIFY(sameBytes(oneEntries, manyEntries));
        }
        return;
    }
    std::vector<ExtendedPassEntry> oneEntries =
        ExtendedPassTableOf(orbit.z, orbit.tiny, orbit.last(), 1);
    std::vector<ExtendedPassEntry> manyEntries =
        ExtendedPassTableOf(orbit.z, orbit.tiny, orbit.last(), 7);
    QVERIFY(sameBytes(oneEntries, manyEntries));
    const auto one = BuildBla<ExtendedNumbers>(OrbitOf(oneEntries), orbit.last(), bound, 1);
    const auto many = BuildBla<ExtendedNumbers>(OrbitOf(manyEntries), orbit.last(), bound, 7);
    QVERIFY(sameTables(one, many));
    FillExtendedPassTable(oneEntries, orbit.last(), &one, 1);
    FillExtendedPassTable(manyEntries, orbit.last(), &many, 7);
    QVERIFY(sameBytes(oneEntries, manyEntries));
}

using kurbo::test::KeepingSink;

void TestDeepZoom::engineDrawsTheRowSchemesPicture_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("double type, odd width, even height") << 1 << 301 << 120;
    QTest::newRow("extended type, even width, odd height") << 3 << 200 << 75;
}

// The cells of the pool, on many threads at once, are the cells of the row scheme on one.
void TestDeepZoom::engineDrawsTheRowSchemesPicture() {
    QFETCH(int, location);
    QFETCH(int, w);
    QFETCH(int, h);
    const DeepView view = makeView(kLocations[location], w, h, 2000);
    DeepReference reference(orbitOf(view));
    const DeepPicture picture(reference, view);
    const kurbo::render::RenderJob job{kurbo::Ausschnitt{}, w, h, view.depth};
    DeepCellKernel sequentialCells(picture);
    KeepingSink sequential;
    kurbo::render::RowBuffers buffers;
    QVERIFY(kurbo::render::RunRowScheme(job, buffers, sequential, sequentialCells));
    kurbo::render::RenderEngine engine(8);
    DeepCellKernel poolCells(picture);
    KeepingSink pool;
    QVERIFY(engine.run(job, buffers, pool, &poolCells));
    // The pool may compute a cell twice (a chunk's right neighbour), so only the rows must
    // agree, not the work counted.
    QVERIFY(pool.rows == sequential.rows);
}

void TestDeepZoom::entriesLoopCountsAsPerturb_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("extended");
    QTest::newRow("minibrot: rebases and ladders, most pixels to the depth") << 1 << 6000 << false;
    QTest::newRow("minibrot: depth ending within runs") << 1 << 777 << false;
    QTest::newRow("minibrot: depth of one") << 1 << 1 << false;
    QTest::newRow("misiurewicz point: pixels escaping at many counts") << 0 << 4000 << false;
    QTest::newRow("a view 1e-90 wide") << 2 << 3000 << false;
    QTest::newRow("extended type: a view 1e-300 wide") << 3 << 4000 << true;
    QTest::newRow("extended type: a view 1e-1000 wide") << 4 << 4000 << true;
    QTest::newRow("extended type: depth ending within runs") << 3 << 555 << true;
    QTest::newRow("extended type: depth of one") << 4 << 1 << true;
    QTest::newRow("extended type: the minibrot, its runs and rebases") << 1 << 6000 << true;
}

// The scalar loop that decides from the entries where it can against Perturb on the runs alone,
// over pixels from the middle to beyond the corners of a view (where the bound of the table
// no longer holds and the runs' radii decide less): equal counts and equal work counted.
void TestDeepZoom::entriesLoopCountsAsPerturb() {
    QFETCH(int, location);
    QFETCH(int, depth);
    QFETCH(bool, extended);
    const DeepView view = makeView(kLocations[location], 160, 90, depth);
    const ReferenceOrbit orbit = orbitOf(view);
    const FloatExp step = PixelStep(view.width, view.w);
    PerturbationCounters plain, fromEntries;
    const auto compare = [&]<class N>(const auto& entries, const BlaTable<N>& bla, auto dcOf) {
        for (int y = -60; y <= 60; y += 3)
            for (int x = -100; x <= 100; x += 3) {
                const auto dc = dcOf(x, y);
                const std::int32_t expected =
                    Perturb<N>(OrbitOf(entries), orbit.last(), &bla, dc, depth, plain);
                const std::int32_t count =
                    PerturbOverEntries(entries, orbit.last(), &bla, dc, depth, fromEntries);
                if (count != expected)
                    QFAIL(qPrintable(QString("pixel %1, %2: %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(count)
                                         .arg(expected)));
            }
    };
    if (!extended) {
        std::vector<PassEntry> entries = PassTableOf(orbit.z, orbit.last());
        const auto bla =
            BuildBla<DoubleNumbers>(OrbitOf(entries), orbit.last(), step.toDouble() * 100.0);
        FillPassTable(entries, orbit.last(), &bla);
        compare(entries, bla, [&](int x, int y) {
            return ComplexDouble{step.toDouble() * double(x), step.toDouble() * double(y)};
        });
    } else {
        std::vector<ExtendedPassEntry> entries =
            ExtendedPassTableOf(orbit.z, orbit.tiny, orbit.last());
        const auto bla =
            BuildBla<ExtendedNumbers>(OrbitOf(entries), orbit.last(), step * FloatExp::make(100.0));
        FillExtendedPassTable(entries, orbit.last(), &bla);
        compare(entries, bla, [&](int x, int y) {
            return ComplexExp::fromParts(step * FloatExp::make(double(x)),
                                         step * FloatExp::make(double(y)));
        });
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fromEntries.steps, plain.steps);
    QCOMPARE(fromEntries.blaSteps, plain.blaSteps);
    QCOMPARE(fromEntries.skipped, plain.skipped);
    QCOMPARE(fromEntries.rebases, plain.rebases);
    QVERIFY(depth == 1 || plain.blaSteps > 0);
}

void TestDeepZoom::vectorLoopCountsAsTheScalarLoop_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("width"); // empty for the location's
    QTest::addColumn<int>("path");
    const int plain = int(NumberPath::Double), extended = int(NumberPath::Extended);
    QTest::newRow("minibrot: rebases and ladders, most pixels to the depth")
        << 1 << 4000 << true << QString() << plain;
    QTest::newRow("depth ending within runs") << 1 << 777 << true << QString() << plain;
    QTest::newRow("depth of one") << 1 << 1 << true << QString() << plain;
    QTest::newRow("minibrot: lanes in step round it until the depth ends within a round")
        << 1 << 19'998 << true << QString() << plain;
    QTest::newRow("misiurewicz point: pixels escaping at many counts")
        << 0 << 4000 << true << QString() << plain;
    QTest::newRow("a view 1e-90 wide") << 2 << 3000 << true << QString() << plain;
    QTest::newRow("without runs") << 1 << 1500 << false << QString() << plain;
    QTest::newRow("extended type: a view 1e-300 wide")
        << 3 << 4000 << true << QString() << extended;
    QTest::newRow("extended type: a view 1e-1000 wide")
        << 4 << 4000 << true << QString() << extended;
    QTest::newRow("extended type: depth ending within runs")
        << 3 << 555 << true << QString() << extended;
    QTest::newRow("extended type: depth of one") << 4 << 1 << true << QString() << extended;
    QTest::newRow("extended type: without runs") << 3 << 1500 << false << QString() << extended;
    QTest::newRow("extended type: the minibrot at 1e-295, steps just below the double's")
        << 1 << 4000 << true << QString("1e-295") << extended;
}

// The rows through the vector loop, on every instruction set, against the scalar loop pixel by
// pixel: equal counts and equal work counted, whichever lane or batch a pixel ran in. Rows are
// taken whole, at every third cell and one cell at a time.
void TestDeepZoom::vectorLoopCountsAsTheScalarLoop() {
    QFETCH(int, location);
    QFETCH(int, depth);
    QFETCH(bool, runs);
    QFETCH(QString, width);
    QFETCH(int, path);
    const int w = 97, h = 13;
    DeepView view = makeView(kLocations[location], w, h, depth);
    if (!width.isEmpty())
        view.width = *ParseDecimal(width.toStdString());
    DeepReference reference(orbitOf(view));
    const DeepPicture picture(reference, view, runs ? BlaUse::On : BlaUse::Off);
    QCOMPARE(int(picture.path()), path);
    std::vector<std::int32_t> scalar((w + 1) * (h + 1));
    PerturbationCounters scalarWork;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            scalar[y * (w + 1) + x] = depth - picture.iterate(x, y, scalarWork);
    const std::vector<std::string> targets = kurbo::render::FastKernelTargets();
    QVERIFY(targets.size() >= 2);
    // Back to the automatic choice however the test ends.
    struct Restore {
        ~Restore() { kurbo::render::ForceFastKernelTarget(""); }
    } restore;
    for (const std::string& target : targets) {
        QVERIFY(kurbo::render::ForceFastKernelTarget(target));
        for (int every : {1, 3, w + 1}) {
            PerturbationCounters work;
            std::vector<std::int32_t> counts(scalar.size(), -1);
            for (int y = 0; y <= h; ++y)
                for (int first = 0; first < every; ++first) {
                    std::vector<std::int32_t> xs;
                    for (int x = first; x <= w; x += every)
                        xs.push_back(x);
                    std::vector<std::int32_t> out(xs.size());
                    QVERIFY(picture.computeCells(y, xs, out.data(), nullptr, work));
                    for (std::size_t k = 0; k < xs.size(); ++k)
                        counts[y * (w + 1) + xs[k]] = out[k];
                }
            for (std::size_t p = 0; p < scalar.size(); ++p)
                if (counts[p] != scalar[p])
                    QFAIL(qPrintable(QString("%1, cells %2 apart: cell %3, %4 is %5, not %6")
                                         .arg(QString::fromStdString(target))
                                         .arg(every)
                                         .arg(p % (w + 1))
                                         .arg(p / (w + 1))
                                         .arg(counts[p])
                                         .arg(scalar[p])));
            QCOMPARE(work.steps, scalarWork.steps);
            QCOMPARE(work.blaSteps, scalarWork.blaSteps);
            QCOMPARE(work.skipped, scalarWork.skipped);
            QCOMPARE(work.rebases, scalarWork.rebases);
        }
    }
}

void TestDeepZoom::cancelledRowGivesUp_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("path");
    QTest::newRow("double type") << 1 << int(NumberPath::Double);
    QTest::newRow("extended type") << 3 << int(NumberPath::Extended);
}

// A row whose pixels all run deep must stop when asked to, not only between rows.
void TestDeepZoom::cancelledRowGivesUp() {
    QFETCH(int, location);
    QFETCH(int, path);
    const DeepView view = makeView(kLocations[location], 64, 48, 100'000);
    DeepReference reference(orbitOf(view));
    const DeepPicture picture(reference, view);
    QCOMPARE(int(picture.path()), path);
    std::vector<std::int32_t> xs(64);
    for (int x = 0; x < 64; ++x)
        xs[x] = x;
    std::vector<std::int32_t> out(xs.size());
    // The flag is set before the call, so the outcome does not hang on timing: computeCells has to
    // notice it within this one row and return false. The contents of out are not looked at
    // afterwards.
    const std::atomic<bool> cancel{true};
    PerturbationCounters counters;
    QVERIFY(!picture.computeCells(24, xs, out.data(), &cancel, counters));
}

QTEST_GUILESS_MAIN(TestDeepZoom)
#include "tst_deepzoom.moc"
