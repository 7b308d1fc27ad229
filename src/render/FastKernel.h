#pragma once
#include "RowScheme.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kurbo::render {

// The colour indexes of count points of one row (imaginary part imag), exactly as CalcPixel
// gives them, computed with the widest vector instructions this CPU offers. Several vectors
// of points are iterated side by side so that the latency of each step is hidden, and a lane
// whose point has finished takes the next point at once. Points inside the set are ended
// early only when their orbit repeats a value exactly, which proves that no later test can
// succeed. Returns false, leaving the rest of out unspecified, when cancel (if given) became
// true during the work. CycleCheck::Off iterates every point to the end, which gives the same
// indexes more slowly; benchmarks use it to measure the plain iteration speed.
enum class CycleCheck { On, Off };
bool ComputeRow(double imag, const double* reals, std::size_t count, std::int32_t rechentiefe,
                std::int32_t* out, const std::atomic<bool>* cancel = nullptr,
                CycleCheck cycles = CycleCheck::On);

// The same, as a kernel for RunRowScheme.
PixelKernel& FastKernel();

// The instruction sets the fast kernel was built for that this CPU can run, best first
// ("AVX2", "SSE4", ..., the portable one last).
std::vector<std::string> FastKernelTargets();
// The instruction set the fast kernel uses now.
std::string FastKernelTarget();
// Restricts the fast kernel to one of FastKernelTargets(), so tests can compare every path;
// an empty name restores the automatic choice. Returns false for an unknown name. Must not
// be called while a render runs.
bool ForceFastKernelTarget(std::string_view name);

// The plain loop for one row, to compare against: CalcPixel for every point.
void ComputeRowScalar(double imag, const double* reals, std::size_t count, std::int32_t rechentiefe,
                      std::int32_t* out);

} // namespace kurbo::render
