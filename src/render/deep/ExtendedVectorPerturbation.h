#pragma once
// Internal to the deep-zoom library: the perturbation loop of the extended type on vectors of
// pixels, one pixel a lane, with the counts of Perturb to the bit.
#include "Perturbation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kurbo::render::deep {

// The exponent of 0 among the radii of the vector loop, below that of every other value.
inline constexpr std::int64_t kZeroExponent = std::int64_t(-1) << 62;

// What a pass at reference index m needs in the extended type, 64 bytes that the vector loop
// loads per lane: Z[m] (the only copy of the orbit in this type that the pictures of a
// reference keep), the radius of the run Perturb tries first at m (the longest rung of the
// ladder starting there, else the run of the highest level) with its length and place, and
// the largest radius of every run it may try there. Below the first run's radius (and within
// the depth) the pass applies that run; at or above the largest one it is a single step; in
// between Perturb may take a shorter run, and the vector loop leaves that pass to it.
struct alignas(64) ExtendedPassEntry {
    ComplexExp z;
    // The radii's exponents are kZeroExponent for 0.
    FloatExp r2{0.0, kZeroExponent};    // 0 when no run is tried first
    FloatExp anyR2{0.0, kZeroExponent}; // 0 when no run is tried at all
    // The first run's length in the low 32 bits, its place (as RunAt takes it) in the high.
    std::uint64_t lengthAndRun = 0;
};
inline constexpr std::uint64_t kExtendedLengthBits = 0xffffffff;

// The values of the orbit whose parts lie below the double's normal range: (index, value).
using ExtendedTiny = std::pair<std::int32_t, ComplexExp>;

// One entry for every index 0 .. last of the orbit (and 1 at least), the runs' parts still to
// be filled in: from the orbit's doubles and its tiny values, or from the values as another
// table keeps them.
std::vector<ExtendedPassEntry> ExtendedPassTableOf(OrbitValues<ComplexDouble> z,
                                                   const std::vector<ExtendedTiny>& tiny,
                                                   std::int32_t last, unsigned threads = 1);
std::vector<ExtendedPassEntry> ExtendedPassTableOf(OrbitValues<ComplexExp> z, std::int32_t last,
                                                   unsigned threads = 1);

// The nearest doubles of the parts of z.
inline ComplexDouble DoublesOf(const ComplexExp& z) {
    return {z.real().toDouble(), z.imag().toDouble()};
}

// The orbit as the entries keep it.
inline OrbitValues<ComplexExp> OrbitOf(const std::vector<ExtendedPassEntry>& table) {
    return {&table[0].z, sizeof(ExtendedPassEntry)};
}

// What the scalar loop over a table's entries reads from an entry of the extended type.
inline FloatExp LargestR2Of(const ExtendedPassEntry& e) {
    return e.anyR2;
}
inline FloatExp FirstR2Of(const ExtendedPassEntry& e) {
    return e.r2;
}
inline std::int32_t FirstLengthOf(const ExtendedPassEntry& e) {
    return std::int32_t(e.lengthAndRun & kExtendedLengthBits);
}
inline const RunCoefficients<ExtendedNumbers>& FirstRunOf(const BlaTable<ExtendedNumbers>& bla,
                                                          const ExtendedPassEntry& e) {
    return RunAt(bla, e.lengthAndRun >> 32);
}

// Fills in the runs of the table's entries; without a table (or with one that holds no run)
// every pass is a step or a rebase, as in Perturb.
void FillExtendedPassTable(std::vector<ExtendedPassEntry>& table, std::int32_t last,
                           const BlaTable<ExtendedNumbers>* bla, unsigned threads = 1);

// Everything the loop reads, shared by all rows of a picture.
struct ExtendedVectorOrbit {
    std::int32_t last = 0;
    const BlaTable<ExtendedNumbers>* bla = nullptr; // null without runs
    const std::vector<ExtendedPassEntry>* passes = nullptr;
};

// counts[k] = Perturb<ExtendedNumbers>(..., dc[k], n, ...) for k < count, on the widest vectors
// this CPU offers (the fast kernel's choice of instruction set; below AVX2 pixel after pixel),
// the counters summed as Perturb sums them. Returns false, leaving the rest of counts
// unspecified, when cancel (if given) became true during the work.
bool PerturbRowExtended(const ExtendedVectorOrbit& orbit, const ComplexExp* dc, std::size_t count,
                        std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                        PerturbationCounters& counters);

} // namespace kurbo::render::deep
