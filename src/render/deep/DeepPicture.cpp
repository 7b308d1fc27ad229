#include "DeepPicture.h"

#include "ExtendedVectorPerturbation.h"
#include "FloatExpConversion.h"
#include "OrbitPrefix.h"
#include "Perturbation.h"
#include "VectorPerturbation.h"
#include "base/deep/ApReal.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <mutex>

namespace kurbo::render::deep {

namespace {

// The tables of the last few bounds asked for. The frames of a sequence come in the order of
// their widths, so the bound changes one way only and an older table is not asked for again;
// keeping them all would make a long sequence hold one table per factor 2 of its zoom.
template <class T>
class RecentTables {
public:
    template <class Build>
    std::shared_ptr<const T> get(std::int64_t key, const Build& build) {
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            if (m_entries[k].first == key) {
                std::rotate(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(k),
                            m_entries.begin() + std::ptrdiff_t(k) + 1);
                return m_entries.front().second;
            }
        }
        // The oldest goes before the new one is built, so that no more than kKeep tables are
        // held here at any time (a picture still using it keeps its own share).
        if (m_entries.size() >= kKeep)
            m_entries.pop_back();
        auto table = std::make_shared<const T>(build());
        m_entries.insert(m_entries.begin(), {key, table});
        return table;
    }

private:
    static constexpr std::size_t kKeep = 2;
    std::vector<std::pair<std::int64_t, std::shared_ptr<const T>>> m_entries;
};

} // namespace

// The table of the double type together with the same runs laid out for the vector loop.
struct DoubleTables {
    BlaTable<DoubleNumbers> bla;
    std::shared_ptr<std::vector<PassEntry>> passes; // with the orbit's doubles
};

// The same for the extended type.
struct ExtendedTables {
    BlaTable<ExtendedNumbers> bla;
    std::shared_ptr<std::vector<ExtendedPassEntry>> passes; // with the orbit in this type
};

struct DeepReference::Cache {
    // The orbit in the extended type, as the first table of that type keeps it in its entries,
    // from which every later table of the type takes it.
    std::shared_ptr<const std::vector<ExtendedPassEntry>> extended;
    // The indexes whose doubles the extended values do not give back exactly (those below the
    // double's normal range, mostly), with their doubles: with these the extended entries
    // stand for the orbit's doubles too.
    std::vector<std::pair<std::int32_t, ComplexDouble>> doublesBeside;
    // The orbit's doubles once the first table of the double type keeps them in its entries:
    // the orbit lets its own go then, and every later table takes them from here.
    std::shared_ptr<const std::vector<PassEntry>> doubles;
    RecentTables<DoubleTables> doubleTables;
    RecentTables<ExtendedTables> extendedTables;
};

DeepReference::DeepReference(ReferenceOrbit orbit)
    : m_orbit(std::move(orbit)), m_last(m_orbit.last()), m_cache(std::make_unique<Cache>()) {}

std::vector<PassEntry> DeepReference::doubleEntries(unsigned threads) const {
    const Cache& cache = *m_cache;
    if (cache.doubles)
        return PassTableOf(OrbitOf(*cache.doubles), m_last, threads);
    if (!m_orbit.z.empty() || !cache.extended)
        return PassTableOf(m_orbit.z, m_last, threads);
    std::vector<PassEntry> entries = PassTableOf(*cache.extended, m_last, threads);
    for (const auto& [index, value] : cache.doublesBeside)
        entries[std::size_t(index)].z = value;
    return entries;
}

std::vector<ExtendedPassEntry> DeepReference::extendedEntries(unsigned threads) {
    Cache& cache = *m_cache;
    if (cache.extended)
        return ExtendedPassTableOf(OrbitOf(*cache.extended), m_last, threads);
    const OrbitValues<ComplexDouble> z =
        cache.doubles ? OrbitOf(*cache.doubles) : OrbitValues<ComplexDouble>(m_orbit.z);
    std::vector<ExtendedPassEntry> entries = ExtendedPassTableOf(z, m_orbit.tiny, m_last, threads);
    cache.doublesBeside.clear();
    for (std::size_t m = 0; m <= std::size_t(m_last); ++m) {
        const ComplexDouble back = DoublesOf(entries[m].z);
        if (std::bit_cast<std::uint64_t>(back.re) != std::bit_cast<std::uint64_t>(z[m].re) ||
            std::bit_cast<std::uint64_t>(back.im) != std::bit_cast<std::uint64_t>(z[m].im))
            cache.doublesBeside.emplace_back(std::int32_t(m), z[m]);
    }
    return entries;
}

void DeepReference::keepDoublesIn(std::shared_ptr<const std::vector<PassEntry>> entries) {
    m_cache->doubles = std::move(entries);
    std::vector<ComplexDouble>().swap(m_orbit.z);
}

void DeepReference::keepExtendedIn(std::shared_ptr<const std::vector<ExtendedPassEntry>> entries) {
    m_cache->extended = std::move(entries);
    std::vector<ComplexDouble>().swap(m_orbit.z);
}

DeepReference::~DeepReference() = default;

struct DeepPicture::Tables {
    // Shared with the reference, which may drop them while this picture still needs them.
    std::shared_ptr<const DoubleTables> doubleTables;
    const BlaTable<DoubleNumbers>* doubleBla = nullptr; // null without runs
    std::shared_ptr<const ExtendedTables> extendedTables;
    const BlaTable<ExtendedNumbers>* extendedBla = nullptr; // null without runs
    std::int32_t last = 0;
};

FloatExp PixelStep(const kurbo::deep::DecimalNumber& width, std::int32_t w) {
    kurbo::deep::ApReal value = kurbo::deep::ApReal::withBits(
        kurbo::deep::DecimalBits(std::size_t(width.significantDigits)));
    ReadDecimal(value, width);
    DivInt(value, value, w);
    return ToFloatExp(value);
}

namespace {

// The bound of |dc| over the picture and its border cells, raised to a power of two, so that
// pictures of nearly the same width share their tables.
std::int64_t offsetBoundExponent(FloatExp step, std::int32_t w, std::int32_t h) {
    const double halfDiagonal = std::sqrt(double(w) * w + double(h) * h) / 2.0 + 1.0;
    const FloatExp bound = step * FloatExp::make(halfDiagonal);
    return std::int64_t(std::ceil(bound.log2()));
}

} // namespace

DeepPicture::DeepPicture(DeepReference& reference, const DeepView& view, BlaUse bla,
                         unsigned threads)
    : DeepPicture(reference, view, bla, threads, false) {}

DeepPicture::DeepPicture(DeepReference& prefix, const DeepView& view, OverPrefix)
    : DeepPicture(prefix, view, BlaUse::On, 1, true) {
    if (m_path != NumberPath::Double || !m_tables->doubleBla) {
        m_settledBelow = 1;
        return;
    }
    m_settledBelow = FirstUnsettledIndex(*m_tables->doubleBla, m_tables->last);
    // Z beyond any escape: a pass from there ends the pixel at once, before it reads a run.
    std::vector<PassEntry>& entries = *m_tables->doubleTables->passes;
    for (std::size_t m = std::size_t(m_settledBelow); m < entries.size(); ++m)
        entries[m].z = {1e300, 1e300};
}

DeepPicture::DeepPicture(DeepReference& reference, const DeepView& view, BlaUse bla,
                         unsigned tableThreads, bool overPrefix)
    : m_view(view), m_tables(std::make_unique<Tables>()) {
    assert(overPrefix || reference.orbit().depth >= view.depth || reference.orbit().escaped);
    (void)overPrefix;
    m_settledBelow = reference.last() + 1;
    // Shorter orbits build their tables in milliseconds on one thread, and threads of their own
    // would wait for cores on a machine busy with other work (the parts of a batch, say).
    constexpr std::int32_t kLeastStepsOnThreads = std::int32_t(1) << 18;
    const unsigned threads = reference.last() >= kLeastStepsOnThreads ? tableThreads : 1;
    m_step = PixelStep(view.width, view.w);
    m_stepDouble = m_step.toDouble();
    m_path = PathOf(m_step);
    DeepReference::Cache& cache = reference.cache();
    const std::int32_t last = reference.last();
    m_tables->last = last;
    const std::int64_t boundExponent = offsetBoundExponent(m_step, view.w, view.h);
    if (m_path == NumberPath::Double) {
        if (bla == BlaUse::On) {
            m_tables->doubleTables = cache.doubleTables.get(boundExponent, [&] {
                // The entries first, and the orbit's own doubles let go once they hold them, so
                // that the two are not kept at once while the runs are built.
                DoubleTables tables;
                tables.passes =
                    std::make_shared<std::vector<PassEntry>>(reference.doubleEntries(threads));
                if (!cache.doubles)
                    reference.keepDoublesIn(tables.passes);
                tables.bla = BuildBla<DoubleNumbers>(OrbitOf(*tables.passes), last,
                                                     std::ldexp(1.0, int(boundExponent)), threads);
                FillPassTable(*tables.passes, last, &tables.bla, threads);
                return tables;
            });
            m_tables->doubleBla = &m_tables->doubleTables->bla;
        } else {
            auto tables = std::make_shared<DoubleTables>();
            tables->passes =
                std::make_shared<std::vector<PassEntry>>(reference.doubleEntries(threads));
            m_tables->doubleTables = std::move(tables);
        }
    } else {
        const auto entries = [&] {
            return std::make_shared<std::vector<ExtendedPassEntry>>(
                reference.extendedEntries(threads));
        };
        if (bla == BlaUse::On) {
            m_tables->extendedTables = cache.extendedTables.get(boundExponent, [&] {
                ExtendedTables tables;
                tables.passes = entries();
                if (!cache.extended)
                    reference.keepExtendedIn(tables.passes);
                tables.bla = BuildBla<ExtendedNumbers>(OrbitOf(*tables.passes), last,
                                                       FloatExp{0.5, boundExponent + 1}, threads);
                FillExtendedPassTable(*tables.passes, last, &tables.bla, threads);
                return tables;
            });
            m_tables->extendedBla = &m_tables->extendedTables->bla;
        } else {
            auto tables = std::make_shared<ExtendedTables>();
            tables->passes = entries();
            m_tables->extendedTables = std::move(tables);
        }
    }
}

DeepPicture::~DeepPicture() = default;

std::int32_t DeepPicture::iterate(std::int32_t x, std::int32_t y,
                                  PerturbationCounters& counters) const {
    // x - w / 2 and h / 2 - y are exact halves; the products round once, like the extended
    // type's.
    const double dx = double(x) - double(m_view.w) / 2.0;
    const double dy = double(m_view.h) / 2.0 - double(y);
    const Tables& t = *m_tables;
    if (m_path == NumberPath::Double) {
        const ComplexDouble dc{m_stepDouble * dx, m_stepDouble * dy};
        return PerturbOverEntries(*t.doubleTables->passes, t.last, t.doubleBla, dc, m_view.depth,
                                  counters);
    }
    const ComplexExp dc =
        ComplexExp::fromParts(m_step * FloatExp::make(dx), m_step * FloatExp::make(dy));
    return PerturbOverEntries(*t.extendedTables->passes, t.last, t.extendedBla, dc, m_view.depth,
                              counters);
}

bool DeepPicture::computeCells(std::int32_t y, std::span<const std::int32_t> xs, std::int32_t* out,
                               const std::atomic<bool>* cancel,
                               PerturbationCounters& counters) const {
    if (m_path == NumberPath::Double) {
        // The offsets as iterate computes them; the whole row goes through the vector loop.
        const Tables& t = *m_tables;
        std::vector<double> dcRe(xs.size());
        for (std::size_t k = 0; k < xs.size(); ++k)
            dcRe[k] = m_stepDouble * (double(xs[k]) - double(m_view.w) / 2.0);
        const double dcIm = m_stepDouble * (double(m_view.h) / 2.0 - double(y));
        const VectorOrbit orbit{t.last, t.doubleBla, t.doubleTables->passes.get()};
        if (!PerturbRow(orbit, dcRe.data(), dcIm, xs.size(), m_view.depth, out, cancel, counters))
            return false;
        for (std::size_t k = 0; k < xs.size(); ++k)
            out[k] = m_view.depth - out[k];
        return true;
    }
    const Tables& t = *m_tables;
    const FloatExp dy = m_step * FloatExp::make(double(m_view.h) / 2.0 - double(y));
    std::vector<ComplexExp> dc(xs.size());
    for (std::size_t k = 0; k < xs.size(); ++k)
        dc[k] = ComplexExp::fromParts(
            m_step * FloatExp::make(double(xs[k]) - double(m_view.w) / 2.0), dy);
    const ExtendedVectorOrbit orbit{t.last, t.extendedBla, t.extendedTables->passes.get()};
    if (!PerturbRowExtended(orbit, dc.data(), xs.size(), m_view.depth, out, cancel, counters))
        return false;
    for (std::size_t k = 0; k < xs.size(); ++k)
        out[k] = m_view.depth - out[k];
    return true;
}

} // namespace kurbo::render::deep
