#pragma once
// Internal to the deep-zoom library: the perturbation loop of the double type on vectors of
// pixels, one pixel a lane, with the counts of Perturb to the bit.
#include "Perturbation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kurbo::deep {

// What a pass at reference index m needs besides Z[m], laid out for the vector loop to fetch
// per lane: the run Perturb tries first at m (the longest rung of the ladder starting there,
// else the run of the highest level), and the largest radius of every run it may try there.
// When |dz|^2 is at least that, the pass is a single step whatever the depth left; between
// the two radii Perturb may take a shorter run, and the vector loop leaves that pass to it.
struct alignas(64) PassEntry {
    ComplexDouble a;
    ComplexDouble b;
    double r2 = 0.0;         // 0 when no run is tried first
    double anyR2 = 0.0;      // the largest r2 of the runs a pass at m may take
    std::int64_t length = 0; // iterations of the first run
    std::int64_t unused = 0;
};

// One entry for every index 0 .. last of the orbit; without a table (or with one that holds
// no run) every pass is a step or a rebase, as in Perturb.
std::vector<PassEntry> BuildPassTable(std::int32_t last, const BlaTable<DoubleNumbers>* bla);

// Everything the loop reads, shared by all rows of a picture.
struct VectorOrbit {
    const std::vector<ComplexDouble>* orbit = nullptr;
    std::int32_t last = 0;
    const BlaTable<DoubleNumbers>* bla = nullptr;
    const std::vector<PassEntry>* passes = nullptr;
};

// counts[k] = Perturb(..., {dcRe[k], dcIm}, n, ...) for k < count, on the widest vectors this
// CPU offers (the fast kernel's choice of instruction set), the counters summed as Perturb
// sums them. Returns false, leaving the rest of counts unspecified, when cancel (if given)
// became true during the work.
bool PerturbRow(const VectorOrbit& orbit, const double* dcRe, double dcIm, std::size_t count,
                std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                PerturbationCounters& counters);

} // namespace kurbo::deep
