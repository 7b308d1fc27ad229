// The tables the vector loops read, one entry for every index of the reference orbit. Made
// once a picture, outside the loops' per-instruction-set code.
#include "ExtendedVectorPerturbation.h"
#include "ParallelRanges.h"
#include "VectorPerturbation.h"

#include <algorithm>
#include <bit>

namespace kurbo::render::deep {

std::vector<PassEntry> PassTableOf(OrbitValues<ComplexDouble> z, std::int32_t last,
                                   unsigned threads) {
    // Entry 1 is read for every lane, even of an orbit that ends at once.
    std::vector<PassEntry> table(std::size_t(std::max(last, 1)) + 1);
    ForEachPart(std::size_t(std::max(last, 0)) + 1, std::size_t(1) << 16, threads,
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t m = begin; m < end; ++m)
                        table[m].z = z[m];
                });
    return table;
}

void FillPassTable(std::vector<PassEntry>& table, std::int32_t last,
                   const BlaTable<DoubleNumbers>* bla, unsigned threads) {
    const std::int8_t* top = PassTop(bla);
    if (!top)
        return;
    constexpr std::uint64_t kLengths = std::uint64_t(1) << kLengthBits;
    constexpr std::uint64_t kRunUnit = kRunBits + 1;
    // Every entry is made from the table alone, so parts of the orbit go to threads of their own.
    const auto fill = [&](std::int32_t m) {
        PassEntry& entry = table[std::size_t(m)];
        double anyR2 = 0.0;
        ForEachRunTried(*bla, top, m, [&](const BlaEntry<DoubleNumbers>& e, std::int32_t) {
            anyR2 = std::max(anyR2, e.r2);
        });
        // The run tried first, as ForEachRunTried takes it, and where it lies.
        const std::size_t index = std::size_t(m - 1);
        std::uint64_t run = 0;
        double r2 = 0.0;
        std::int32_t length = 0;
        const std::size_t ladder = (top[index] & BlaTable<DoubleNumbers>::kLadderHere) != 0
                                       ? bla->ladderAt(m)
                                       : bla->ladderStart.size();
        if (ladder < bla->ladderStart.size() &&
            bla->ladderBegin[ladder + 1] > bla->ladderBegin[ladder]) {
            const std::size_t k = std::size_t(bla->ladderBegin[ladder + 1] - 1);
            run = std::uint64_t(k) | kLadderRun;
            r2 = bla->ladder.r2[k];
            length = bla->ladderLength[k];
        } else if (const std::int32_t j = top[index] & BlaTable<DoubleNumbers>::kTopLevel; j > 0) {
            const std::size_t k = bla->at(j, index >> j);
            run = std::uint64_t(k);
            r2 = bla->runs.r2[k];
            length = std::int32_t(1) << j;
        }
        // The radii are finite and not negative, so their bits order as their values do.
        const std::uint64_t r2Bits = std::bit_cast<std::uint64_t>(r2) & ~kRunBits;
        if (std::uint64_t(length) >= kLengths || r2Bits < kRunUnit ||
            (run & ~kLadderRun) >= kLadderRun) {
            // Too long to be kept here, or its radius or place beyond what the entry holds:
            // the vector loop never takes this run itself.
            length = 0;
        } else {
            entry.r2AndRun = (r2Bits - kRunUnit) | run;
        }
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(anyR2);
        entry.anyR2AndLength = ((bits + kLengths - 1) & ~(kLengths - 1)) | std::uint64_t(length);
    };
    ForEachPart(std::size_t(std::max(last - 1, 0)), std::size_t(1) << 12, threads,
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k)
                        fill(std::int32_t(k) + 1);
                });
}

std::vector<ExtendedPassEntry> BuildExtendedPassTable(const std::vector<ComplexExp>& z,
                                                      std::int32_t last,
                                                      const BlaTable<ExtendedNumbers>* bla,
                                                      unsigned threads) {
    // Entry 1 is read for every lane, even of an orbit that ends at once.
    std::vector<ExtendedPassEntry> table(std::size_t(std::max(last, 1)) + 1);
    for (std::size_t m = 0; m <= std::size_t(std::max(last, 0)); ++m)
        table[m].z = z[m];
    const std::int8_t* top = PassTop(bla);
    if (!top)
        return table;
    // Every entry is made from the table alone, so parts of the orbit go to threads of their own.
    const auto fill = [&](std::int32_t m) {
        ExtendedPassEntry& entry = table[std::size_t(m)];
        FloatExp anyR2;
        ForEachRunTried(*bla, top, m, [&](const BlaEntry<ExtendedNumbers>& e, std::int32_t length) {
            if (anyR2 < e.r2)
                anyR2 = e.r2;
            if (entry.length != 0)
                return;
            entry.a = e.a;
            entry.b = e.b;
            entry.r2 = e.r2;
            entry.length = length;
        });
        const auto ordered = [](FloatExp r2) {
            return r2.m == 0.0 ? FloatExp{0.0, kZeroExponent} : r2;
        };
        entry.r2 = ordered(entry.r2);
        entry.anyR2 = ordered(anyR2);
    };
    ForEachPart(std::size_t(std::max(last - 1, 0)), std::size_t(1) << 12, threads,
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k)
                        fill(std::int32_t(k) + 1);
                });
    return table;
}

} // namespace kurbo::render::deep
