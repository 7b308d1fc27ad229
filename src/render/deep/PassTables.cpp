// The tables the vector loops read, one entry for every index of the reference orbit. Made
// once a picture, outside the loops' per-instruction-set code.
#include "ExtendedVectorPerturbation.h"
#include "ParallelRanges.h"
#include "VectorPerturbation.h"

#include <algorithm>
#include <bit>

namespace kurbo::render::deep {

namespace {

// One entry for every index 0 .. last of an orbit (and 1 at least: entry 1 is read for every
// lane, even of an orbit that ends at once), entry m's z set to value(m).
template <class Entry, class Value>
std::vector<Entry> EntriesOf(std::int32_t last, unsigned threads, const Value& value) {
    std::vector<Entry> table(std::size_t(std::max(last, 1)) + 1);
    ForEachPart(std::size_t(std::max(last, 0)) + 1, std::size_t(1) << 16, threads,
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t m = begin; m < end; ++m)
                        table[m].z = value(m);
                });
    return table;
}

} // namespace

std::vector<PassEntry> PassTableOf(OrbitValues<ComplexDouble> z, std::int32_t last,
                                   unsigned threads) {
    return EntriesOf<PassEntry>(last, threads, [&](std::size_t m) { return z[m]; });
}

std::vector<PassEntry> PassTableOf(const std::vector<ExtendedPassEntry>& extended,
                                   std::int32_t last, unsigned threads) {
    return EntriesOf<PassEntry>(last, threads,
                                [&](std::size_t m) { return DoublesOf(extended[m].z); });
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
        const double anyR2 = LargestR2Tried(*bla, top, m);
        const FirstRun<DoubleNumbers> first = FirstRunTried(*bla, top, m);
        const std::uint64_t run = first.run;
        std::int32_t length = first.length;
        const double r2 = first.r2;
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

std::vector<ExtendedPassEntry> ExtendedPassTableOf(OrbitValues<ComplexDouble> z,
                                                   const std::vector<ExtendedTiny>& tiny,
                                                   std::int32_t last, unsigned threads) {
    std::vector<ExtendedPassEntry> table = EntriesOf<ExtendedPassEntry>(
        last, threads, [&](std::size_t m) { return ComplexExp::make(z[m].re, z[m].im); });
    for (const auto& [index, value] : tiny)
        table[std::size_t(index)].z = value;
    return table;
}

std::vector<ExtendedPassEntry> ExtendedPassTableOf(OrbitValues<ComplexExp> z, std::int32_t last,
                                                   unsigned threads) {
    return EntriesOf<ExtendedPassEntry>(last, threads, [&](std::size_t m) { return z[m]; });
}

void FillExtendedPassTable(std::vector<ExtendedPassEntry>& table, std::int32_t last,
                           const BlaTable<ExtendedNumbers>* bla, unsigned threads) {
    const std::int8_t* top = PassTop(bla);
    if (!top)
        return;
    // Every entry is made from the table alone, so parts of the orbit go to threads of their own.
    const auto fill = [&](std::int32_t m) {
        ExtendedPassEntry& entry = table[std::size_t(m)];
        const FloatExp anyR2 = LargestR2Tried(*bla, top, m);
        const FirstRun<ExtendedNumbers> first = FirstRunTried(*bla, top, m);
        const auto ordered = [](FloatExp r2) {
            return r2.m == 0.0 ? FloatExp{0.0, kZeroExponent} : r2;
        };
        entry.r2 = ordered(first.length != 0 ? first.r2 : FloatExp{});
        entry.anyR2 = ordered(anyR2);
        entry.lengthAndRun = std::uint64_t(first.length) | (first.run << 32);
    };
    ForEachPart(std::size_t(std::max(last - 1, 0)), std::size_t(1) << 12, threads,
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k)
                        fill(std::int32_t(k) + 1);
                });
}

} // namespace kurbo::render::deep
