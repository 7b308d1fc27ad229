// A deep picture begun before its reference orbit is complete gives every cell as the picture
// over the whole orbit does, whether the early steps settle it or not.
#include "base/deep/DecimalNumber.h"
#include "render/RenderEngine.h"
#include "render/deep/DeepKernel.h"
#include "render/deep/EarlyStart.h"
#include "render/deep/KeepingSink.h"
#include "render/deep/OrbitPrefix.h"
#include "render/deep/Perturbation.h"
#include "render/deep/ReferenceOrbit.h"

#include <QTest>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace kurbo::render::deep;
using kurbo::deep::ParseDecimal;

namespace {

// The centres stay as text with seventy decimals because a double keeps only about seventeen
// digits, far too few to place a view 1e-50 wide.
constexpr const char* kMinibrotRe =
    "-0.1010963638456221610257854664598185312105214900329255528197660777549011";
constexpr const char* kMinibrotIm =
    "0.9562865108091415007710961277028460110445987933792610329406895658608456";

// The three numbers must be valid decimal text, since each parse result is dereferenced without a
// check. Width stays a decimal number too, and the tests derive the orbit's precision from it.
DeepView makeView(const char* re, const char* im, const char* width, std::int32_t w, std::int32_t h,
                  std::int32_t depth) {
    DeepView v;
    v.re = *ParseDecimal(re);
    v.im = *ParseDecimal(im);
    v.width = *ParseDecimal(width);
    v.w = w;
    v.h = h;
    v.depth = depth;
    return v;
}

using kurbo::test::KeepingSink;

} // namespace

// The first test compares the tables of runs built from a prefix and from the whole orbit. The
// second compares the pictures that use them, so a failure in both points to the tables.
class TestEarlyStart : public QObject {
    Q_OBJECT

private slots:
    void runsBelowTheSettledIndexAreTheWholeOrbits_data();
    void runsBelowTheSettledIndexAreTheWholeOrbits();
    void cellsAreTheWholeOrbits_data();
    void cellsAreTheWholeOrbits();
};

// In each row the reference must survive the prefix and run on beyond it, which the test checks
// before it compares anything.
void TestEarlyStart::runsBelowTheSettledIndexAreTheWholeOrbits_data() {
    QTest::addColumn<QString>("re");
    QTest::addColumn<QString>("im");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<int>("depth");
    QTest::newRow("minibrot, its period within the prefix")
        << kMinibrotRe << kMinibrotIm << "1e-50" << 4096 << 100'000;
    QTest::newRow("minibrot, a prefix of odd length")
        << kMinibrotRe << kMinibrotIm << "1e-50" << 1001 << 20'000;
    QTest::newRow("minibrot, a wider view")
        << kMinibrotRe << kMinibrotIm << "1e-20" << 4096 << 40'000;
    // Just right of the cusp at 1/4, an orbit takes about pi / sqrt(c - 1/4) steps to escape: with
    // 1e-7 that is roughly 9,900, after the prefix of 4096 and well before the depth of 40,000.
    QTest::newRow("reference escaping after the prefix") << "0.2500001"
                                                         << "0"
                                                         << "1e-9" << 4096 << 40'000;
    QTest::newRow("minibrot, a prefix shorter than its period")
        << kMinibrotRe << kMinibrotIm << "1e-50" << 150 << 5'000;
    // This orbit settles on a fixed point of magnitude about 0.13, so each further step multiplies
    // a small offset by |2z|, about 0.26, and offsets shrink instead of growing.
    QTest::newRow("cardioid: the runs from the start never lose their radius")
        << "-0.1"
        << "0.1"
        << "1e-20" << 4096 << 40'000;
    QTest::newRow("reference through 0 at every other step") << "-1"
                                                             << "0"
                                                             << "1e-20" << 600 << 5'000;
    QTest::newRow("chaotic reference") << "-1.5436890126920764"
                                       << "0"
                                       << "1e-30" << 4096 << 40'000;
}

// Every run a pass below the settled index may take, in the order it tries them, is the same
// run as over the whole orbit: coefficients, radius and length.
void TestEarlyStart::runsBelowTheSettledIndexAreTheWholeOrbits() {
    QFETCH(QString, re);
    QFETCH(QString, im);
    QFETCH(QString, width);
    QFETCH(int, prefix);
    QFETCH(int, depth);
    const QByteArray reText = re.toLatin1(), imText = im.toLatin1(), widthText = width.toLatin1();
    const DeepView view =
        makeView(reText.constData(), imText.constData(), widthText.constData(), 640, 360, depth);
    // Both orbits are computed at this one precision. It depends on the width and not on the
    // length, so the shorter orbit can match the start of the longer one bit for bit.
    const std::int64_t bits = OrbitPrecision(view.width);
    const ReferenceOrbit first = *ComputeReferenceOrbit(view.re, view.im, prefix, bits);
    const ReferenceOrbit all = *ComputeReferenceOrbit(view.re, view.im, depth, bits);
    // Without a longer second orbit the test would compare a table with its equal and prove
    // nothing.
    QVERIFY(!first.escaped && all.last() > first.last());
    // From the centre of 640 x 360 pixels to a corner is sqrt(320² + 180²), about 367 pixels, so
    // 400 steps cover every pixel with some margin. Both tables must get the same bound for their
    // radii to be comparable.
    const double dcBound = PixelStep(view.width, view.w).toDouble() * 400.0;
    const auto firstRuns = BuildBla<DoubleNumbers>(first.z, first.last(), dcBound);
    const auto allRuns = BuildBla<DoubleNumbers>(all.z, all.last(), dcBound);
    const std::int32_t settled = FirstUnsettledIndex(firstRuns, first.last());
    QVERIFY(settled >= 1);
    // Equality is exact, with no tolerance: a run that differs only in a last bit could already
    // change a cell.
    struct Run {
        BlaEntry<DoubleNumbers> e;
        std::int32_t length;
        bool operator==(const Run& o) const {
            return length == o.length && e.a.re == o.e.a.re && e.a.im == o.e.a.im &&
                   e.b.re == o.e.b.re && e.b.im == o.e.b.im && e.r2 == o.e.r2;
        }
    };
    // Each table is walked from its own top. A run offered by only one of them makes the lists
    // differ in length, so an additional long run of the whole orbit is noticed as well as a
    // changed coefficient.
    const auto tried = [](const BlaTable<DoubleNumbers>& table, std::int32_t m) {
        std::vector<Run> runs;
        ForEachRunTried(table, PassTop(&table), m,
                        [&](const BlaEntry<DoubleNumbers>& e, std::int32_t length) {
                            runs.push_back({e, length});
                        });
        return runs;
    };
    for (std::int32_t m = 1; m < std::min(settled, first.last()); ++m)
        QVERIFY2(tried(firstRuns, m) == tried(allRuns, m), qPrintable(QString::number(m)));
}

// The two minimums keep a row from passing merely because nothing was settled. They are lower
// bounds, and 0 cells means that the row demands none.
void TestEarlyStart::cellsAreTheWholeOrbits_data() {
    QTest::addColumn<QString>("re");
    QTest::addColumn<QString>("im");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("leastSettledBelow"); // what the early steps must settle at least
    QTest::addColumn<int>("leastSettledCells");
    // The grid has 97 x 55 = 5335 cells, so 5000 asks that nearly all of them be settled by the
    // prefix alone.
    QTest::newRow("pixels escaping within the first steps")
        << kMinibrotRe << kMinibrotIm << "1e-20" << 40'000 << 1000 << 5000;
    QTest::newRow("minibrot: pixels round its period, others follow the reference to the depth")
        << kMinibrotRe << kMinibrotIm << "1e-50" << 100'000 << 1000 << 1000;
    QTest::newRow("reference escaping after the first steps") << "0.2500001"
                                                              << "0"
                                                              << "1e-9" << 40'000 << 1000 << 0;
    QTest::newRow("reference through 0 at every other step: a ladder at each")
        << "-1"
        << "0"
        << "1e-20" << 40'000 << 1 << 0;
    QTest::newRow("chaotic reference of the needle") << "-1.5436890126920764"
                                                     << "0"
                                                     << "1e-30" << 40'000 << 1 << 0;
}

// The cells the first steps settle, over those steps alone; then cell by cell, and through the
// engine on many threads, where rows are computed ahead while the whole orbit is not yet there.
void TestEarlyStart::cellsAreTheWholeOrbits() {
    QFETCH(QString, re);
    QFETCH(QString, im);
    QFETCH(QString, width);
    QFETCH(int, depth);
    QFETCH(int, leastSettledBelow);
    QFETCH(int, leastSettledCells);
    const std::int32_t w = 96, h = 54;
    const QByteArray reText = re.toLatin1(), imText = im.toLatin1(), widthText = width.toLatin1();
    const DeepView view =
        makeView(reText.constData(), imText.constData(), widthText.constData(), w, h, depth);
    // The early start must be worthwhile for the view with the same 8 that the early pictures and
    // the engine are given below.
    QVERIFY(EarlyPicture::Pays(view, 8));
    const std::int64_t bits = OrbitPrecision(view.width);
    DeepReference reference(*ComputeReferenceOrbit(view.re, view.im, view.depth, bits));
    // The yardstick for everything that follows: a picture over an orbit computed to the full
    // depth beforehand.
    const DeepPicture whole(reference, view);

    // Columns run from 0 to w inclusive, as rows do to h, so the cells beyond the last column and
    // row are compared too.
    std::vector<std::int32_t> xs(std::size_t(w) + 1);
    std::iota(xs.begin(), xs.end(), 0);
    PerturbationCounters counters;
    DeepReference prefix(
        *ComputeReferenceOrbit(view.re, view.im, EarlyPicture::kPrefixSteps, bits));
    const DeepPicture overPrefix(prefix, view, DeepPicture::OverPrefix{});
    QVERIFY(overPrefix.settledBelow() >= leastSettledBelow);
    int settledCells = 0;
    for (std::int32_t y = 0; y <= h; ++y) {
        std::vector<std::int32_t> expected(xs.size()), got(xs.size());
        QVERIFY(whole.computeCells(y, xs, expected.data(), nullptr, counters));
        QVERIFY(overPrefix.computeCells(y, xs, got.data(), nullptr, counters));
        for (std::size_t x = 0; x < xs.size(); ++x) {
            // A cell holds the depth less its count, so 0 means the count reached the depth. With
            // depth 40,000, a cell of 39,000 has count 1000 and is compared once settledBelow() is
            // at least 1002. Other cells are passed over, as the prefix alone doesn't vouch for
            // them.
            const std::int32_t count = depth - got[x];
            if (count == depth || count < overPrefix.settledBelow() - 1) {
                QCOMPARE(got[x], expected[x]);
                ++settledCells;
            }
        }
    }
    QVERIFY(settledCells >= leastSettledCells);

    // Here no cell is exempt: whatever the first steps leave open must come out as over the whole
    // orbit.
    const EarlyPicture early(view, bits, 8);
    for (std::int32_t y = 0; y <= h; ++y) {
        std::vector<std::int32_t> expected(xs.size()), got(xs.size());
        QVERIFY(whole.computeCells(y, xs, expected.data(), nullptr, counters));
        QVERIFY(early.computeCells(y, xs, got.data(), nullptr, counters));
        QVERIFY2(got == expected, qPrintable(QStringLiteral("row %1").arg(y)));
    }

    // Both runs share the job and the engine, so the kernel is what differs between them.
    const kurbo::render::RenderJob job{kurbo::Ausschnitt{}, w, h, view.depth};
    kurbo::render::RenderEngine engine(8);
    kurbo::render::RowBuffers buffers;
    DeepCellKernel wholeCells(whole);
    KeepingSink wholeRows;
    QVERIFY(engine.run(job, buffers, wholeRows, &wholeCells));
    // A fresh picture is needed, because the one above has already answered every row and would no
    // longer exercise the early phase.
    const EarlyPicture begun(view, bits, 8);
    DeepCellKernel earlyCells(begun);
    KeepingSink earlyRows;
    QVERIFY(engine.run(job, buffers, earlyRows, &earlyCells));
    QVERIFY(earlyRows.rows == wholeRows.rows);
}

QTEST_APPLESS_MAIN(TestEarlyStart)
#include "tst_earlystart.moc"
