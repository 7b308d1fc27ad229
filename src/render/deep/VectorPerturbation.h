#pragma once
// Internal to the deep-zoom library: the perturbation loop of the double type on vectors of
// pixels, one pixel a lane, with the counts of Perturb to the bit.
#include "ExtendedVectorPerturbation.h"
#include "Perturbation.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kurbo::render::deep {

// What a pass at reference index m needs, 32 bytes that the vector loop loads per lane: Z[m]
// (the only copy of the orbit's doubles the pictures of a reference keep), the radius of the run
// Perturb tries first at m (the longest rung of the ladder starting there, else the run of the
// highest level) with where that run's coefficients lie, and the largest radius of every run it may
// try there with the first run's length. When |dz|^2 is at least the largest radius, the pass is a
// single step whatever the depth left; between the two radii Perturb may take a shorter run, and
// the vector loop leaves that pass to it.
struct alignas(32) PassEntry {
    ComplexDouble z;
    // The bits of the first run's r2 rounded down to a multiple of 2^32 and one unit of that
    // less (0 when no run is tried first), so that the run's reference in the low 32 bits
    // leaves the value below r2: below it, the run holds dz; between it and r2 the pass is
    // left to Perturb. The reference is the run's place in the levels' runs, or with
    // kLadderRun among the ladders' rungs.
    std::uint64_t r2AndRun = 0;
    // The bits of the largest r2 of the runs a pass at m may take, rounded up to a multiple of
    // 2^kLengthBits, plus the length of the first run. Rounded up, the test that no run holds
    // dz stays sufficient: a |dz|^2 between the two values leaves the pass to Perturb.
    std::uint64_t anyR2AndLength = 0;
};
inline constexpr int kLengthBits = 24;
inline constexpr std::uint64_t kRunBits = 0xffffffff;

// The coefficients of the run a PassEntry refers to.
inline const RunCoefficients<DoubleNumbers>& PassRun(const BlaTable<DoubleNumbers>& bla,
                                                     std::uint64_t r2AndRun) {
    return RunAt(bla, r2AndRun & kRunBits);
}

// One entry for every index 0 .. last of the orbit z (and 1 at least), the runs' parts still
// to be filled in.
std::vector<PassEntry> PassTableOf(OrbitValues<ComplexDouble> z, std::int32_t last,
                                   unsigned threads = 1);
// The same with the orbit the extended type's entries keep, each value given back as doubles.
std::vector<PassEntry> PassTableOf(const std::vector<ExtendedPassEntry>& extended,
                                   std::int32_t last, unsigned threads = 1);

// The orbit's doubles as the entries keep them.
inline OrbitValues<ComplexDouble> OrbitOf(const std::vector<PassEntry>& table) {
    return {&table[0].z, sizeof(PassEntry)};
}

// What the scalar loop over a table's entries reads from an entry of the double type.
inline double LargestR2Of(const PassEntry& e) {
    return std::bit_cast<double>(e.anyR2AndLength);
}
inline double FirstR2Of(const PassEntry& e) {
    return std::bit_cast<double>(e.r2AndRun);
}
inline std::int32_t FirstLengthOf(const PassEntry& e) {
    return std::int32_t(e.anyR2AndLength & ((std::uint64_t(1) << kLengthBits) - 1));
}
inline const RunCoefficients<DoubleNumbers>& FirstRunOf(const BlaTable<DoubleNumbers>& bla,
                                                        const PassEntry& e) {
    return PassRun(bla, e.r2AndRun);
}

// Perturb over a filled table of entries (PassEntry or ExtendedPassEntry), with its counts and
// counters to the bit: a pass takes what the entry at m decides, which lies beside Z[m] in one
// line (a |dz|^2 at least the largest radius steps, one below the first run's radius applies
// that run where it fits the depth; rebases are taken here too), and only the passes it leaves
// open look into the runs' arrays. The search through them took a fifth of the scalar loop once
// the runs' radii and coefficients lay apart. Not inlined: within a caller, the lane went
// through memory at every pass and the loop took twice as long.
template <class N, class Entry>
[[gnu::noinline, gnu::flatten]] std::int32_t
PerturbOverEntries(const std::vector<Entry>& entries, std::int32_t last, const BlaTable<N>* bla,
                   typename N::Complex dc, std::int32_t n, PerturbationCounters& counters) {
    using Complex = typename N::Complex;
    using Real = typename N::Real;
    const std::int8_t* top = PassTop(bla);
    if (!top)
        return Perturb<N>(OrbitOf(entries), last, bla, dc, n, counters);
    const Real four = N::real(FloatExp::make(4.0));
    PerturbationCounters local;
    const Entry* entry = entries.data();
    Complex dz = dc;
    std::int32_t m = 1;
    std::int32_t it = 0;
    while (it < n) {
        const Entry& e = entry[m];
        const Complex full = N::add(e.z, dz);
        const Real r2 = N::norm(full);
        if (N::less(four, r2))
            break;
        const Real dz2 = N::norm(dz);
        Complex z = e.z;
        if (m == last || N::less(r2, dz2)) {
            // A return to the reference's start, followed by a single step.
            dz = full;
            m = 0;
            ++local.rebases;
            z = entry[0].z;
        } else if (N::less(dz2, LargestR2Of(e))) {
            const std::int32_t length = FirstLengthOf(e);
            if (it + length <= n && N::less(dz2, FirstR2Of(e))) {
                // dz <- a dz + b dc
                const RunCoefficients<N>& run = FirstRunOf(*bla, e);
                dz = N::add(N::mul(run.a, dz), N::mul(run.b, dc));
                m += length;
                it += length;
                ++local.blaSteps;
                local.skipped += length;
                continue;
            }
            // A shorter run may hold dz, or the first one not fit the depth left.
            PerturbLane<N> lane{dz, m, it};
            const bool escaped =
                PerturbPass<N>(OrbitOf(entries), last, bla, top, dc, n, lane, local);
            dz = lane.dz;
            m = lane.m;
            it = lane.it;
            if (escaped)
                break;
            continue;
        }
        // dz <- (2 Z + dz) dz + dc
        dz = N::add(N::mul(N::add(N::twice(z), dz), dz), dc);
        ++m;
        ++it;
        ++local.steps;
    }
    counters += local;
    return it;
}

// Fills in the runs of the table's entries; without a table (or with one that holds no run)
// every pass is a step or a rebase, as in Perturb.
void FillPassTable(std::vector<PassEntry>& table, std::int32_t last,
                   const BlaTable<DoubleNumbers>* bla, unsigned threads = 1);

// Everything the loop reads, shared by all rows of a picture.
struct VectorOrbit {
    std::int32_t last = 0;
    const BlaTable<DoubleNumbers>* bla = nullptr;
    const std::vector<PassEntry>* passes = nullptr;
};

// counts[k] = Perturb(..., {dcRe[k], dcIm}, n, ...) for k < count, on the widest vectors this
// CPU offers (the fast kernel's choice of instruction set; below AVX2 with PerturbRowScalar),
// the counters summed as Perturb sums them. Returns false, leaving the rest of counts unspecified,
// when cancel (if given) became true during the work.
bool PerturbRow(const VectorOrbit& orbit, const double* dcRe, double dcIm, std::size_t count,
                std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                PerturbationCounters& counters);

// The same with PerturbOverEntries, pixel after pixel.
inline bool PerturbRowScalar(const VectorOrbit& orbit, const double* dcRe, double dcIm,
                             std::size_t count, std::int32_t n, std::int32_t* counts,
                             const std::atomic<bool>* cancel, PerturbationCounters& counters) {
    for (std::size_t k = 0; k < count; ++k) {
        if (cancel && (k & 15) == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        counts[k] =
            PerturbOverEntries(*orbit.passes, orbit.last, orbit.bla, {dcRe[k], dcIm}, n, counters);
    }
    return true;
}

} // namespace kurbo::render::deep
