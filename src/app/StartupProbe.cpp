// Measures how long the viewer takes from the start of its process to its first complete
// picture: the same start-up as the program's, then the idle loop until the first render has
// ended with nothing further requested. Prints the time in milliseconds. Used by the bench;
// not installed.
//   kurbo-startup-probe [MONOTONIC_NANOSECONDS_AT_START]
// The caller passes its monotonic clock just before it started this process, so the time
// includes loading the program and its libraries.
#include "app/KurboProgram.h"
#include "platform/Translations.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start =
        argc > 1 ? Clock::time_point(std::chrono::nanoseconds(std::strtoll(argv[1], nullptr, 10)))
                 : Clock::now();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    kurbo::platform::InstallGermanTranslations(application);
    kurbo::KurboProgram program;
    program.startUp();
    while (program.rendersRun() == 0 || program.control().CalcStartRequest() ||
           program.control().CalcRunning())
        program.idlePass();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.3f\n", ms);
    return 0;
}
