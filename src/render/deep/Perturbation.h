#pragma once
// Internal to the deep-zoom library: the perturbation loop and the bilinear approximation,
// written once for both number types.
#include "FloatExp.h"
#include "ParallelRanges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kurbo::render::deep {

// The arithmetic the loop needs, on doubles: for pixel steps down to about 1e-290.
struct DoubleNumbers {
    using Complex = ComplexDouble;
    using Real = double;
    static Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
    static Complex mul(Complex a, Complex b) {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    static Complex twice(Complex a) { return {a.re + a.re, a.im + a.im}; }
    static Complex one() { return {1.0, 0.0}; }
    static Real norm(Complex a) { return a.re * a.re + a.im * a.im; }
    static Real real(FloatExp a) { return a.toDouble(); }
    static Real zero() { return 0.0; }
    static bool less(Real a, Real b) { return a < b; }
    static bool usable(Complex a) { return std::isfinite(a.re) && std::isfinite(a.im); }
    static Real sqrt(Real a) { return std::sqrt(a); }
};

// The same with a separate exponent, for the differences below a double's range.
struct ExtendedNumbers {
    using Complex = ComplexExp;
    using Real = FloatExp;
    static Complex add(const Complex& a, const Complex& b) { return a + b; }
    static Complex mul(const Complex& a, const Complex& b) { return a * b; }
    static Complex twice(const Complex& a) { return timesTwo(a); }
    static Complex one() { return ComplexExp::make(1.0, 0.0); }
    static Real norm(const Complex& a) { return a.norm(); }
    static Real real(FloatExp a) { return a; }
    static Real zero() { return {}; }
    static bool less(Real a, Real b) { return a < b; }
    static bool usable(const Complex&) { return true; }
    static Real sqrt(Real a) { return kurbo::render::deep::sqrt(a); }
};

// The values Z_0 .. Z_last of a reference orbit where they lie: in an array of their own, or
// every stride bytes in the entries of a table that keeps them beside what its loop reads.
template <class Complex>
class OrbitValues {
public:
    OrbitValues(const std::vector<Complex>& values)
        : m_first(reinterpret_cast<const char*>(values.data())), m_stride(sizeof(Complex)) {}
    OrbitValues(const Complex* first, std::size_t stride)
        : m_first(reinterpret_cast<const char*>(first)), m_stride(stride) {}

    const Complex& operator[](std::size_t k) const {
        return *reinterpret_cast<const Complex*>(m_first + k * m_stride);
    }

private:
    const char* m_first;
    std::size_t m_stride;
};

// How often the loop did what, summed over the pixels of a picture.
struct PerturbationCounters {
    std::int64_t steps = 0;    // single perturbation steps
    std::int64_t blaSteps = 0; // applications of a bilinear approximation
    std::int64_t skipped = 0;  // iterations those applications stood for
    std::int64_t rebases = 0;  // returns to the start of the reference orbit

    PerturbationCounters& operator+=(const PerturbationCounters& o) {
        steps += o.steps;
        blaSteps += o.blaSteps;
        skipped += o.skipped;
        rebases += o.rebases;
        return *this;
    }
};

// A run of 2^level iterations from reference index m, as dz -> a dz + b dc, accurate while
// |dz|^2 < r2 for every pixel whose |dc| is at most the bound the table was built for.
template <class N>
struct BlaEntry {
    typename N::Complex a;
    typename N::Complex b;
    typename N::Real r2;
};

// The coefficients of a run, apart from its radius: the vector loop reads them from here
// (32 bytes of the double type, one aligned load), where their radii would only be in the way.
template <class N>
struct RunCoefficients {
    typename N::Complex a;
    typename N::Complex b;
};

// Runs stored as coefficients and radii in two arrays, so that a search through radii touches
// only those.
template <class N>
struct RunArray {
    std::vector<RunCoefficients<N>> coefficients;
    std::vector<typename N::Real> r2;

    std::size_t size() const { return r2.size(); }
    void resize(std::size_t n) {
        coefficients.resize(n);
        r2.resize(n);
    }
    void set(std::size_t k, const BlaEntry<N>& e) {
        coefficients[k] = {e.a, e.b};
        r2[k] = e.r2;
    }
    void push_back(const BlaEntry<N>& e) {
        coefficients.push_back({e.a, e.b});
        r2.push_back(e.r2);
    }
    BlaEntry<N> operator[](std::size_t k) const {
        return {coefficients[k].a, coefficients[k].b, r2[k]};
    }
};

// The set bits of x, inline: std::popcount is a call into the compiler's library where the
// instruction set is not known to have one, and the scalar loop counts at every ladder.
inline std::size_t BitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return std::size_t((x * 0x0101010101010101u) >> 56);
}

// Run j, k (level j >= 1) covers the 2^j iterations from reference index 1 + k * 2^j; the runs
// of all levels lie in one array, level j from levelStart[j - 1] on. Single steps are not
// stored: applying one costs as much as the step itself.
template <class N>
struct BlaTable {
    RunArray<N> runs;
    std::vector<std::size_t> levelStart; // one more than there are levels: the end of the last

    std::int32_t levelCount() const { return std::int32_t(levelStart.size()) - 1; }
    std::size_t levelSize(std::int32_t j) const {
        return levelStart[std::size_t(j)] - levelStart[std::size_t(j - 1)];
    }
    std::size_t at(std::int32_t j, std::size_t k) const {
        return levelStart[std::size_t(j - 1)] + k;
    }
    BlaEntry<N> level(std::int32_t j, std::size_t k) const { return runs[at(j, k)]; }

    // For reference index m, top[m - 1] & kTopLevel is the highest level whose run from m can
    // be valid for some dz at all (a radius above 0), 0 for none: runs that pass close to 0
    // have none, and the search for a run starts below them. top[m - 1] & kLadderHere marks the
    // indexes where a ladder starts.
    std::vector<std::int8_t> top;
    static constexpr std::int8_t kTopLevel = 0x3f;
    static constexpr std::int8_t kLadderHere = 0x40;
    // Ladders of runs from reference index 1, where every rebased pixel goes on, and from the
    // index after each pass of the reference close to 0 (at the period of the minibrot it lies
    // in, say), where pixels that follow it go on: each rung is the one before lengthened by
    // the longest run that keeps a radius. Runs of the levels break at such passes into one
    // run per bit of the period; a ladder spans the period in one. The ladders are numbered in
    // the order of the indexes they start at; ladder k's rungs are ladder[ladderBegin[k]] up to
    // ladder[ladderBegin[k + 1]] (exclusive), rung r standing for ladderLength[r] iterations,
    // the longest last.
    std::vector<std::int32_t> ladderBegin;
    RunArray<N> ladder;
    std::vector<std::int32_t> ladderLength;
    // Bit (m - 1) % 64 of ladderBits[(m - 1) / 64] is set where a ladder starts at index m, and
    // laddersBefore[w] counts the ladders before word w: a few operations find the ladder of an
    // index (a search through the starts took a tenth of the passes that meet one).
    std::vector<std::uint64_t> ladderBits;
    std::vector<std::int32_t> laddersBefore;

    std::size_t ladderCount() const { return ladderBegin.empty() ? 0 : ladderBegin.size() - 1; }
    // The number of the ladder starting at reference index m, which top marks as one.
    std::size_t ladderAt(std::int32_t m) const {
        const std::size_t index = std::size_t(m - 1);
        const std::size_t word = index >> 6;
        const std::uint64_t below = (std::uint64_t(1) << (index & 63)) - 1;
        return std::size_t(laddersBefore[word]) + BitCount(ladderBits[word] & below);
    }
};

// A run of a table by its place: among the levels' runs, or with kLadderRun among the ladders'
// rungs. The vector loops keep such places in their entries.
inline constexpr std::uint64_t kLadderRun = std::uint64_t(1) << 31;
template <class N>
const RunCoefficients<N>& RunAt(const BlaTable<N>& bla, std::uint64_t run) {
    const std::size_t k = std::size_t(run & (kLadderRun - 1));
    return (run & kLadderRun) != 0 ? bla.ladder.coefficients[k] : bla.runs.coefficients[k];
}

// Relative size of the neglected square term dz^2 against the linear term 2 Z dz, at most; of
// the order of the rounding of the perturbation step itself.
inline constexpr double kBlaEpsilon = 0x1p-40;

// The steps of building a table, for the orbit z[0..last] and pixels with |dc| <= dcBound. A
// run under construction keeps its radius r, not only r^2, and the sizes of its coefficients:
// the merges are computed from these.
template <class N>
class BlaBuilder {
public:
    using Complex = typename N::Complex;
    using Real = typename N::Real;

    BlaBuilder(OrbitValues<Complex> z, std::int32_t last, Real dcBound, unsigned threads)
        : m_z(z), m_last(last), m_dcBound(dcBound), m_epsilon(N::real(FloatExp::make(kBlaEpsilon))),
          m_singles(std::size_t(std::max(last - 1, 0))), m_threads(std::max(threads, 1u)) {}

    BlaTable<N> build() {
        BlaTable<N> table;
        buildLevels(table);
        findTops(table);
        buildLadders(table);
        return table;
    }

private:
    struct Work {
        BlaEntry<N> entry;
        Real r;
        Real aSize;
        Real bSize;
    };

    // A run with its radius; one that is not usable has none.
    static Work finish(BlaEntry<N> e, Real r) {
        Work w;
        if (!N::usable(e.a) || !N::usable(e.b) || !N::less(N::zero(), r)) {
            e = {};
            r = N::zero();
        }
        e.r2 = r * r;
        w.entry = e;
        w.r = r;
        w.aSize = N::sqrt(N::norm(e.a));
        w.bSize = N::sqrt(N::norm(e.b));
        return w;
    }

    // A stored run, its radius taken from r^2.
    static Work stored(const BlaEntry<N>& e) {
        Work w;
        w.entry = e;
        w.r = N::sqrt(e.r2);
        w.aSize = N::sqrt(N::norm(e.a));
        w.bSize = N::sqrt(N::norm(e.b));
        return w;
    }

    // The single step from reference index 1 + index, made when asked for: kept, the steps
    // would be the largest part of the memory the building touches.
    Work single(std::size_t index) const {
        BlaEntry<N> e;
        e.a = N::twice(m_z[index + 1]);
        e.b = N::one();
        return finish(e, m_epsilon * N::sqrt(N::norm(e.a)));
    }

    // x, then y.
    Work merge(const Work& x, const Work& y) const {
        BlaEntry<N> e;
        e.a = N::mul(y.entry.a, x.entry.a);
        e.b = N::add(N::mul(y.entry.a, x.entry.b), y.entry.b);
        // y's start must stay within its radius: |a_x dz + b_x dc| < r_y.
        Real r = x.r;
        if (N::less(N::zero(), x.aSize)) {
            const Real room = y.r - x.bSize * m_dcBound;
            const Real ry = N::less(N::zero(), room) ? room / x.aSize : N::zero();
            r = N::less(ry, r) ? ry : r;
        } else {
            r = N::zero();
        }
        return finish(e, r);
    }

    // Merges runs given in order into the levels above `base`, as a binary counter: one run of
    // each level waits for its partner, so that no level is held twice while the next is built.
    // The k-th run of level j (above base) goes to levels[j - 1][first[j] + k]; a run of level
    // `highest` is handed to done instead.
    class Counter {
    public:
        Counter(const BlaBuilder& builder, BlaTable<N>& table, std::size_t base,
                std::size_t highest, std::vector<std::size_t> first)
            : m_builder(builder), m_table(table), m_base(base), m_highest(highest),
              m_waiting(highest - base), m_isWaiting(highest - base, 0), m_next(std::move(first)) {}

        template <class Done>
        void add(Work run, const Done& done) {
            for (std::size_t j = m_base;; ++j) {
                if (j == m_highest) {
                    done(run);
                    return;
                }
                const std::size_t w = j - m_base;
                if (!m_isWaiting[w]) {
                    m_waiting[w] = run;
                    m_isWaiting[w] = 1;
                    return;
                }
                run = m_builder.merge(m_waiting[w], run);
                m_isWaiting[w] = 0;
                m_table.runs.set(m_table.at(std::int32_t(j + 1), m_next[j + 1]++), run.entry);
            }
        }

    private:
        const BlaBuilder& m_builder;
        BlaTable<N>& m_table;
        std::size_t m_base;
        std::size_t m_highest;
        std::vector<Work> m_waiting;
        std::vector<char> m_isWaiting;
        std::vector<std::size_t> m_next;
    };

    // Level j holds the runs of 2^j steps over consecutive blocks of the single steps, each the
    // merge of two runs of level j - 1, as long as a level has two runs to merge. Long orbits
    // are cut into parts of 2^cut steps, whose levels up to cut are built on threads of their
    // own; the levels above are merged from the parts' runs of level cut. Each run is the same
    // merge of the same two runs either way.
    void buildLevels(BlaTable<N>& table) const {
        std::size_t levels = 0;
        while ((m_singles >> (levels + 1)) >= 1)
            ++levels;
        table.levelStart.assign(levels + 1, 0);
        for (std::size_t j = 1; j <= levels; ++j)
            table.levelStart[j] = table.levelStart[j - 1] + (m_singles >> j);
        table.runs.resize(table.levelStart[levels]);
        // Parts of at least 2^10 steps, four for each thread where the orbit is that long.
        std::size_t cut = levels;
        if (m_threads > 1)
            while (cut > 10 && (m_singles >> cut) < 4 * std::size_t(m_threads))
                --cut;
        const std::size_t parts = m_singles >> cut;
        std::vector<Work> partRuns(parts);
        // The steps from `begin` on, up to the end or a part's end; no run of level cut is made
        // in the last, shorter piece.
        const auto buildPart = [&](std::size_t begin, std::size_t end) {
            std::vector<std::size_t> first(levels + 1, 0);
            for (std::size_t j = 1; j <= levels; ++j)
                first[j] = begin >> j;
            Counter counter(*this, table, 0, cut, first);
            for (std::size_t k = begin; k < end; ++k)
                counter.add(single(k), [&](const Work& run) { partRuns[begin >> cut] = run; });
        };
        ForEachPart(m_singles, std::size_t(1) << cut, m_threads,
                    [&](std::size_t begin, std::size_t end) { buildPart(begin, end); });
        if (cut == levels)
            return;
        std::vector<std::size_t> first(levels + 1, 0);
        Counter upper(*this, table, cut, levels, first);
        for (const Work& run : partRuns)
            upper.add(run, [](const Work&) {});
    }

    // For each index the highest level whose run from there has a radius.
    void findTops(BlaTable<N>& table) const {
        table.top.assign(m_singles, 0);
        const std::int32_t levels = table.levelCount();
        ForEachPart(m_singles, std::size_t(1) << 16, m_threads,
                    [&](std::size_t begin, std::size_t end) {
                        for (std::size_t index = begin; index < end; ++index) {
                            const std::int32_t aligned =
                                index == 0 ? levels : std::min(levels, std::countr_zero(index));
                            for (std::int32_t j = aligned; j >= 1; --j) {
                                const std::size_t k = index >> j;
                                if (k < table.levelSize(j) &&
                                    N::less(N::zero(), table.runs.r2[table.at(j, k)])) {
                                    table.top[index] = std::int8_t(j);
                                    break;
                                }
                            }
                        }
                    });
    }

    // From position on, the longest aligned run (or single step) at each point that still leaves
    // the whole a radius; every lengthening is a rung of the ladder.
    void climb(BlaTable<N>& table, std::int32_t position) const {
        Work run{};
        bool first = true;
        while (position + 1 <= m_last) {
            const std::uint32_t index = std::uint32_t(position - 1);
            const std::int32_t levels = table.levelCount();
            std::int32_t j = index == 0 ? levels : std::min(levels, std::countr_zero(index));
            bool lengthened = false;
            for (; j >= 0 && !lengthened; --j) {
                Work block;
                if (j == 0) {
                    block = single(index);
                } else {
                    if ((index >> j) >= table.levelSize(j))
                        continue;
                    block = stored(table.level(j, index >> j));
                }
                if (!N::less(N::zero(), block.r))
                    continue;
                const Work longer = first ? block : merge(run, block);
                if (N::less(N::zero(), longer.r)) {
                    const std::int32_t length =
                        (std::int32_t(1) << j) + (first ? 0 : table.ladderLength.back());
                    run = longer;
                    first = false;
                    position += std::int32_t(1) << j;
                    table.ladder.push_back(run.entry);
                    table.ladderLength.push_back(length);
                    lengthened = true;
                }
            }
            if (!lengthened)
                break;
        }
    }

    // The ladders from index 1 and from the index after each pass close to 0: |Z| below 2^-20,
    // far below the orbit's usual sizes. The number of ladders is bounded so that an orbit that
    // lingers near 0 cannot fill the memory.
    void buildLadders(BlaTable<N>& table) const {
        constexpr std::size_t kMaxLadders = std::size_t(1) << 16;
        const Real near = N::real(FloatExp{0.5, -39});
        table.ladderBits.assign((m_singles + 63) / 64, 0);
        for (std::int32_t m = 1; m + 1 <= m_last && table.ladderBegin.size() < kMaxLadders; ++m) {
            if (m != 1 && !N::less(N::norm(m_z[std::size_t(m - 1)]), near))
                continue;
            table.top[std::size_t(m - 1)] |= BlaTable<N>::kLadderHere;
            table.ladderBits[std::size_t(m - 1) >> 6] |= std::uint64_t(1) << ((m - 1) & 63);
            table.ladderBegin.push_back(std::int32_t(table.ladder.size()));
            climb(table, m);
        }
        table.ladderBegin.push_back(std::int32_t(table.ladder.size()));
        table.laddersBefore.resize(table.ladderBits.size());
        std::int32_t before = 0;
        for (std::size_t w = 0; w < table.ladderBits.size(); ++w) {
            table.laddersBefore[w] = before;
            before += std::popcount(table.ladderBits[w]);
        }
    }

    OrbitValues<Complex> m_z;
    std::int32_t m_last;
    Real m_dcBound;
    Real m_epsilon;
    std::size_t m_singles;
    unsigned m_threads;
};

// Builds the table for the orbit z[0..last] and pixels with |dc| <= dcBound, on up to that
// many threads; the table does not depend on their number.
template <class N>
BlaTable<N> BuildBla(OrbitValues<typename N::Complex> z, std::int32_t last,
                     typename N::Real dcBound, unsigned threads = 1) {
    return BlaBuilder<N>(z, last, dcBound, threads).build();
}

// Where one pixel's loop stands: z = Z[m] + dz after it iterations.
template <class N>
struct PerturbLane {
    typename N::Complex dz;
    std::int32_t m = 1;
    std::int32_t it = 0;
};

// One pass of the loop of Perturb for a pixel with it < n: a single step, an application of a
// bilinear approximation, or a return to the reference's start followed by a single step.
// Returns true, leaving the lane as it is, when z has escaped: the count is then lane.it, as it
// is once lane.it reaches n. top is the table's top.data(), or null without a table. Always
// inlined: as a call, the lane went through memory at every pass, which made the loop of the
// extended type 15 % slower.
template <class N>
[[gnu::always_inline]] inline bool
PerturbPass(OrbitValues<typename N::Complex> z, std::int32_t last, const BlaTable<N>* bla,
            const std::int8_t* top, const typename N::Complex& dc, std::int32_t n,
            PerturbLane<N>& lane, PerturbationCounters& local) {
    using Complex = typename N::Complex;
    using Real = typename N::Real;
    const Real four = N::real(FloatExp::make(4.0));
    Complex& dz = lane.dz;
    std::int32_t& m = lane.m;
    std::int32_t& it = lane.it;
    const Complex full = N::add(z[std::size_t(m)], dz);
    const Real r2 = N::norm(full);
    if (N::less(four, r2))
        return true;
    const Real dz2 = N::norm(dz);
    if (m == last || N::less(r2, dz2)) {
        dz = full;
        m = 0;
        ++local.rebases;
    } else if (top) {
        const std::uint32_t index = std::uint32_t(m - 1);
        const std::int8_t here = top[index];
        // dz <- a dz + b dc
        const auto apply = [&](const RunCoefficients<N>& e, std::int32_t length) {
            dz = N::add(N::mul(e.a, dz), N::mul(e.b, dc));
            m += length;
            it += length;
            ++local.blaSteps;
            local.skipped += length;
        };
        if (here & BlaTable<N>::kLadderHere) {
            // The longest rung of the ladder that fits the depth and holds dz.
            const std::size_t ladder = bla->ladderAt(m);
            const std::size_t lowest = std::size_t(bla->ladderBegin[ladder]);
            for (std::size_t k = std::size_t(bla->ladderBegin[ladder + 1]); k-- > lowest;) {
                const std::int32_t length = bla->ladderLength[k];
                if (it + length <= n && N::less(dz2, bla->ladder.r2[k])) {
                    apply(bla->ladder.coefficients[k], length);
                    return false;
                }
            }
        }
        // The longest run from m that fits the depth and whose radius holds dz; shorter runs
        // from the same index have radii at least as large.
        for (std::int32_t j = here & BlaTable<N>::kTopLevel; j >= 1; --j) {
            const std::int32_t length = std::int32_t(1) << j;
            if (it + length > n)
                continue;
            const std::size_t at = bla->at(j, index >> j);
            if (N::less(dz2, bla->runs.r2[at])) {
                apply(bla->runs.coefficients[at], length);
                return false;
            }
        }
    }
    // dz <- (2 Z + dz) dz + dc
    dz = N::add(N::mul(N::add(N::twice(z[std::size_t(m)]), dz), dz), dc);
    ++m;
    ++it;
    ++local.steps;
    return false;
}

// Calls take(entry, length) for every run a pass at reference index m (1 <= m < last) may
// take, in the order PerturbPass tries them: the rungs of a ladder starting at m, longest
// first, then the runs of the levels from the highest down. top is the table's top.data().
template <class N, class Take>
void ForEachRunTried(const BlaTable<N>& bla, const std::int8_t* top, std::int32_t m, Take take) {
    const std::size_t index = std::size_t(m - 1);
    if (top[index] & BlaTable<N>::kLadderHere) {
        const std::size_t ladder = bla.ladderAt(m);
        const std::size_t lowest = std::size_t(bla.ladderBegin[ladder]);
        for (std::size_t k = std::size_t(bla.ladderBegin[ladder + 1]); k-- > lowest;)
            take(bla.ladder[k], bla.ladderLength[k]);
    }
    for (std::int32_t j = top[index] & BlaTable<N>::kTopLevel; j >= 1; --j)
        take(bla.level(j, index >> j), std::int32_t(1) << j);
}

// The largest r2 of the runs ForEachRunTried takes at m, read from the radii alone.
template <class N>
typename N::Real LargestR2Tried(const BlaTable<N>& bla, const std::int8_t* top, std::int32_t m) {
    typename N::Real largest = N::zero();
    const auto take = [&](typename N::Real r2) {
        if (N::less(largest, r2))
            largest = r2;
    };
    const std::size_t index = std::size_t(m - 1);
    if (top[index] & BlaTable<N>::kLadderHere) {
        const std::size_t ladder = bla.ladderAt(m);
        for (std::size_t k = std::size_t(bla.ladderBegin[ladder]);
             k < std::size_t(bla.ladderBegin[ladder + 1]); ++k)
            take(bla.ladder.r2[k]);
    }
    for (std::int32_t j = top[index] & BlaTable<N>::kTopLevel; j >= 1; --j)
        take(bla.runs.r2[bla.at(j, index >> j)]);
    return largest;
}

// The run ForEachRunTried takes first at m: its place (as RunAt takes it), radius and length,
// the length 0 where no run is tried.
template <class N>
struct FirstRun {
    std::uint64_t run = 0;
    typename N::Real r2 = N::zero();
    std::int32_t length = 0;
};
template <class N>
FirstRun<N> FirstRunTried(const BlaTable<N>& bla, const std::int8_t* top, std::int32_t m) {
    const std::size_t index = std::size_t(m - 1);
    if (top[index] & BlaTable<N>::kLadderHere) {
        const std::size_t ladder = bla.ladderAt(m);
        if (bla.ladderBegin[ladder + 1] > bla.ladderBegin[ladder]) {
            const std::size_t k = std::size_t(bla.ladderBegin[ladder + 1] - 1);
            return {std::uint64_t(k) | kLadderRun, bla.ladder.r2[k], bla.ladderLength[k]};
        }
    }
    if (const std::int32_t j = top[index] & BlaTable<N>::kTopLevel; j > 0) {
        const std::size_t k = bla.at(j, index >> j);
        return {std::uint64_t(k), bla.runs.r2[k], std::int32_t(1) << j};
    }
    return {};
}

// The table's top.data() for PerturbPass: null without a table or without any run in it.
template <class N>
const std::int8_t* PassTop(const BlaTable<N>* bla) {
    return bla && bla->levelCount() > 0 ? bla->top.data() : nullptr;
}

// The viewer's count for one pixel, dc its offset from the reference's centre: with z_0 = c,
// the first m < n with |z_m|^2 > 4, or n. z = Z[m] + dz follows the reference and returns to
// its start (rebasing) when |z| < |dz| or the reference ends, so that dz never has to carry a
// value the reference would carry better.
template <class N>
std::int32_t Perturb(OrbitValues<typename N::Complex> orbit, std::int32_t last,
                     const BlaTable<N>* bla, typename N::Complex dc, std::int32_t n,
                     PerturbationCounters& counters) {
    // Counted here and added once: the table's bytes may alias anything, so counters kept in
    // memory would be stored and loaded again around every look at the table.
    PerturbationCounters local;
    const std::int8_t* top = PassTop(bla);
    PerturbLane<N> lane{dc, 1, 0};
    while (lane.it < n && !PerturbPass(orbit, last, bla, top, dc, n, lane, local)) {
    }
    counters += local;
    return lane.it;
}

} // namespace kurbo::render::deep
