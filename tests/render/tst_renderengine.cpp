#include "render/FastKernel.h"
#include "render/Iteration.h"
#include "render/RenderEngine.h"
#include "render/RowScheme.h"

#include <QTest>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kurbo;
using namespace kurbo::render;

Q_DECLARE_METATYPE(kurbo::Ausschnitt)

namespace {

// Keeps everything a renderer shows of itself: the order of drawn rows and checks, and the
// cells of every drawn row as they were at the moment it was drawn.
class RecordingSink : public RowSink {
public:
    std::string trace;
    std::vector<std::vector<std::int32_t>> drawn;
    int stopAtCheck = -1;
    // Every pauseEvery-th check answers Pause (0: none does).
    int pauseEvery = 0;
    int checks = 0;

    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        trace.append("D").append(std::to_string(y)).append(" ");
        drawn.emplace_back(cells.begin(), cells.end());
    }
    CheckAnswer checkEvents() override {
        trace += "C ";
        const int check = checks++;
        if (check == stopAtCheck)
            return CheckAnswer::Stop;
        if (pauseEvery > 0 && check % pauseEvery == 0)
            return CheckAnswer::Pause;
        return CheckAnswer::Continue;
    }
};

// A second kind of pixel computation for the cell hook: a pattern of the cell's column and
// row with areas of one index (copied by the scheme) and edges between them (computed). It
// records every cell it is asked for, and whether any request broke the hook's promises.
class PatternCells final : public CellKernel {
public:
    explicit PatternCells(const RenderJob& job, int slowness = 0)
        : m_w(job.w), m_h(job.h), m_slowness(slowness) {}

    static std::int32_t index(std::int32_t x, std::int32_t y) {
        return (x * 7 + y * 3) % 97 == 0 ? 5 : (x / 12 + y / 16) % 3 + 1;
    }

    bool compute(std::int32_t y, std::span<const std::int32_t> xs, std::span<std::int32_t> out,
                 std::int32_t, const std::atomic<bool>& cancel) override {
        bool ok =
            xs.size() == out.size() && y >= 0 && y <= m_h && std::is_sorted(xs.begin(), xs.end());
        for (std::size_t k = 0; k < xs.size(); ++k) {
            for (int spin = 0; spin < m_slowness; ++spin)
                if (cancel.load(std::memory_order_relaxed))
                    return false;
            ok = ok && xs[k] >= 0 && xs[k] <= m_w;
            out[k] = index(xs[k], y);
        }
        std::lock_guard lock(m_mutex);
        m_broken = m_broken || !ok;
        for (std::int32_t x : xs)
            m_cells.insert({y, x});
        m_requests += xs.size();
        return true;
    }

    std::set<std::pair<std::int32_t, std::int32_t>> cells() const {
        std::lock_guard lock(m_mutex);
        return m_cells;
    }
    std::size_t requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    bool broken() const {
        std::lock_guard lock(m_mutex);
        return m_broken;
    }

private:
    std::int32_t m_w;
    std::int32_t m_h;
    int m_slowness;
    mutable std::mutex m_mutex;
    std::set<std::pair<std::int32_t, std::int32_t>> m_cells;
    std::size_t m_requests = 0;
    bool m_broken = false;
};

Ausschnitt around(double centreReal, double centreImag, double width) {
    return {centreReal - width / 2, centreReal + width / 2, 0.0, centreImag + width / 3};
}

struct Reference {
    RecordingSink sink;
    RowBuffers buffers;
    bool complete = false;
};

std::unique_ptr<Reference> renderReference(const RenderJob& job, int stopAtCheck = -1) {
    auto ref = std::make_unique<Reference>();
    ref->sink.stopAtCheck = stopAtCheck;
    ref->complete = RunRowScheme(job, ref->buffers, ref->sink);
    return ref;
}

// The engines the differential tests compare: one thread, and two and all threads sharing
// every render from its start, so that small pictures exercise the sharing too; and all
// threads called in as the work proves worth it, as the programs use them.
constexpr unsigned kMeasured = ~0u;
constexpr unsigned kEngines[] = {1u, 2u, 0u, kMeasured};

RenderEngine& engine(unsigned threads) {
    static RenderEngine one(1);
    static RenderEngine two(2, RenderEngine::Sharing::Always);
    static RenderEngine all(0, RenderEngine::Sharing::Always);
    static RenderEngine measured(0);
    return threads == 1 ? one : threads == 2 ? two : threads == 0 ? all : measured;
}

std::string label(unsigned threads) {
    return threads == kMeasured ? std::string("measured sharing")
                                : "threads " + std::to_string(threads);
}

} // namespace

class TestRenderEngine : public QObject {
    Q_OBJECT
private slots:
    void kernelMatchesIterate_data();
    void kernelMatchesIterate();
    void kernelRowsOfEveryLength();
    void pictureMatchesSequentialScheme_data();
    void pictureMatchesSequentialScheme();
    void stopEndsAtTheSameCheck_data();
    void stopEndsAtTheSameCheck();
    void stopInHeavyRenderLeavesNoWorker();
    void noColumnsComputesNothing();
    void steppedRenderKeepsTheOrder_data();
    void steppedRenderKeepsTheOrder();
    void cancelWhilePausedLeavesNoWorker_data();
    void cancelWhilePausedLeavesNoWorker();
    void cancelFromCheckEndsTheRender();
    void startCancelsThePausedRender();
    void cellKernelGetsTheCellsOfTheScheme_data();
    void cellKernelGetsTheCellsOfTheScheme();
    void stalledWorkerIsOvertaken_data();
    void stalledWorkerIsOvertaken();
    void sharingFollowsTheCost_data();
    void sharingFollowsTheCost();
    void defaultThreadsFollowTheProcessorsAllowed();
};

void TestRenderEngine::kernelMatchesIterate_data() {
    QTest::addColumn<double>("cr");
    QTest::addColumn<double>("ci");
    QTest::addColumn<int>("n");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("modulus exactly 2 is no escape") << 2.0 << 0.0 << 100;
    QTest::newRow("minus two never escapes") << -2.0 << 0.0 << 32766;
    QTest::newRow("i cycles with period 2") << 0.0 << 1.0 << 5000;
    QTest::newRow("last step is never tested") << 1.0 << 0.0 << 2;
    QTest::newRow("only step untested") << 2.0 << 0.0 << 1;
    QTest::newRow("depth one inside") << 0.1 << 0.1 << 1;
    QTest::newRow("escapes before any step") << 3.0 << 0.0 << 7;
    QTest::newRow("huge point overflows at once") << 1e300 << -1e300 << 100;
    QTest::newRow("infinite point") << inf << 0.0 << 100;
    QTest::newRow("not a number never escapes") << nan << 0.0 << 100;
    // 0.28125 escapes at step 15, so these limits end just before, at and after it, and
    // around the kernel's groups of 8 steps and its blocks of 24.
    for (int n : {7, 8, 9, 14, 15, 16, 17, 23, 24, 25, 47, 48, 49})
        QTest::addRow("escape at 15 with limit %d", n) << 0.28125 << 0.0 << n;
    // The first point (from 2 down the real axis) that escapes at each step, across the first
    // two blocks of 24 steps and so at every place of a group; those escaping early overflow
    // to NaN within the same block.
    int lastSteps = 0;
    for (double cr = 2.0; cr > 0.25 && lastSteps < 49; cr -= 1.0 / 65536) {
        const int steps = Iterate(cr, 0.0, 1000);
        if (steps > lastSteps && steps < 1000) {
            QTest::addRow("escape at step %d", steps) << cr << 0.0 << 1000;
            lastSteps = steps;
        }
    }
    QTest::newRow("slow escape near the cusp") << 0.2501 << 0.0 << 32766;
    QTest::newRow("cardioid interior reaches a cycle") << -0.2 << 0.05 << 32766;
    QTest::newRow("period three bulb") << -0.1226 << 0.7449 << 32766;
    QTest::newRow("period two bulb edge") << -1.25 << 0.0 << 32766;
    QTest::newRow("near the neck") << -0.75 << 0.125 << 100;
    QTest::newRow("boundary point deep") << -0.743643887037151 << 0.131825904205330 << 32766;
    // Depths a parameter file could bring in unchecked: the index wraps like CalcPixel's.
    QTest::newRow("limit beyond the index range") << -0.2 << 0.05 << 40000;
    QTest::newRow("limit zero") << 0.1 << 0.1 << 0;
    QTest::newRow("negative limit") << 0.1 << 0.1 << -3;
}

void TestRenderEngine::kernelMatchesIterate() {
    QFETCH(double, cr);
    QFETCH(double, ci);
    QFETCH(int, n);
    const int expected = CalcPixel(cr, ci, n);
    for (const std::string& target : FastKernelTargets()) {
        QVERIFY(ForceFastKernelTarget(target));
        // The point among others, so that it shares a vector and a lane is refilled.
        std::vector<double> reals(29, cr);
        for (std::size_t k = 0; k < reals.size(); k += 2)
            reals[k] = std::isfinite(cr) ? cr + 0.37 * double(k) / 29 - 0.5 : cr;
        std::vector<std::int32_t> out(reals.size(), -1), want(reals.size());
        QVERIFY(ComputeRow(ci, reals.data(), reals.size(), n, out.data()));
        ComputeRowScalar(ci, reals.data(), reals.size(), n, want.data());
        QVERIFY2(out == want, target.c_str());
        QCOMPARE(out[1], expected);
    }
    QVERIFY(ForceFastKernelTarget(""));
}

void TestRenderEngine::kernelRowsOfEveryLength() {
    // Rows shorter than, equal to and longer than the kernel's lanes, of points that end at
    // very different steps, so that lanes are refilled at different times.
    for (const std::string& target : FastKernelTargets()) {
        QVERIFY(ForceFastKernelTarget(target));
        for (std::size_t count = 0; count <= 61; ++count) {
            std::vector<double> reals(count);
            for (std::size_t k = 0; k < count; ++k)
                reals[k] = -2.1 + 2.6 * double(k * 7 % 61) / 61;
            std::vector<std::int32_t> out(count, -1), want(count);
            QVERIFY(ComputeRow(0.3, reals.data(), count, 700, out.data()));
            ComputeRowScalar(0.3, reals.data(), count, 700, want.data());
            QVERIFY2(out == want, (target + " count " + std::to_string(count)).c_str());
        }
    }
    QVERIFY(ForceFastKernelTarget(""));
}

void TestRenderEngine::pictureMatchesSequentialScheme_data() {
    QTest::addColumn<Ausschnitt>("region");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("depth");

    const Ausschnitt start{-2.0, 1.2, -1.25, 1.25};
    const Ausschnitt seahorse = around(-0.743643887037151, 0.131825904205330, 1e-5);
    const Ausschnitt deep = around(-0.743643887037158704752, 0.131825904205311970493, 1e-13);
    const Ausschnitt interior{-0.3, -0.1, 0.0, 0.05};
    const Ausschnitt bulb{-1.1, -0.9, 0.0, 0.05};
    const Ausschnitt exterior{2.5, 3.5, 0.0, 1.0};
    const Ausschnitt swapped{1.2, -2.0, 0.0, 1.25};
    const Ausschnitt tip{-2.0, -1.9, 0.0, 0.0};

    struct Size {
        int w, h;
    };
    for (Size s : {Size{5, 0}, Size{1, 1}, Size{1, 2}, Size{2, 1}, Size{2, 2}, Size{3, 5},
                   Size{17, 12}, Size{16, 9}})
        for (int depth : {1, 2, 100})
            QTest::addRow("start view %dx%d depth %d", s.w, s.h, depth)
                << start << s.w << s.h << depth;
    for (int depth : {1, 2, 100, 5000, 32766}) {
        QTest::addRow("all interior depth %d", depth) << interior << 41 << 30 << depth;
        QTest::addRow("all exterior depth %d", depth) << exterior << 40 << 31 << depth;
    }
    QTest::newRow("start view 1917x1079") << start << 1917 << 1079 << 100;
    QTest::newRow("all exterior 1917x1079") << exterior << 1917 << 1079 << 32766;
    QTest::newRow("start view wide and flat") << start << 1601 << 3 << 100;
    QTest::newRow("start view narrow and tall") << start << 3 << 700 << 100;
    // The engine splits rows into pieces of a power of two columns; widths just around such
    // sizes put the last odd column of a piece next to the first even column of the next.
    for (int w : {255, 4095, 4096, 4097, 8192, 8193})
        QTest::addRow("boundary zoom %d wide", w) << seahorse << w << 9 << 500;
    QTest::newRow("start view 320x200 depth 5000") << start << 320 << 200 << 5000;
    QTest::newRow("boundary zoom depth 100") << seahorse << 160 << 90 << 100;
    QTest::newRow("boundary zoom depth 5000") << seahorse << 161 << 91 << 5000;
    QTest::newRow("deep zoom near 1e-13 width") << deep << 96 << 54 << 5000;
    QTest::newRow("period two bulb depth 32766") << bulb << 48 << 27 << 32766;
    QTest::newRow("swapped edges") << swapped << 64 << 40 << 100;
    QTest::newRow("swapped edges odd") << swapped << 63 << 41 << 2;
    QTest::newRow("tip where the modulus stays 2") << tip << 32 << 8 << 5000;
}

void TestRenderEngine::pictureMatchesSequentialScheme() {
    QFETCH(Ausschnitt, region);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, depth);
    const RenderJob job{region, w, h, depth};
    const auto ref = renderReference(job);
    QVERIFY(ref->complete);

    {
        RecordingSink sink;
        RowBuffers buffers;
        QVERIFY(RunRowScheme(job, buffers, sink, FastKernel()));
        QCOMPARE(sink.trace, ref->sink.trace);
        QVERIFY(sink.drawn == ref->sink.drawn);
    }
    for (unsigned threads : kEngines) {
        RecordingSink sink;
        RowBuffers buffers;
        QVERIFY(engine(threads).run(job, buffers, sink));
        QCOMPARE(sink.trace, ref->sink.trace);
        for (std::size_t k = 0; k < sink.drawn.size(); ++k)
            QVERIFY2(sink.drawn[k] == ref->sink.drawn[k],
                     ("draw " + std::to_string(k) + ", " + label(threads)).c_str());
        QVERIFY(buffers.ZeileAlt == ref->buffers.ZeileAlt);
        QVERIFY(buffers.ZeileNeu == ref->buffers.ZeileNeu);
        QVERIFY(buffers.ZeileMitte == ref->buffers.ZeileMitte);
        QCOMPARE(engine(threads).busyWorkers(), 0u);
    }
}

void TestRenderEngine::stopEndsAtTheSameCheck_data() {
    QTest::addColumn<int>("stopAtCheck");
    QTest::newRow("after row 0") << 0;
    QTest::newRow("after the even columns of row 2") << 1;
    QTest::newRow("after row 2") << 2;
    QTest::newRow("after row 1") << 3;
    QTest::newRow("in the middle") << 400;
    QTest::newRow("at the last check") << 3 * 150;
}

void TestRenderEngine::stopEndsAtTheSameCheck() {
    QFETCH(int, stopAtCheck);
    const RenderJob job{{-2.0, 1.2, 0.0, 1.25}, 301, 300, 200};
    const auto ref = renderReference(job, stopAtCheck);
    for (unsigned threads : kEngines) {
        RecordingSink sink;
        sink.stopAtCheck = stopAtCheck;
        RowBuffers buffers;
        QCOMPARE(engine(threads).run(job, buffers, sink), ref->complete);
        QCOMPARE(engine(threads).busyWorkers(), 0u);
        QCOMPARE(sink.trace, ref->sink.trace);
        QVERIFY(sink.drawn == ref->sink.drawn);
    }
}

void TestRenderEngine::stopInHeavyRenderLeavesNoWorker() {
    // Points on the boundary at the deepest limit: each row is slow, so the workers are deep
    // in the kernel when the stop comes.
    const RenderJob job{around(-0.743643887037151, 0.131825904205330, 1e-9), 3000, 2000, 32766};
    RecordingSink sink;
    sink.stopAtCheck = 5;
    RowBuffers buffers;
    QVERIFY(!engine(0).run(job, buffers, sink));
    QCOMPARE(engine(0).busyWorkers(), 0u);
    QCOMPARE(QString::fromStdString(sink.trace), QString("D0 C C D2 C D1 C C D4 C "));
    // The pool is usable again at once.
    const RenderJob small{{-2.0, 1.2, 0.0, 1.25}, 50, 30, 100};
    const auto ref = renderReference(small);
    RecordingSink again;
    QVERIFY(engine(0).run(small, buffers, again));
    QVERIFY(again.drawn == ref->sink.drawn);
}

void TestRenderEngine::noColumnsComputesNothing() {
    RecordingSink sink;
    RowBuffers buffers;
    QVERIFY(engine(0).run(RenderJob{{-2.0, 1.2, 0.0, 1.25}, 0, 10, 100}, buffers, sink));
    QVERIFY(sink.trace.empty());
}

void TestRenderEngine::steppedRenderKeepsTheOrder_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("pauseEvery");
    QTest::addColumn<int>("stopAtCheck");
    QTest::newRow("pause at every check") << 301 << 300 << 1 << -1;
    QTest::newRow("pause at every third check") << 1100 << 61 << 3 << -1;
    QTest::newRow("pause at every check, one row") << 40 << 1 << 1 << -1;
    QTest::newRow("pause at every check, two rows") << 40 << 2 << 1 << -1;
    QTest::newRow("pause at every check, then stop") << 301 << 300 << 1 << 123;
    QTest::newRow("stop at the first check after pauses") << 301 << 300 << 1 << 0;
}

void TestRenderEngine::steppedRenderKeepsTheOrder() {
    // Each Pause returns to the caller, and the next step goes on as if the check had
    // answered Continue: the rows, their cells, the checks and the buffers stay those of the
    // sequential scheme.
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, pauseEvery);
    QFETCH(int, stopAtCheck);
    const RenderJob job{{-2.0, 1.2, 0.0, 1.25}, w, h, 200};
    const auto ref = renderReference(job, stopAtCheck);
    for (unsigned threads : kEngines) {
        RecordingSink sink;
        sink.pauseEvery = pauseEvery;
        sink.stopAtCheck = stopAtCheck;
        RowBuffers buffers;
        RenderEngine& e = engine(threads);
        e.start(job, buffers, sink);
        int pauses = 0;
        RenderEngine::Step step = e.advance();
        for (; step == RenderEngine::Step::Paused; step = e.advance()) {
            ++pauses;
            // A step ends right after the check that answered Pause.
            QVERIFY(sink.trace.ends_with("C "));
            QCOMPARE((sink.checks - 1) % pauseEvery, 0);
        }
        const std::string where = label(threads);
        QVERIFY2(step ==
                     (ref->complete ? RenderEngine::Step::Finished : RenderEngine::Step::Stopped),
                 where.c_str());
        QCOMPARE(e.busyWorkers(), 0u);
        QCOMPARE(sink.trace, ref->sink.trace);
        QVERIFY2(sink.drawn == ref->sink.drawn, where.c_str());
        const int checks = sink.checks - (ref->complete ? 0 : 1);
        QCOMPARE(pauses, (checks + pauseEvery - 1) / pauseEvery);
        QVERIFY(buffers.ZeileAlt == ref->buffers.ZeileAlt);
        QVERIFY(buffers.ZeileNeu == ref->buffers.ZeileNeu);
        QVERIFY(buffers.ZeileMitte == ref->buffers.ZeileMitte);
        // A render that has ended stays ended.
        QVERIFY(e.advance() == step);
        QCOMPARE(sink.trace, ref->sink.trace);
    }
}

void TestRenderEngine::cancelWhilePausedLeavesNoWorker_data() {
    QTest::addColumn<bool>("cellHook");
    QTest::newRow("fast kernel") << false;
    QTest::newRow("cell kernel") << true;
}

void TestRenderEngine::cancelWhilePausedLeavesNoWorker() {
    // Heavy rows, so that the workers are computing ahead while the render waits paused.
    QFETCH(bool, cellHook);
    const RenderJob job{around(-0.743643887037151, 0.131825904205330, 1e-9), 3000, 2000, 32766};
    PatternCells cells(job, 2000);
    RecordingSink sink;
    sink.pauseEvery = 3;
    RowBuffers buffers;
    RenderEngine& e = engine(0);
    e.start(job, buffers, sink, cellHook ? &cells : nullptr);
    QVERIFY(e.advance() == RenderEngine::Step::Paused);
    QVERIFY(e.advance() == RenderEngine::Step::Paused);
    e.cancel();
    QCOMPARE(e.busyWorkers(), 0u);
    QVERIFY(e.advance() == RenderEngine::Step::Stopped);
    QCOMPARE(QString::fromStdString(sink.trace), QString("D0 C C D2 C D1 C "));
    e.cancel(); // cancelling twice does nothing
    // The pool is usable again at once.
    const RenderJob small{{-2.0, 1.2, 0.0, 1.25}, 50, 30, 100};
    RecordingSink again;
    QVERIFY(e.run(small, buffers, again));
    QVERIFY(again.drawn == renderReference(small)->sink.drawn);
}

void TestRenderEngine::cancelFromCheckEndsTheRender() {
    // A check that cancels the render it belongs to ends it at that check, as Stop would.
    class CancellingSink final : public RecordingSink {
    public:
        RenderEngine* engine = nullptr;
        CheckAnswer checkEvents() override {
            const CheckAnswer answer = RecordingSink::checkEvents();
            if (checks == 4)
                engine->cancel();
            return answer;
        }
    };
    const RenderJob job{{-2.0, 1.2, 0.0, 1.25}, 120, 80, 300};
    CancellingSink sink;
    sink.engine = &engine(0);
    RowBuffers buffers;
    QVERIFY(!engine(0).run(job, buffers, sink));
    QCOMPARE(engine(0).busyWorkers(), 0u);
    QCOMPARE(sink.trace, renderReference(job, 3)->sink.trace);
}

void TestRenderEngine::startCancelsThePausedRender() {
    const RenderJob first{{-2.0, 1.2, 0.0, 1.25}, 300, 200, 1000};
    const RenderJob second{{-0.75, -0.7, 0.0, 0.15}, 31, 17, 200};
    RecordingSink paused;
    paused.pauseEvery = 1;
    RowBuffers buffers;
    RenderEngine& e = engine(2);
    e.start(first, buffers, paused);
    QVERIFY(e.advance() == RenderEngine::Step::Paused);
    RecordingSink sink;
    e.start(second, buffers, sink);
    QCOMPARE(QString::fromStdString(paused.trace), QString("D0 C "));
    RenderEngine::Step step = e.advance();
    QVERIFY(step == RenderEngine::Step::Finished);
    QVERIFY(sink.drawn == renderReference(second)->sink.drawn);
    QCOMPARE(QString::fromStdString(paused.trace), QString("D0 C "));
}

void TestRenderEngine::cellKernelGetsTheCellsOfTheScheme_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("one cell") << 1 << 1;
    QTest::newRow("two rows") << 2 << 2;
    QTest::newRow("odd width, even height") << 17 << 12;
    QTest::newRow("even width, odd height") << 16 << 9;
    QTest::newRow("pieces of the rows meet") << 1025 << 40;
    QTest::newRow("wide") << 1920 << 31;
}

void TestRenderEngine::cellKernelGetsTheCellsOfTheScheme() {
    // The hook is asked for exactly the cells the row scheme computes (a cell at the edge of a
    // piece of a row may be asked for twice), and the rows are drawn as the scheme draws them.
    QFETCH(int, w);
    QFETCH(int, h);
    const RenderJob job{{-2.0, 1.2, 0.0, 1.25}, w, h, 100};
    PatternCells refCells(job);
    RecordingSink refSink;
    RowBuffers refBuffers;
    QVERIFY(RunRowScheme(job, refBuffers, refSink, refCells));
    QVERIFY(!refCells.broken());
    QCOMPARE(refCells.requests(), refCells.cells().size());
    // The pattern has areas to copy and edges to compute.
    QVERIFY(refCells.cells().size() < std::size_t(w + 1) * std::size_t(h + 1) / 2 || w * h < 40);
    for (unsigned threads : kEngines) {
        PatternCells cells(job);
        RecordingSink sink;
        RowBuffers buffers;
        QVERIFY(engine(threads).run(job, buffers, sink, &cells));
        const std::string where = label(threads);
        QVERIFY2(!cells.broken(), where.c_str());
        QVERIFY2(cells.cells() == refCells.cells(), where.c_str());
        // Once each, but for the first even column of a piece, which the piece before asks for
        // too.
        QVERIFY(cells.requests() <= refCells.requests() + std::size_t(h + 1) * (w / 256 + 1));
        QCOMPARE(sink.trace, refSink.trace);
        QVERIFY2(sink.drawn == refSink.drawn, where.c_str());
        QVERIFY(buffers.ZeileAlt == refBuffers.ZeileAlt);
    }
}

void TestRenderEngine::stalledWorkerIsOvertaken_data() {
    QTest::addColumn<bool>("repeatable");
    QTest::newRow("a kernel that may be repeated is overtaken") << true;
    QTest::newRow("a kernel that counts its work is waited for") << false;
}

void TestRenderEngine::stalledWorkerIsOvertaken() {
    // A worker that the system pauses while it holds a piece of the next row: the drawing
    // computes that piece itself instead of waiting, if the kernel allows it, and the picture
    // stays the same.
    QFETCH(bool, repeatable);
    class StallingCells final : public CellKernel {
    public:
        bool repeatable = true;
        std::thread::id drawing = std::this_thread::get_id();
        std::atomic<bool> stalled{false};
        std::mutex mutex;
        std::set<std::int32_t> stalledRows;
        std::map<std::pair<std::int32_t, std::int32_t>, int> requests;

        bool compute(std::int32_t y, std::span<const std::int32_t> xs, std::span<std::int32_t> out,
                     std::int32_t, const std::atomic<bool>& cancel) override {
            bool stall = false;
            {
                std::lock_guard lock(mutex);
                for (std::int32_t x : xs)
                    ++requests[{y, x}];
                if (std::this_thread::get_id() != drawing && y >= 4 && y <= 12) {
                    stall = stalledRows.insert(y).second;
                    stalled = true;
                }
            }
            for (int k = 0; stall && k < 200 && !cancel.load(); ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (std::size_t k = 0; k < xs.size(); ++k)
                out[k] = PatternCells::index(xs[k], y);
            return true;
        }
        bool mayRepeat() const override { return repeatable; }
    };
    const RenderJob job{{-2.0, 1.2, 0.0, 1.25}, 300, 40, 100};
    PatternCells pattern(job);
    RecordingSink refSink;
    RowBuffers refBuffers;
    QVERIFY(RunRowScheme(job, refBuffers, refSink, pattern));

    // The drawing holds at row 0 until the worker, which takes rows ahead, has stalled.
    class WaitingSink final : public RecordingSink {
    public:
        StallingCells* cells = nullptr;
        void drawRow(std::int32_t y, std::span<const std::int32_t> row) override {
            for (int k = 0; y == 0 && k < 20000 && !cells->stalled; ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            RecordingSink::drawRow(y, row);
        }
    };
    StallingCells cells;
    cells.repeatable = repeatable;
    WaitingSink sink;
    sink.cells = &cells;
    RowBuffers buffers;
    QVERIFY(engine(2).run(job, buffers, sink, &cells));
    QCOMPARE(engine(2).busyWorkers(), 0u);
    QCOMPARE(sink.trace, refSink.trace);
    QVERIFY(sink.drawn == refSink.drawn);
    // The worker stalled on some of those rows, and each of them was computed twice if that
    // was allowed; otherwise no cell was.
    QVERIFY(!cells.stalledRows.empty());
    for (std::int32_t y : cells.stalledRows) {
        int most = 0;
        for (const auto& [cell, count] : cells.requests)
            if (cell.first == y)
                most = std::max(most, count);
        QVERIFY2(repeatable ? most >= 2 : most == 1, ("row " + std::to_string(y)).c_str());
    }
}

void TestRenderEngine::sharingFollowsTheCost_data() {
    QTest::addColumn<Ausschnitt>("region");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("shared");
    QTest::newRow("a tiny picture is drawn by one thread")
        << Ausschnitt{-2.0, 1.2, 0.0, 1.25} << 8 << 6 << 10 << false;
    QTest::newRow("a heavy picture is shared")
        << around(-0.743643887037151, 0.131825904205330, 1e-5) << 600 << 400 << 5000 << true;
}

void TestRenderEngine::sharingFollowsTheCost() {
    QFETCH(Ausschnitt, region);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, depth);
    QFETCH(bool, shared);
    RenderEngine& e = engine(kMeasured);
    if (shared && e.threadCount() == 1)
        QSKIP("this process may run on one processor only");
    const RenderJob job{region, w, h, depth};
    RecordingSink sink;
    RowBuffers buffers;
    QVERIFY(e.run(job, buffers, sink));
    QCOMPARE(e.threadsUsed() > 1, shared);
    QVERIFY(e.threadsUsed() <= e.threadCount());
    QVERIFY(sink.drawn == renderReference(job)->sink.drawn);
}

void TestRenderEngine::defaultThreadsFollowTheProcessorsAllowed() {
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    QCOMPARE(RenderEngine::DefaultThreads(), unsigned(CPU_COUNT(&all)));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = RenderEngine::DefaultThreads();
    QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
    QCOMPARE(pinned, 1u);
    QCOMPARE(RenderEngine(0).threadCount(), unsigned(CPU_COUNT(&all)));
}

QTEST_GUILESS_MAIN(TestRenderEngine)
#include "tst_renderengine.moc"
