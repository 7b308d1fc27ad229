// The time from starting the viewer's process to its first complete default picture: the
// probe runs the program's own start-up and idle loop on the offscreen platform and prints the
// milliseconds since the moment this process started it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts the probe and returns what it measured, in milliseconds, or a negative value.
double StartOnce() {
    int out[2];
    if (pipe(out) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::string start = std::to_string(std::chrono::nanoseconds(now).count());
    std::string probe = KURBO_STARTUP_PROBE;
    char* argv[] = {probe.data(), start.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1.0;
    }
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::strtod(text.c_str(), nullptr);
}

void FirstPicture(benchmark::State& state) {
    double total = 0.0;
    for (auto _ : state) {
        const double ms = StartOnce();
        if (ms < 0) {
            state.SkipWithError("the start-up probe failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    state.counters["ms"] = total / double(state.iterations());
}

} // namespace

BENCHMARK(FirstPicture)
    ->Name("startup/process-start-to-first-complete-picture")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
