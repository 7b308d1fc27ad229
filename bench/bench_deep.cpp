// Deep zoom: a view 1e-50 wide at 1920 x 1080 and depth 100,000, beside a minibrot of period
// 200 (found by Newton's method near the Misiurewicz point M(4,1)), so that most pixels run to
// the limit. Measured: the reference orbit, the picture through the render engine, the share
// of iterations the bilinear approximation skipped, and the rate per executed iteration against
// the plain double kernel's on the same machine; the same for a view 1e-300 wide, whose
// differences take the extended number type. An executed iteration is a pass of the
// perturbation loop: a single step or the application of a run (a rebase goes with its step
// and counts once).
#include "base/deep/ApReal.h"
#include "render/FastKernel.h"
#include "render/RenderEngine.h"
#include "render/deep/DeepKernel.h"
#include "render/deep/DeepPicture.h"
#include "render/deep/EarlyStart.h"
#include "render/deep/ReferenceOrbit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace kurbo;
using namespace kurbo::deep;
using namespace kurbo::render::deep;

namespace {

constexpr const char* kRe =
    "-0.1010963638456221610257854664598185312105214900329255528197660777549011";
constexpr const char* kIm =
    "0.9562865108091415007710961277028460110445987933792610329406895658608456";
constexpr std::int32_t kDepth = 100'000;

DeepView BenchView() {
    DeepView view;
    view.re = *ParseDecimal(kRe);
    view.im = *ParseDecimal(kIm);
    view.width = *ParseDecimal("1e-50");
    view.w = 1920;
    view.h = 1080;
    view.depth = kDepth;
    return view;
}

// The same centre 1e-20 wide: the orbit at 192 bits.
DeepView ShallowView() {
    DeepView view = BenchView();
    view.width = *ParseDecimal("1e-20");
    return view;
}

// Beyond a double's range: a view 1e-300 wide beside c = i, moved off it by a fraction of the
// width, where the differences take the extended number type.
DeepView ExtendedView() {
    DeepView view;
    view.re = *ParseDecimal("1.73e-301");
    view.im = *ParseDecimal("0." + std::string(301, '9') + "39");
    view.width = *ParseDecimal("1e-300");
    view.w = 1920;
    view.h = 1080;
    view.depth = 20'000;
    return view;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class NullSink final : public render::RowSink {
public:
    void drawRow(std::int32_t, std::span<const std::int32_t> cells) override {
        benchmark::DoNotOptimize(cells.data());
    }
    render::CheckAnswer checkEvents() override { return render::CheckAnswer::Continue; }
};

// Iterations per second of the plain double kernel on interior points (every point to the
// limit), on all threads at once: what the engine computes at in the double range. The best
// of three runs of a quarter second each, so that a moment of load on the machine does not
// make the deep picture look better than it is.
double PlainRate(unsigned threads) {
    constexpr int kPoints = 480, kLimit = 20'000;
    std::vector<double> reals(kPoints);
    for (int k = 0; k < kPoints; ++k)
        reals[k] = -0.3 + 0.2 * k / kPoints;
    double best = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::atomic<long> rows{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        const auto begin = std::chrono::steady_clock::now();
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                std::vector<std::int32_t> out(kPoints);
                while (!stop.load(std::memory_order_relaxed)) {
                    render::ComputeRow(0.05, reals.data(), kPoints, kLimit, out.data(), nullptr,
                                       render::CycleCheck::Off);
                    rows.fetch_add(1, std::memory_order_relaxed);
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        stop = true;
        for (std::thread& w : workers)
            w.join();
        best = std::max(best, double(rows.load()) * kPoints * kLimit / Seconds(begin));
    }
    return best;
}

// A real centre in the chaotic part of the needle: its orbit never escapes.
DeepView NeedleView() {
    DeepView view;
    view.re = *ParseDecimal("-1.5436890126920764");
    view.im = *ParseDecimal("0");
    view.width = *ParseDecimal("1e-1000");
    view.w = 1;
    view.h = 1;
    view.depth = kDepth;
    return view;
}

// The steps of the orbit at the same precision with nothing kept: what any orbit costs at least.
void PlainOrbit(const DeepView& view, std::int64_t bits) {
    ApReal cr = ApReal::withBits(long(bits)), ci = ApReal::withBits(long(bits));
    ApReal x = ApReal::withBits(long(bits)), y = ApReal::withBits(long(bits));
    ApReal xx = ApReal::withBits(long(bits)), yy = ApReal::withBits(long(bits));
    ReadDecimal(cr, view.re);
    ReadDecimal(ci, view.im);
    for (std::int32_t n = 1; n <= view.depth; ++n) {
        Sqr(xx, x);
        Sqr(yy, y);
        Mul(y, x, y);
        Mul2Exp(y, y, 1);
        Add(y, y, ci);
        Sub(x, xx, yy);
        Add(x, x, cr);
    }
    benchmark::DoNotOptimize(x.toDouble() + y.toDouble());
}

// The reference orbit against the plain loop at the precision the width asks for, timed in
// turns.
void OrbitAgainstPlainLoop(benchmark::State& state, const DeepView& view) {
    const std::int64_t bits = OrbitPrecision(view.width);
    double orbitSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        const auto orbit = ComputeReferenceOrbit(view.re, view.im, view.depth, bits);
        orbitSeconds += Seconds(begin);
        benchmark::DoNotOptimize(orbit->z.data());
        begin = std::chrono::steady_clock::now();
        PlainOrbit(view, bits);
        plainSeconds += Seconds(begin);
    }
    state.counters["bits"] = double(bits);
    state.counters["orbit_ms"] = 1e3 * orbitSeconds / double(state.iterations());
    state.counters["plain_loop_ms"] = 1e3 * plainSeconds / double(state.iterations());
    state.counters["orbit/plain"] = orbitSeconds / plainSeconds;
}

// The whole picture from its centre: the orbit, the tables and the pixels, against the orbit
// alone, timed in turns; the picture begun early as kurbo-render begins it, and after its orbit.
void PictureWithItsOrbit(benchmark::State& state, const DeepView& view) {
    render::RenderEngine engine;
    const std::int64_t bits = OrbitPrecision(view.width);
    double pictureSeconds = 0.0;
    double afterSeconds = 0.0;
    double orbitSeconds = 0.0;
    const auto draw = [&](const auto& picture) {
        DeepCellKernel cells(picture);
        NullSink sink;
        render::RowBuffers buffers;
        engine.run({Ausschnitt{}, view.w, view.h, view.depth}, buffers, sink, &cells);
    };
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        draw(EarlyPicture(view, bits, engine.threadCount()));
        pictureSeconds += Seconds(begin);
        begin = std::chrono::steady_clock::now();
        {
            DeepReference reference(*ComputeReferenceOrbit(view.re, view.im, view.depth, bits));
            draw(DeepPicture(reference, view, BlaUse::On, engine.threadCount()));
        }
        afterSeconds += Seconds(begin);
        begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            ComputeReferenceOrbit(view.re, view.im, view.depth, bits)->z.data());
        orbitSeconds += Seconds(begin);
    }
    state.counters["picture_ms"] = 1e3 * pictureSeconds / double(state.iterations());
    state.counters["after_orbit_ms"] = 1e3 * afterSeconds / double(state.iterations());
    state.counters["orbit_ms"] = 1e3 * orbitSeconds / double(state.iterations());
    state.counters["picture/orbit"] = pictureSeconds / orbitSeconds;
}

// target, if not empty, is the instruction set the picture is computed on: on SSE4 the double
// type takes the scalar loop, as it did before the vector loop, for a comparison in one run.
void Picture(benchmark::State& state, const DeepView& view, const char* target) {
    const auto orbitStart = std::chrono::steady_clock::now();
    DeepReference reference(
        *ComputeReferenceOrbit(view.re, view.im, view.depth, OrbitPrecision(view.width)));
    const double orbitSeconds = Seconds(orbitStart);
    render::RenderEngine engine;
    const double plain = PlainRate(engine.threadCount());
    if (*target != '\0' && !render::ForceFastKernelTarget(target)) {
        state.SkipWithError("the instruction set is not available");
        return;
    }
    PerturbationCounters counters;
    double seconds = 0.0;
    double tableSeconds = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // The tables of the picture are part of its time; the orbit is shared by all pictures
        // of a centre and timed on its own.
        DeepReference fresh(reference.orbit());
        const DeepPicture picture(fresh, view, BlaUse::On, engine.threadCount());
        tableSeconds += Seconds(begin);
        DeepCellKernel cells(picture);
        NullSink sink;
        render::RowBuffers buffers;
        engine.run({Ausschnitt{}, view.w, view.h, view.depth}, buffers, sink, &cells);
        const double s = Seconds(begin);
        state.SetIterationTime(s);
        seconds += s;
        counters = cells.counters();
    }
    render::ForceFastKernelTarget("");
    seconds /= double(state.iterations());
    tableSeconds /= double(state.iterations());
    const double counted = double(counters.steps + counters.skipped);
    const double executed = double(counters.steps + counters.blaSteps);
    state.SetLabel("executed = single steps + runs applied");
    state.counters["orbit_s"] = orbitSeconds;
    state.counters["tables_s"] = tableSeconds;
    state.counters["skipped_%"] = 100.0 * double(counters.skipped) / counted;
    state.counters["executed_Giter/s"] = executed / seconds / 1e9;
    state.counters["plain_Giter/s"] = plain / 1e9;
    state.counters["executed/plain"] = executed / seconds / plain;
    // How much sooner the picture is done than the plain kernel would need for its counts.
    state.counters["speedup"] = counted / plain / seconds;
}

// One thread, no skipping: the bare perturbation step against the bare double step.
void PerturbationStep(benchmark::State& state) {
    DeepView view = BenchView();
    view.depth = 20'000;
    DeepReference reference(
        *ComputeReferenceOrbit(view.re, view.im, view.depth, OrbitPrecision(view.width)));
    const DeepPicture picture(reference, view, BlaUse::Off);
    PerturbationCounters counters;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // A row through the minibrot: most of its points run to the limit.
        for (std::int32_t x = 400; x < 460; ++x)
            benchmark::DoNotOptimize(picture.iterate(x, 540, counters));
        seconds += Seconds(begin);
    }
    const double rate = double(counters.steps) / seconds;
    const double plain = PlainRate(1);
    state.counters["step_Giter/s"] = rate / 1e9;
    state.counters["plain_Giter/s"] = plain / 1e9;
    state.counters["step/plain"] = rate / plain;
}

// One thread, a view's tables: the vector loop of its number type (the rows as the engine hands
// them over) against the scalar loop, pixel by pixel, on every 60th row at every fourth column.
void VectorLoop(benchmark::State& state, const DeepView& view) {
    DeepReference reference(
        *ComputeReferenceOrbit(view.re, view.im, view.depth, OrbitPrecision(view.width)));
    const DeepPicture picture(reference, view);
    std::vector<std::int32_t> xs;
    for (std::int32_t x = 0; x <= view.w; x += 4)
        xs.push_back(x);
    std::vector<std::int32_t> out(xs.size());
    PerturbationCounters vector, scalar;
    double vectorSeconds = 0.0, scalarSeconds = 0.0;
    for (auto _ : state) {
        for (std::int32_t y = 0; y <= view.h; y += 60) {
            auto begin = std::chrono::steady_clock::now();
            picture.computeCells(y, xs, out.data(), nullptr, vector);
            vectorSeconds += Seconds(begin);
            benchmark::DoNotOptimize(out.data());
            begin = std::chrono::steady_clock::now();
            for (std::int32_t x : xs)
                benchmark::DoNotOptimize(picture.iterate(x, y, scalar));
            scalarSeconds += Seconds(begin);
        }
    }
    const double vectorRate = double(vector.steps + vector.blaSteps) / vectorSeconds;
    const double scalarRate = double(scalar.steps + scalar.blaSteps) / scalarSeconds;
    const double plain = PlainRate(1);
    state.SetLabel(render::FastKernelTarget() + ", executed = single steps + runs applied");
    state.counters["vector_Giter/s"] = vectorRate / 1e9;
    state.counters["scalar_Giter/s"] = scalarRate / 1e9;
    state.counters["vector/scalar"] = vectorRate / scalarRate;
    state.counters["vector/plain"] = vectorRate / plain;
}

} // namespace

BENCHMARK_CAPTURE(OrbitAgainstPlainLoop, 1e-50, BenchView())
    ->Name("deep/1e-50/reference-orbit, depth 100000, against the plain loop")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbitAgainstPlainLoop, 1e-20, ShallowView())
    ->Name("deep/1e-20/reference-orbit, depth 100000, against the plain loop")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbitAgainstPlainLoop, needle, NeedleView())
    ->Name(
        "deep/1e-1000/reference-orbit of the needle's chaos, depth 100000, against the plain loop")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureWithItsOrbit, 1e-50, BenchView())
    ->Name("deep/1e-50/picture with its orbit against the orbit alone, all threads")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Picture, 1e-50, BenchView(), "")
    ->Name("deep/1e-50/picture 1920x1080, depth 100000, all threads")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Picture, 1e-50 scalar, BenchView(), "SSE4")
    ->Name("deep/1e-50/picture 1920x1080, depth 100000, all threads, scalar loop (SSE4)")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Picture, 1e-300, ExtendedView(), "")
    ->Name("deep/1e-300/picture 1920x1080, depth 20000, extended type, all threads")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VectorLoop, 1e-50, BenchView())
    ->Name("deep/1e-50/rows, vector loop against scalar loop, one thread")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VectorLoop, 1e-300, ExtendedView())
    ->Name("deep/1e-300/rows, vector loop against scalar loop, extended type, one thread")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PerturbationStep)
    ->Name("deep/perturbation step without skipping, one thread")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
