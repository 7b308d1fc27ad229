#pragma once
// Internal to the deep-zoom library: what the table of the first steps of an orbit already
// says about the table of the whole orbit.
#include "Perturbation.h"

#include <cstdint>

namespace kurbo::render::deep {

// For the table of the orbit's first steps Z_0 .. Z_last (the orbit going on beyond them, computed
// at the same precision, so that those steps are the very same doubles; the tables built for the
// same bound of the pixel offsets, and pixels iterated to the same depth): the
// first reference index m at which a pass of PerturbPass may differ from the same pass over the
// table of the whole orbit; every pass at a lower index is the same, for every dz.
//
// A pass at m tries the runs from m, longest first, and takes the first that holds dz: the
// rungs of a ladder starting at m, then the runs of the levels down from top. Each run is the
// one before it merged with more steps, and a merge never gives a larger radius, so a run the
// whole orbit adds beyond the ones the prefix has could only hold a dz that the longest of
// those holds too. The pass at m is therefore the same wherever the prefix has every run the
// whole orbit tries there, or where the longest run it has holds no dz at all:
// - the runs of the levels from index i = m - 1 >= 1 are at most 2^ctz(i) <= i steps long, so
//   up to i <= (last - 1) / 2 the prefix has all of them;
// - a ladder's rungs are chosen at the positions it climbs through, each choice among the runs
//   from there, so a ladder that ends by that same bound is the whole orbit's ladder;
// - from m = 1 every level starts, so the whole orbit has higher ones there; but a ladder starts
//   at 1 with the longest run from there that has a radius, and reaches beyond the bound
//   unless the prefix's highest level has none, when the higher levels have none either;
// - single steps read Z one index on, a rebase happens at the prefix's last index only, and the
//   first 2^16 ladders the prefix starts (more than it has indexes) are the whole orbit's.
template <class N>
std::int32_t FirstUnsettledIndex(const BlaTable<N>& table, std::int32_t last) {
    const std::int32_t levels = table.levelCount();
    if (levels == 0)
        return 1;
    const std::int32_t highestIndex = (last - 1) / 2;
    std::int32_t first = highestIndex + 1;
    std::size_t ladder = 0; // the ladders are numbered in the order of their starts
    for (std::int32_t m = 1; m < first && ladder < table.ladderCount(); ++m) {
        if (!(table.top[std::size_t(m - 1)] & BlaTable<N>::kLadderHere))
            continue;
        const std::int32_t begin = table.ladderBegin[ladder];
        const std::int32_t end = table.ladderBegin[ladder + 1];
        ++ladder;
        const std::int32_t reach = m + (end > begin ? table.ladderLength[std::size_t(end - 1)] : 0);
        // The climb ends at reach after trying every run from there.
        if (reach - 1 > highestIndex)
            return m;
    }
    return first;
}

} // namespace kurbo::render::deep
