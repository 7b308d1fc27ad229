// A zoom sequence rendered by one kurbo-render process against the same frames rendered by
// one process each, the way a farm without sequences would do it. Both run the real program
// and write PNG files, so the comparison holds everything a frame costs: the reference orbit,
// the tables built from it, the worker threads and the start of a process.
#include "cli/ZoomSequence.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Near M(4,1), into a minibrot of period 200 that is 7.8e-51 across.
const char* const kRe = "-0.1010963638456221610257854664598185312105214900329255528197660777549011";
const char* const kIm = "0.9562865108091415007710961277028460110445987933792610329406895658608456";
const char* const kFirstWidth = "1e-5";
const char* const kLastWidth = "1e-50";
constexpr int kFrames = 24;

bool runRender(std::vector<std::string> arguments) {
    std::string program = KURBO_RENDER;
    std::vector<char*> argv{program.data()};
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::vector<std::string> view(const std::string& width) {
    return {"--centre", kRe, kIm, "--width", width, "--size", "1280x720", "--depth", "5000"};
}

std::filesystem::path framesFolder() {
    const auto folder = std::filesystem::temp_directory_path() / "kurbo-bench-sequence";
    std::filesystem::create_directories(folder);
    return folder;
}

void reportFrames(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void OneProcess(benchmark::State& state) {
    const std::string pattern = (framesFolder() / "one-%03d.png").string();
    for (auto _ : state) {
        std::vector<std::string> arguments = view(kFirstWidth);
        arguments.insert(arguments.end(), {"--zoom-to", kLastWidth, "--frames",
                                           std::to_string(kFrames), "-o", pattern});
        if (!runRender(arguments)) {
            state.SkipWithError("kurbo-render failed");
            return;
        }
    }
    reportFrames(state);
}

void ProcessPerFrame(benchmark::State& state) {
    const std::vector<std::string> widths =
        kurbo::cli::FrameWidths(kFirstWidth, kLastWidth, kFrames, 0, kFrames);
    const std::filesystem::path folder = framesFolder();
    for (auto _ : state) {
        for (int k = 0; k < kFrames; ++k) {
            std::vector<std::string> arguments = view(widths[std::size_t(k)]);
            arguments.insert(arguments.end(),
                             {"-o", (folder / ("alone-" + std::to_string(k) + ".png")).string()});
            if (!runRender(arguments)) {
                state.SkipWithError("kurbo-render failed");
                return;
            }
        }
    }
    reportFrames(state);
}

} // namespace

BENCHMARK(OneProcess)
    ->Name("sequence/1280x720-1e-5-to-1e-50/one-process")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessPerFrame)
    ->Name("sequence/1280x720-1e-5-to-1e-50/process-per-frame")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
