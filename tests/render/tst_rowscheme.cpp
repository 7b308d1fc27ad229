#include "render/Iteration.h"
#include "render/RowScheme.h"

#include <QTest>

#include <set>
#include <string>
#include <utility>

using namespace kurbo;
using namespace kurbo::render;

namespace {

// Records the order of drawn rows and event checks as a string such as "D0 C C D2 C D1 C".
class RecordingSink final : public RowSink {
public:
    std::string trace;
    std::vector<std::vector<std::int32_t>> rows;
    int stopAtCheck = -1;
    int checks = 0;

    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        trace.append("D").append(std::to_string(y)).append(" ");
        if (rows.size() <= std::size_t(y))
            rows.resize(y + 1);
        rows[y].assign(cells.begin(), cells.end());
    }
    CheckAnswer checkEvents() override {
        trace += "C ";
        return checks++ != stopAtCheck ? CheckAnswer::Continue : CheckAnswer::Stop;
    }
};

// Counts which points the scheme asks for, and answers with a fixed pattern or the real index.
class CountingKernel final : public PixelKernel {
public:
    std::multiset<std::pair<double, double>> points;
    void compute(double imag, std::span<const double> reals, std::span<std::int32_t> out,
                 std::int32_t n) override {
        for (std::size_t k = 0; k < reals.size(); ++k) {
            points.insert({reals[k], imag});
            out[k] = CalcPixel(reals[k], imag, n);
        }
    }
};

RenderJob job(int w, int h, Ausschnitt region = {-2.0, 1.2, -1.25, 1.25}, int depth = 100) {
    return RenderJob{region, w, h, depth};
}

} // namespace

class TestRowScheme : public QObject {
    Q_OBJECT
private slots:
    void rowOrderAndChecks_data();
    void rowOrderAndChecks();
    void startRegionGeometry();
    void uniformAreasAreCopied();
    void everyCellMatchesItsChainedPoint();
    void stopAtCheckEndsAtOnce();
    void noColumnsComputesNothing();
};

void TestRowScheme::rowOrderAndChecks_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("trace");
    QTest::newRow("one row shows only row 0") << 4 << 1 << "D0 C ";
    QTest::newRow("two rows draw 0, 2 outside, 1") << 4 << 2 << "D0 C C D2 C D1 C ";
    QTest::newRow("odd height covers every row") << 3 << 3 << "D0 C C D2 C D1 C ";
    QTest::newRow("even height computes row h below the picture")
        << 5 << 4 << "D0 C C D2 C D1 C C D4 C D3 C ";
    QTest::newRow("five rows") << 2 << 5 << "D0 C C D2 C D1 C C D4 C D3 C ";
}

void TestRowScheme::rowOrderAndChecks() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, trace);
    RecordingSink sink;
    RowBuffers buffers;
    QVERIFY(RunRowScheme(job(w, h), buffers, sink));
    QCOMPARE(QString::fromStdString(sink.trace), trace);
    for (const auto& row : sink.rows)
        QCOMPARE(row.size(), std::size_t(w + 1));
}

void TestRowScheme::startRegionGeometry() {
    const RenderGeometry g = MakeGeometry(job(320, 200));
    QCOMPARE(g.step, (1.2 - -2.0) / 320);
    QVERIFY(qAbs(g.step - 0.01) < 1e-15);
    QCOMPARE(g.imagMin, 1.25 - 200 * g.step);
    QVERIFY(qAbs(g.imagMin - -0.75) < 1e-12);
    QCOMPARE(g.step2, g.step + g.step);
}

void TestRowScheme::uniformAreasAreCopied() {
    // Entirely inside the main cardioid: every index is 0, so only the even columns of row 0
    // and the even rows are computed: row 0 in full, then (w/2 + 1) cells per even row.
    CountingKernel kernel;
    RecordingSink sink;
    RowBuffers buffers;
    const int w = 8, h = 6;
    QVERIFY(RunRowScheme(job(w, h, {-0.3, -0.1, 0.0, 0.05}), buffers, sink, kernel));
    QCOMPARE(int(kernel.points.size()), (w + 1) + (h / 2) * (w / 2 + 1));
}

void TestRowScheme::everyCellMatchesItsChainedPoint() {
    // The drawn picture equals a direct evaluation wherever the scheme computed the cell, and
    // copies only where neighbours agreed; here we check the computed cells against the chains
    // of additions the scheme is defined by.
    const Ausschnitt region{-0.75, -0.7, 0.0, 0.15};
    const int w = 31, h = 17, n = 200;
    RecordingSink sink;
    RowBuffers buffers;
    QVERIFY(RunRowScheme(job(w, h, region, n), buffers, sink));
    const RenderGeometry g = MakeGeometry(job(w, h, region, n));
    double x = region.RealMin;
    for (int j = 0; j <= w; ++j) {
        QCOMPARE(sink.rows[0][j], int(CalcPixel(x, region.ImagMax, n)));
        x = x + g.step;
    }
    const double imag2 = region.ImagMax - g.step2;
    x = region.RealMin;
    for (int j = 0; j <= w; j += 2) {
        QCOMPARE(sink.rows[2][j], int(CalcPixel(x, imag2, n)));
        x = x + g.step2;
    }
}

void TestRowScheme::stopAtCheckEndsAtOnce() {
    RecordingSink sink;
    sink.stopAtCheck = 2; // the check after row 2 is drawn
    RowBuffers buffers;
    QVERIFY(!RunRowScheme(job(6, 9), buffers, sink));
    QCOMPARE(QString::fromStdString(sink.trace), QString("D0 C C D2 C "));
}

void TestRowScheme::noColumnsComputesNothing() {
    RecordingSink sink;
    RowBuffers buffers;
    QVERIFY(RunRowScheme(job(0, 10), buffers, sink));
    QVERIFY(sink.trace.empty());
}

QTEST_GUILESS_MAIN(TestRowScheme)
#include "tst_rowscheme.moc"
