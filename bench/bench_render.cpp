/*
 * Measures how fast the iteration kernels and whole 1920 x 1080 pictures run, and prints a summary
 * of ratios after the benchmark library's own table. main measures the core clock, registers the
 * benchmarks and runs them through a reporter that keeps the kernel rates, while the picture
 * benchmarks leave their mean times in a map shared across the file. The summary joins both
 * sources by name, so the strings built when registering, storing and looking up have to agree. A
 * benchmark left out by a filter leaves no entry, and its summary line is dropped.
 */
#include "render/FastKernel.h"
#include "render/Iteration.h"
#include "render/RenderEngine.h"
#include "render/RowScheme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace kurbo;
using namespace kurbo::render;

namespace {

// The clock the cores actually run at, from a chain of dependent additions, one per cycle.
// The time-stamp counter would give the nominal frequency instead.
double MeasureGHz() {
    double best = 0.0;
    for (int round = 0; round < 5; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        std::uint64_t x = 1;
        const std::uint64_t loops = 20'000'000;
        for (std::uint64_t k = 0; k < loops; ++k) {
            // Eight dependent additions, one cycle each, hide the loop's own instructions.
            asm volatile("add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\t"
                         "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
                         : "+r"(x)
                         : "r"(k));
        }
        benchmark::DoNotOptimize(x);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // Eight additions per pass make 160 million per round; at one per cycle, a round of 0.04 s
        // gives 4 GHz. The fastest round counts, since an interruption can only lengthen one.
        best = std::max(best, 8.0 * double(loops) / seconds / 1e9);
    }
    return best;
}

double ghz = 0.0;
// Keyed by view, method and thread count, as in "V2/engine/8"; Picture writes it and main reads it
// once all runs are over.
std::map<std::string, double> secondsPerPicture;
std::map<std::string, double> kernelRate;

// Points inside the main cardioid; with the cycle check off every one runs to the limit, so
// the iterations done are known exactly.
constexpr int kKernelPoints = 480;
constexpr int kKernelDepth = 2000;
// The points run from -0.3 to just short of -0.1. The factor 0.2 comes first, so the division is
// done in double and not in integers.
std::vector<double> KernelReals() {
    std::vector<double> reals(kKernelPoints);
    for (int k = 0; k < kKernelPoints; ++k)
        reals[k] = -0.3 + 0.2 * k / kKernelPoints;
    return reals;
}

// With several threads the library calls this once on each, so the points and the output row are
// local and no thread writes into another's. The cycles argument has an effect only on the fast
// kernel.
void Kernel(benchmark::State& state, bool fast, CycleCheck cycles, const std::string& key) {
    const std::vector<double> reals = KernelReals();
    std::vector<std::int32_t> out(reals.size());
    for (auto _ : state) {
        if (fast)
            ComputeRow(0.05, reals.data(), reals.size(), kKernelDepth, out.data(), nullptr, cycles);
        else
            ComputeRowScalar(0.05, reals.data(), reals.size(), kKernelDepth, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // One pass is 480 * 2000 = 960,000 iterations. The library divides the counter by the elapsed
    // time and adds up the threads, so the reported rate is that of all threads together.
    const double iterations = double(state.iterations()) * kKernelPoints * kKernelDepth;
    state.counters["Giter/s"] = benchmark::Counter(iterations / 1e9, benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        // Filled in from the per-thread rate once all threads are done, in the summary.
        kernelRate[key + "/" + std::to_string(state.threads())] = 0.0;
    }
}

struct View {
    const char* name;
    Ausschnitt region;
    int depth;
};

// The last value is the centre plus half the height, which follows from the picture's proportions:
// for V2 that half is 1e-5 * 1080 / 1920 / 2 = 2.8125e-6.
Ausschnitt Around(double centreReal, double centreImag, double width, int w, int h) {
    return {centreReal - width / 2, centreReal + width / 2, 0.0, centreImag + width * h / w / 2};
}

const View kViews[] = {
    {"V1", {-2.0, 1.2, 0.0, 0.9}, 100},
    {"V2", Around(-0.743643887037151, 0.131825904205330, 1e-5, 1920, 1080), 5000},
    {"V3", {-0.3, -0.1, 0.0, 0.05}, 32766},
};

// Takes the rows without drawing them, so that display costs stay out of the times, and never asks
// for a stop, so every picture is computed to its end.
class NullSink final : public RowSink {
public:
    void drawRow(std::int32_t, std::span<const std::int32_t> cells) override {
        benchmark::DoNotOptimize(cells.data());
    }
    CheckAnswer checkEvents() override { return CheckAnswer::Continue; }
};

// The sequential scalar scheme on V3 needs minutes at its full depth. Every point of V3 lies
// inside the set, so every computed point runs to the limit whatever the limit is and the
// scheme computes the same points at any depth: its time is proportional to the depth, and
// it is measured at 1/kV3Reduction of it and scaled up.
constexpr int kV3Reduction = 32;

void Picture(benchmark::State& state, const View& view, bool engine, int threads) {
    // The library may call this function several times for one benchmark. Engines are kept per
    // thread count between the calls, and building one happens before the timed loop.
    static std::map<int, std::unique_ptr<RenderEngine>> engines;
    RenderJob job{view.region, 1920, 1080, view.depth};
    double scale = 1.0;
    if (!engine && std::string(view.name) == "V3") {
        job.rechentiefe = view.depth / kV3Reduction;
        // The scale comes from the depth really used, because the division drops the remainder:
        // 32766 / 32 gives 1023, and 32766 / 1023 is about 32.03, not 32.
        scale = double(view.depth) / job.rechentiefe;
    }
    RenderEngine* e = nullptr;
    if (engine) {
        auto& slot = engines[threads];
        if (!slot)
            slot = std::make_unique<RenderEngine>(unsigned(threads));
        e = slot.get();
    }
    RowBuffers buffers;
    NullSink sink;
    double total = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (e)
            e->run(job, buffers, sink);
        else
            RunRowScheme(job, buffers, sink);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The benchmarks are registered with manual time, so the library sees only what is set
        // here, which for V3 is the scaled-up time.
        state.SetIterationTime(seconds * scale);
        total += seconds * scale;
    }
    // The count is the one the engine reports, while main searches by the count it asked for; the
    // summary shows a line only where the two are equal.
    const std::string key = std::string(view.name) + (engine ? "/engine/" : "/sequential/") +
                            std::to_string(engine ? e->threadCount() : 1);
    // A later call with more iterations overwrites the mean of an earlier one, so the last call
    // counts.
    secondsPerPicture[key] = total / double(state.iterations());
}

void RegisterAll() {
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is used
    // then.
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, all}) {
        benchmark::RegisterBenchmark("kernel/scalar", Kernel, false, CycleCheck::Off, "scalar")
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("kernel/fast", Kernel, true, CycleCheck::Off, "fast")
            ->Threads(threads)
            ->UseRealTime();
    }
    for (const View& view : kViews) {
        const std::string name = view.name;
        benchmark::RegisterBenchmark(
            (name + "/sequential-scalar" + (name == "V3" ? "(depth/32, scaled)" : "")).c_str(),
            Picture, view, false, 1)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        // Engine pictures repeat for at least half a second of measured time, whereas the slow
        // sequential ones above run just once.
        for (int threads : {1, 2, all})
            benchmark::RegisterBenchmark(
                (name + "/engine/threads:" + std::to_string(threads)).c_str(), Picture, view, true,
                threads)
                ->UseManualTime()
                ->MinTime(0.5)
                ->Unit(benchmark::kMillisecond);
    }
}

// Keeps the kernel rates of every run for the summary.
class Reporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Only the kernel benchmarks set this counter, so picture runs pass through without an
            // entry.
            auto it = run.counters.find("Giter/s");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ghz = MeasureGHz();
    std::printf("fast kernel: %s; core clock measured at %.2f GHz\n", FastKernelTarget().c_str(),
                ghz);
    RegisterAll();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    // The library appends "/real_time" and "/threads:N" to the registered name, and the lookup
    // rebuilds that form. A missing run gives 0, which the callers test before printing or
    // dividing.
    auto rate = [&](const std::string& kernel, int threads) {
        const std::string name =
            "kernel/" + kernel + "/real_time/threads:" + std::to_string(threads);
        auto it = reporter.rates.find(name);
        return it == reporter.rates.end() ? 0.0 : it->second;
    };
    std::printf("\nkernel on interior points, every point to the limit:\n");
    for (int threads : {1, all}) {
        for (const char* kernel : {"scalar", "fast"}) {
            const double r = rate(kernel, threads);
            if (r > 0)
                std::printf("  %-6s %2d threads: %6.2f Giter/s, %.2f iterations per cycle and "
                            "core\n",
                            kernel, threads, r, r / threads / ghz);
        }
    }
    if (rate("scalar", 1) > 0 && rate("fast", 1) > 0)
        std::printf("  fast / scalar, one thread: %.1fx\n", rate("fast", 1) / rate("scalar", 1));
    // The ratio of the rates is divided by the thread count: 2 Giter/s on one thread and 12 on
    // eight give 12 / 2 / 8 = 0.75 of linear.
    if (rate("fast", 1) > 0 && rate("fast", all) > 0)
        std::printf("  fast scaling to %d threads: %.2f of linear\n", all,
                    rate("fast", all) / rate("fast", 1) / all);

    std::printf("\nwhole pictures, 1920 x 1080:\n");
    for (const View& view : kViews) {
        const std::string name = view.name;
        // Indexing the map yields 0 for a sequential run that did not take place, and the test
        // below then skips the view instead of printing a speed-up without a base.
        const double sequential = secondsPerPicture[name + "/sequential/1"];
        for (int threads : {1, 2, all}) {
            auto it = secondsPerPicture.find(name + "/engine/" + std::to_string(threads));
            if (it == secondsPerPicture.end() || sequential <= 0)
                continue;
            std::printf("  %s: sequential scalar %8.3f s%s, engine with %2d threads %7.4f s, "
                        "%6.1fx\n",
                        view.name, sequential, name == "V3" ? " (from depth/32)" : "", threads,
                        it->second, sequential / it->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
