// The vector loop is compiled once for every instruction set Highway targets on this
// architecture, like the fast kernel, and runs on the one that kernel chose.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "VectorPerturbation.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "LaneBook.h"
#include "VectorPerturbation.h"
#include "render/LanePacking.h"

HWY_BEFORE_NAMESPACE();
namespace kurbo::render::deep {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Only the x86 vectors of four and eight doubles fetch the lanes' entries fast enough; on
// narrower ones (Highway's gathers, emulated) the vector loop was slower than the scalar loop
// (0.8 times its speed on SSE4), which they take instead.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2

// Vectors of pixels iterated side by side. A pass is a long chain of dependent operations
// (the entry's loads and shuffles, the tests, the step), so one vector alone waits; on AVX-512
// two were 12 % slower than four, three 2 % slower, six and eight no faster.
constexpr std::size_t kVectors = 4;

// A pass of every lane: the entry of its index m (Z[m] and the run tried there) is fetched per
// lane; each lane either rebases and steps, applies the run, or steps, chosen by mask with the
// very operations of PerturbPass, and a lane that rebased may go on with the run from index 1
// in the same pass. A lane that escaped, reached the depth or might need a shorter run is
// handed to PerturbPass for one pass, and a lane whose pixel is done takes the next one.
class Lanes : public LaneBook<Lanes, kVectors * hn::MaxLanes(hn::ScalableTag<double>())> {
public:
    using D = hn::ScalableTag<double>;
    using DI = hn::RebindToSigned<D>;
    using V = hn::Vec<D>;
    using VI = hn::Vec<DI>;
    static constexpr std::size_t kLanesMax = hn::MaxLanes(D());
    static constexpr std::size_t kSlotsMax = kVectors * kLanesMax;

    Lanes(const VectorOrbit& orbit, const double* dcRe, double dcIm, std::size_t count,
          std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel)
        : LaneBook(count, n, counts, cancel), m_orbit(orbit), m_top(PassTop(orbit.bla)),
          m_dcRe(dcRe), m_dcIm(dcIm) {
        // The run from index 1, where every rebased lane goes on (none without a table).
        const PassEntry& start = (*orbit.passes)[1];
        if (orbit.bla && (start.anyR2AndLength & ((std::uint64_t(1) << kLengthBits) - 1)) != 0)
            m_startRun = PassRun(*orbit.bla, start.r2AndRun);
        fillAll();
    }

    bool run() {
        return render::RunOnFewerVectors<kVectors>(
            lanes(), [this](auto vectors) { return passes<decltype(vectors)::value>(); },
            [this] { return m_active; }, [this] { pack(); });
    }

private:
    friend class LaneBook<Lanes, kSlotsMax>;

    static std::size_t lanes() { return hn::Lanes(D()); }

    void fill(std::size_t s) {
        const std::int64_t pixel = take(s);
        if (pixel < 0) {
            empty(s);
            return;
        }
        m_dzr[s] = m_dcr[s] = m_dcRe[pixel];
        m_dzi[s] = m_dcIm;
        const ComplexDouble b = m_startRun.b;
        m_startBdcR[s] = b.re * m_dcr[s] - b.im * m_dcIm;
        m_startBdcI[s] = b.re * m_dcIm + b.im * m_dcr[s];
    }

    // An idle lane follows the reference itself (dz = dc = 0), which keeps its indexes valid;
    // whatever it meets is masked off.
    void empty(std::size_t s) {
        clear(s);
        m_dzr[s] = m_dcr[s] = m_dzi[s] = 0.0;
        m_startBdcR[s] = m_startBdcI[s] = 0.0;
    }

    void move(std::size_t from, std::size_t to) {
        m_dzr[to] = m_dzr[from];
        m_dzi[to] = m_dzi[from];
        m_dcr[to] = m_dcr[from];
        m_startBdcR[to] = m_startBdcR[from];
        m_startBdcI[to] = m_startBdcI[from];
    }

    // One pass of the scalar loop; true when the pixel escaped.
    HWY_NOINLINE bool pass(std::size_t s) {
        PerturbLane<DoubleNumbers> lane{
            {m_dzr[s], m_dzi[s]}, std::int32_t(m_m[s]), std::int32_t(m_it[s])};
        const bool escaped = PerturbPass(OrbitOf(*m_orbit.passes), m_orbit.last, m_orbit.bla, m_top,
                                         {m_dcr[s], m_dcIm}, m_n, lane, m_counters);
        m_dzr[s] = lane.dz.re;
        m_dzi[s] = lane.dz.im;
        m_m[s] = lane.m;
        m_it[s] = lane.it;
        return escaped;
    }

    // Four values of every lane: the test (the pass entry at m: Z[m], r2AndRun and
    // anyR2AndLength) or the coefficients of the run that entry refers to, which a pass may not
    // need.
    struct Fields {
        hn::Vec<D> v[4];
    };
    // Lanes at one index (two thirds of the passes in a minibrot: pixels near each other
    // choose the same runs) take its values as they are.
    static HWY_INLINE Fields fetchOne(const double* f) {
        const D d;
        return {{hn::Set(d, f[0]), hn::Set(d, f[1]), hn::Set(d, f[2]), hn::Set(d, f[3])}};
    }
    // Lane k's values are the four at at(k).
    template <class At>
    static HWY_INLINE Fields fetch(const At& at) {
        const auto row = [&](std::size_t lane) { return _mm256_loadu_pd(at(lane)); };
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        // Gathers of eight values cost about as much as eight loads each; so the lanes' values
        // are loaded and transposed instead, those of lanes k and k + 4 into one vector.
        __m512d x[4];
        for (std::size_t k = 0; k < 4; ++k)
            x[k] = _mm512_insertf64x4(_mm512_castpd256_pd512(row(k)), row(k + 4), 1);
        // Fields 0 and 2 (1 and 3) of lanes k and k + 1 in each half, then of all lanes.
        const __m512d a = _mm512_unpacklo_pd(x[0], x[1]);
        const __m512d b = _mm512_unpackhi_pd(x[0], x[1]);
        const __m512d c = _mm512_unpacklo_pd(x[2], x[3]);
        const __m512d e = _mm512_unpackhi_pd(x[2], x[3]);
        const __m512i even = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
        const __m512i odd = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
        return {
            { V{_mm512_permutex2var_pd(a, even, c)},
              V{_mm512_permutex2var_pd(b, even, e)},
              V{_mm512_permutex2var_pd(a, odd, c)},
              V { _mm512_permutex2var_pd(b, odd, e) } }};
#else
        // The same for four lanes: each lane's values are one vector.
        __m256d x[4];
        for (std::size_t k = 0; k < 4; ++k)
            x[k] = row(k);
        const __m256d a = _mm256_unpacklo_pd(x[0], x[1]);
        const __m256d b = _mm256_unpackhi_pd(x[0], x[1]);
        const __m256d c = _mm256_unpacklo_pd(x[2], x[3]);
        const __m256d e = _mm256_unpackhi_pd(x[2], x[3]);
        return {{V{_mm256_permute2f128_pd(a, c, 0x20)}, V{_mm256_permute2f128_pd(b, e, 0x20)},
                 V{_mm256_permute2f128_pd(a, c, 0x31)}, V{_mm256_permute2f128_pd(b, e, 0x31)}}};
#endif
    }

    // What every pass reads, the same for every lane.
    struct Constants {
        const PassEntry* entries;
        const RunCoefficients<DoubleNumbers>* runs[2]; // of the levels, of the ladders
        VI lengthBits;
        V four, dci, z0r, z0i;
        VI last;
        // Integer tests as the comparisons the instruction sets have.
        VI nPlusOne, nMinusOne, one;
    };
    HWY_INLINE Constants constants() const {
        const D d;
        const DI di;
        // An entry without a run refers to run 0 of the levels, which a pass that makes both
        // computations reads all the same: without a table, a run of zeros stands for it.
        static const RunCoefficients<DoubleNumbers> kNoRun{};
        const BlaTable<DoubleNumbers>* bla = m_orbit.bla;
        const RunCoefficients<DoubleNumbers>* levelRuns =
            bla && bla->runs.size() > 0 ? bla->runs.coefficients.data() : &kNoRun;
        const RunCoefficients<DoubleNumbers>* ladderRuns =
            bla && bla->ladder.size() > 0 ? bla->ladder.coefficients.data() : &kNoRun;
        return {m_orbit.passes->data(),
                {levelRuns, ladderRuns},
                hn::Set(di, (std::int64_t(1) << kLengthBits) - 1),
                hn::Set(d, 4.0),
                hn::Set(d, m_dcIm),
                hn::Set(d, (*m_orbit.passes)[0].z.re),
                hn::Set(d, (*m_orbit.passes)[0].z.im),
                hn::Set(di, m_orbit.last),
                hn::Set(di, std::int64_t(m_n) + 1),
                hn::Set(di, std::int64_t(m_n) - 1),
                hn::Set(di, 1)};
    }

    // The test of the lanes at the indexes at.
    static HWY_INLINE Fields fetchTest(const Constants& c, const std::int64_t* at) {
        return fetch([&](std::size_t lane) { return &c.entries[at[lane]].z.re; });
    }
    // The coefficients of the runs of the entries at the indexes at.
    static HWY_INLINE const double* runOf(const Constants& c, std::int64_t at) {
        const std::uint64_t word = c.entries[at].r2AndRun;
        return &c.runs[(word & kLadderRun) != 0 ? 1 : 0][word & (kLadderRun - 1)].a.re;
    }
    static HWY_INLINE Fields fetchRun(const Constants& c, const std::int64_t* at) {
        return fetch([&](std::size_t lane) { return runOf(c, at[lane]); });
    }

    // The entry of index 1, where every rebased lane goes on, and m_cycleAt, set from it.
    struct Start {
        bool usable;
        V zr, zi, r2, ar, ai;
        VI length;
        VI cycleAt;
    };
    HWY_INLINE Start startEntry() {
        const D d;
        const DI di;
        const PassEntry& e = (*m_orbit.passes)[1];
        const std::int64_t length =
            std::int64_t(e.anyR2AndLength & ((std::uint64_t(1) << kLengthBits) - 1));
        const bool usable = m_orbit.last > 1 && length > 0;
        m_cycleAt = usable ? 1 + length : 0;
        if (m_cycleAt > m_orbit.last)
            m_cycleAt = 0;
        const ComplexDouble z1 = e.z;
        return {usable,
                hn::Set(d, z1.re),
                hn::Set(d, z1.im),
                hn::Set(d, std::bit_cast<double>(e.r2AndRun)),
                hn::Set(d, m_startRun.a.re),
                hn::Set(d, m_startRun.a.im),
                hn::Set(di, length),
                hn::Set(di, m_cycleAt)};
    }

    // Inside a minibrot every pixel goes round the same way: the run from index 1 (the longest
    // rung of its ladder) takes it to index m_cycleAt, where it rebases, and the step from the
    // start brings it back to 1. While every busy lane of the first NV vectors does that, the
    // rounds are done here, the lanes kept in registers and the entries of both indexes the
    // same for all. The lanes stand at m_cycleAt before and after; a round in which some lane
    // would do anything else is left to the passes. False when cancelled.
    template <std::size_t NV>
    HWY_NOINLINE bool cycles(const Constants& c, const Start& start, PerturbationCounters& work) {
        const D d;
        const Round r = round();
        CycleLanes<NV> lanes = loadCycleLanes<NV>();
        std::int64_t rounds = 0;
        bool going = true;
        for (std::uint32_t k = 1;; ++k) {
            V nr[NV], ni[NV];
            bool all = true;
            for (std::size_t v = 0; v < NV; ++v) {
                const auto goesRound = roundOf(c, start, r, lanes, v, nr[v], ni[v]);
                all = all && hn::AllTrue(d, goesRound);
            }
            if (!all)
                break;
            for (std::size_t v = 0; v < NV; ++v) {
                lanes.dzr[v] = nr[v];
                lanes.dzi[v] = ni[v];
                lanes.it[v] = hn::Add(lanes.it[v], r.advance);
            }
            ++rounds;
            if (m_cancel && (k & 255) == 0 && m_cancel->load(std::memory_order_relaxed)) {
                going = false;
                break;
            }
        }
        storeCycleLanes(lanes);
        // Each round of a busy lane is a rebase with its step, and a run.
        work.steps += rounds * lanes.busy;
        work.rebases += rounds * lanes.busy;
        work.blaSteps += rounds * lanes.busy;
        return going;
    }

    // What a round reads besides the constants of the passes: the entry of m_cycleAt.
    struct Round {
        V zr, zi;
        hn::Mask<D> atLast; // index m_cycleAt rebases whatever dz when it is the orbit's end
        VI fitsBelow;       // the counts from which the whole round still fits the depth
        VI advance;         // a step and the run from 1
    };
    HWY_INLINE Round round() const {
        const D d;
        const DI di;
        const ComplexDouble& at = (*m_orbit.passes)[std::size_t(m_cycleAt)].z;
        const std::int64_t length = m_cycleAt;
        const auto atLast = hn::RebindMask(
            d, hn::Eq(hn::Set(di, m_cycleAt), hn::Set(di, std::int64_t(m_orbit.last))));
        return {hn::Set(d, at.re), hn::Set(d, at.im), atLast,
                hn::Set(di, std::int64_t(m_n) - length + 1), hn::Set(di, length)};
    }

    // The first NV vectors' lanes, held in registers while they go round.
    template <std::size_t NV>
    struct CycleLanes {
        V dzr[NV], dzi[NV], dcr[NV], bdr[NV], bdi[NV];
        VI it[NV];
        hn::Mask<D> idle[NV];
        std::int64_t busy = 0;
    };
    template <std::size_t NV>
    HWY_INLINE CycleLanes<NV> loadCycleLanes() const {
        const D d;
        const DI di;
        CycleLanes<NV> l;
        for (std::size_t v = 0; v < NV; ++v) {
            const std::size_t o = v * lanes();
            l.dzr[v] = hn::Load(d, m_dzr + o);
            l.dzi[v] = hn::Load(d, m_dzi + o);
            l.dcr[v] = hn::Load(d, m_dcr + o);
            l.bdr[v] = hn::Load(d, m_startBdcR + o);
            l.bdi[v] = hn::Load(d, m_startBdcI + o);
            l.it[v] = hn::Load(di, m_it + o);
            l.idle[v] = hn::RebindMask(d, hn::Lt(hn::Load(di, m_point + o), hn::Zero(di)));
            l.busy += std::int64_t(hn::CountTrue(d, hn::Not(l.idle[v])));
        }
        return l;
    }
    template <std::size_t NV>
    HWY_INLINE void storeCycleLanes(const CycleLanes<NV>& l) {
        const D d;
        const DI di;
        for (std::size_t v = 0; v < NV; ++v) {
            const std::size_t o = v * lanes();
            hn::Store(l.dzr[v], d, m_dzr + o);
            hn::Store(l.dzi[v], d, m_dzi + o);
            hn::Store(l.it[v], di, m_it + o);
        }
    }

    // A round of vector v: dz back at m_cycleAt in nr, ni; the lanes that go that way, idle too.
    template <std::size_t NV>
    static HWY_INLINE hn::Mask<D> roundOf(const Constants& c, const Start& start, const Round& r,
                                          const CycleLanes<NV>& l, std::size_t v, V& nr, V& ni) {
        const D d;
        // At m_cycleAt: no escape, a rebase, and room for the whole round.
        const V fr = hn::Add(r.zr, l.dzr[v]);
        const V fi = hn::Add(r.zi, l.dzi[v]);
        const V r2 = hn::Add(hn::Mul(fr, fr), hn::Mul(fi, fi));
        const V dz2 = hn::Add(hn::Mul(l.dzr[v], l.dzr[v]), hn::Mul(l.dzi[v], l.dzi[v]));
        const auto rebase = hn::Or(r.atLast, hn::Lt(r2, dz2));
        const auto fits = hn::RebindMask(d, hn::Lt(l.it[v], r.fitsBelow));
        const auto first = hn::AndNot(hn::Lt(c.four, r2), hn::And(rebase, fits));
        // The step from the start: dz <- (2 Z_0 + z) z + dc.
        const V tr = hn::Add(hn::Add(c.z0r, c.z0r), fr);
        const V ti = hn::Add(hn::Add(c.z0i, c.z0i), fi);
        const V sr = hn::Add(hn::Sub(hn::Mul(tr, fr), hn::Mul(ti, fi)), l.dcr[v]);
        const V si = hn::Add(hn::Add(hn::Mul(tr, fi), hn::Mul(ti, fr)), c.dci);
        // At 1: no escape, no rebase, and the run holds dz.
        const V gr = hn::Add(start.zr, sr);
        const V gi = hn::Add(start.zi, si);
        const V g2 = hn::Add(hn::Mul(gr, gr), hn::Mul(gi, gi));
        const V s2 = hn::Add(hn::Mul(sr, sr), hn::Mul(si, si));
        const auto second =
            hn::AndNot(hn::Or(hn::Lt(c.four, g2), hn::Lt(g2, s2)), hn::Lt(s2, start.r2));
        nr = hn::Add(hn::Sub(hn::Mul(start.ar, sr), hn::Mul(start.ai, si)), l.bdr[v]);
        ni = hn::Add(hn::Add(hn::Mul(start.ar, si), hn::Mul(start.ai, sr)), l.bdi[v]);
        return hn::Or(hn::And(first, second), l.idle[v]);
    }

    // Passes of the first NV vectors until all pixels are done (true), the call is cancelled
    // (false), or no pixel is waiting and the busy lanes would fit fewer vectors (true).
    template <std::size_t NV>
    bool passes() {
        const Constants c = constants();
        const Start start = startEntry();
        LocalCounters flush{m_counters, {}};
        PerturbationCounters& work = flush.counted;
        RunWindow window;
        Noted noted;
        for (std::uint32_t round = 1; m_active > 0; ++round) {
            if (m_cycleAt != 0 && allAtCycle<NV>(start.cycleAt) && !cycles<NV>(c, start, work))
                return false;
            for (std::size_t v = 0; v < NV; ++v)
                passVector(v, c, start, window, noted, work);
            if (attendNoted(noted, NV, lanes()))
                return true;
            if (cancelled(round))
                return false;
        }
        return true;
    }

    // Whether every busy lane of the first NV vectors stands at m_cycleAt.
    template <std::size_t NV>
    HWY_INLINE bool allAtCycle(VI cycleAt) const {
        const DI di;
        bool all = true;
        for (std::size_t v = 0; v < NV && all; ++v) {
            const std::size_t o = v * lanes();
            all = hn::AllTrue(di, hn::Or(hn::Eq(hn::Load(di, m_m + o), cycleAt),
                                         hn::Lt(hn::Load(di, m_point + o), hn::Zero(di))));
        }
        return all;
    }

    // Where runs are frequent (in a minibrot's surroundings, about half the passes), which of
    // the three cases comes next cannot be foreseen, and a wrong guess costs more than both
    // computations: then both are made every pass (4 % less time on the view 6e-50 wide at
    // depth 20000). Where runs are rare, a pass mostly only steps. Decided anew by the share of
    // the last kWindow vector passes in which some lane applied a run.
    struct RunWindow {
        static constexpr std::uint32_t kWindow = 256;
        std::uint32_t passes = 0, runPasses = 0;
        bool both = false;
        // Notes a pass; true when it makes both computations.
        HWY_INLINE bool note(bool anyRun) {
            runPasses += anyRun ? 1u : 0u;
            if (HWY_UNLIKELY(++passes == kWindow)) {
                both = runPasses * 16 > kWindow;
                passes = runPasses = 0;
            }
            return both;
        }
    };

    // The lanes of the vector at o as a pass finds them in the arrays (its next pass reads their
    // indexes there as plain numbers, long after they were stored, which costs less than taking
    // them out of a register), and what the test of their entries decided.
    struct Tested {
        bool same; // every lane at one index
        V dzr, dzi, dcr;
        VI m, it;
        V zr, zi, fr, fi; // Z at the lanes' indexes, and Z + dz
        VI length;
        hn::Mask<D> active, rebase, run;
        hn::Mask<D> ended;     // escaped or at the depth
        hn::Mask<D> attention; // busy and left to the scalar loop
        hn::Mask<D> moves;     // busy and passing here
    };
    HWY_INLINE Tested test(std::size_t o, const Constants& c) const {
        const D d;
        const DI di;
        Tested t;
        t.dzr = hn::Load(d, m_dzr + o);
        t.dzi = hn::Load(d, m_dzi + o);
        t.m = hn::Load(di, m_m + o);
        t.it = hn::Load(di, m_it + o);
        t.active = hn::RebindMask(d, hn::Gt(hn::Load(di, m_point + o), hn::Set(di, -1)));
        t.same = hn::AllTrue(d, hn::RebindMask(d, hn::Eq(t.m, hn::Set(di, m_m[o]))));
        const Fields test = t.same ? fetchOne(&c.entries[m_m[o]].z.re) : fetchTest(c, m_m + o);
        t.zr = test.v[0];
        t.zi = test.v[1];
        const V runR2 = test.v[2], anyR2 = test.v[3];
        t.fr = hn::Add(t.zr, t.dzr);
        t.fi = hn::Add(t.zi, t.dzi);
        const V r2 = hn::Add(hn::Mul(t.fr, t.fr), hn::Mul(t.fi, t.fi));
        const V dz2 = hn::Add(hn::Mul(t.dzr, t.dzr), hn::Mul(t.dzi, t.dzi));
        t.length = hn::And(hn::BitCast(di, anyR2), c.lengthBits);
        t.rebase = hn::Or(hn::RebindMask(d, hn::Eq(t.m, c.last)), hn::Lt(r2, dz2));
        const auto fits = hn::RebindMask(d, hn::Lt(hn::Add(t.it, t.length), c.nPlusOne));
        t.run = hn::AndNot(t.rebase, hn::And(fits, hn::Lt(dz2, runR2)));
        // Some run might still hold dz: the pass is left to the scalar loop. Not below anyR2
        // is not below any run's radius either, a NaN included.
        const auto undecided = hn::AndNot(hn::Or(t.run, t.rebase), hn::Lt(dz2, anyR2));
        const auto done = hn::RebindMask(d, hn::Gt(t.it, c.nMinusOne));
        t.ended = hn::Or(hn::Lt(c.four, r2), done);
        t.attention = hn::And(t.active, hn::Or(t.ended, undecided));
        // The other lanes make their pass all the same; these keep their state for the scalar
        // loop.
        t.moves = hn::AndNot(t.attention, t.active);
        t.dcr = hn::Load(d, m_dcr + o);
        return t;
    }

    // A lane's state after its pass.
    struct Next {
        V dzr, dzi;
        VI it, m;
    };

    // A pass of the vector v.
    HWY_INLINE void passVector(std::size_t v, const Constants& c, const Start& start,
                               RunWindow& window, Noted& noted, PerturbationCounters& work) {
        const D d;
        const DI di;
        const std::size_t o = v * lanes();
        const Tested t = test(o, c);
        Next next;
        nextDz(t, c, o, window, next.dzr, next.dzi);
        const VI advance = hn::IfThenElse(hn::RebindMask(di, t.run), t.length, c.one);
        next.it = hn::Add(t.it, advance);
        next.m = hn::IfThenElse(hn::RebindMask(di, t.rebase), c.one, hn::Add(t.m, advance));
        work.steps += std::int64_t(hn::CountTrue(d, hn::AndNot(t.run, t.moves)));
        work.blaSteps += std::int64_t(hn::CountTrue(d, hn::And(t.run, t.moves)));
        work.rebases += std::int64_t(hn::CountTrue(d, hn::And(t.rebase, t.moves)));
        if (start.usable && !hn::AllFalse(d, t.rebase))
            goOnAtStart(t, c, start, o, next, work);
        // Lanes for the scalar loop keep their state; they are attended to once every vector
        // has made its pass.
        const auto keepI = hn::RebindMask(di, t.attention);
        hn::Store(hn::IfThenElse(t.attention, t.dzr, next.dzr), d, m_dzr + o);
        hn::Store(hn::IfThenElse(t.attention, t.dzi, next.dzi), d, m_dzi + o);
        hn::Store(hn::IfThenElse(keepI, t.it, next.it), di, m_it + o);
        hn::Store(hn::IfThenElse(keepI, t.m, next.m), di, m_m + o);
        std::uint8_t bits[8] = {}, endedBits[8] = {};
        hn::StoreMaskBits(d, t.attention, bits);
        hn::StoreMaskBits(d, t.ended, endedBits);
        noted.note(v, bits[0], endedBits[0]);
    }

    // The lanes' dz after the pass. Pixels near each other follow the reference alike, so the
    // lanes of a vector mostly agree: about half the passes run in every busy lane and half in
    // none. An idle lane may take either value; its indexes stay valid.
    HWY_INLINE void nextDz(const Tested& t, const Constants& c, std::size_t o, RunWindow& window,
                           V& nr, V& ni) const {
        const D d;
        const bool anyRun = !hn::AllFalse(d, t.run);
        const bool both = window.note(anyRun);
        if (!both && !anyRun) {
            step(t, c, nr, ni);
        } else if (!both && hn::AllTrue(d, hn::Or(t.run, hn::Not(t.active)))) {
            apply(t, c, o, nr, ni);
        } else {
            V pr, pi;
            step(t, c, pr, pi);
            apply(t, c, o, nr, ni);
            nr = hn::IfThenElse(t.run, nr, pr);
            ni = hn::IfThenElse(t.run, ni, pi);
        }
    }

    // The step from m, or from the start for a lane that rebases: dz <- (2 Z + dz) dz + dc.
    static HWY_INLINE void step(const Tested& t, const Constants& c, V& outR, V& outI) {
        const V sr = hn::IfThenElse(t.rebase, c.z0r, t.zr);
        const V si = hn::IfThenElse(t.rebase, c.z0i, t.zi);
        const V wr = hn::IfThenElse(t.rebase, t.fr, t.dzr);
        const V wi = hn::IfThenElse(t.rebase, t.fi, t.dzi);
        const V tr = hn::Add(hn::Add(sr, sr), wr);
        const V ti = hn::Add(hn::Add(si, si), wi);
        outR = hn::Add(hn::Sub(hn::Mul(tr, wr), hn::Mul(ti, wi)), t.dcr);
        outI = hn::Add(hn::Add(hn::Mul(tr, wi), hn::Mul(ti, wr)), c.dci);
    }

    // The run: dz <- a dz + b dc.
    HWY_INLINE void apply(const Tested& t, const Constants& c, std::size_t o, V& outR,
                          V& outI) const {
        const Fields ab = t.same ? fetchOne(runOf(c, m_m[o])) : fetchRun(c, m_m + o);
        const V ar = ab.v[0], ai = ab.v[1], br = ab.v[2], bi = ab.v[3];
        outR = hn::Add(hn::Sub(hn::Mul(ar, t.dzr), hn::Mul(ai, t.dzi)),
                       hn::Sub(hn::Mul(br, t.dcr), hn::Mul(bi, c.dci)));
        outI = hn::Add(hn::Add(hn::Mul(ar, t.dzi), hn::Mul(ai, t.dzr)),
                       hn::Add(hn::Mul(br, c.dci), hn::Mul(bi, t.dcr)));
    }

    // A lane that rebased stands at index 1, whose entry is the same for every lane: the next
    // pass, if it applies the run of that entry, is done at once.
    HWY_INLINE void goOnAtStart(const Tested& t, const Constants& c, const Start& start,
                                std::size_t o, Next& next, PerturbationCounters& work) const {
        const D d;
        const DI di;
        const V nr = next.dzr, ni = next.dzi;
        const V gr = hn::Add(start.zr, nr);
        const V gi = hn::Add(start.zi, ni);
        const V g2 = hn::Add(hn::Mul(gr, gr), hn::Mul(gi, gi));
        const V n2 = hn::Add(hn::Mul(nr, nr), hn::Mul(ni, ni));
        const auto fitsToo = hn::RebindMask(d, hn::Lt(hn::Add(next.it, start.length), c.nPlusOne));
        const auto again =
            hn::And(hn::And(t.rebase, hn::Not(hn::Lt(c.four, g2))),
                    hn::AndNot(hn::Lt(g2, n2), hn::And(fitsToo, hn::Lt(n2, start.r2))));
        const V qr = hn::Add(hn::Sub(hn::Mul(start.ar, nr), hn::Mul(start.ai, ni)),
                             hn::Load(d, m_startBdcR + o));
        const V qi = hn::Add(hn::Add(hn::Mul(start.ar, ni), hn::Mul(start.ai, nr)),
                             hn::Load(d, m_startBdcI + o));
        next.dzr = hn::IfThenElse(again, qr, nr);
        next.dzi = hn::IfThenElse(again, qi, ni);
        const auto againI = hn::RebindMask(di, again);
        next.it = hn::IfThenElse(againI, hn::Add(next.it, start.length), next.it);
        next.m = hn::IfThenElse(againI, hn::Add(c.one, start.length), next.m);
        work.blaSteps += std::int64_t(hn::CountTrue(d, hn::And(again, t.moves)));
    }

    const VectorOrbit& m_orbit;
    const std::int8_t* m_top;
    RunCoefficients<DoubleNumbers> m_startRun{};
    const double* m_dcRe;
    double m_dcIm;
    std::int64_t m_cycleAt = 0; // where the round through index 1 comes back to, 0 for none

    HWY_ALIGN double m_dzr[kSlotsMax];
    HWY_ALIGN double m_dzi[kSlotsMax];
    HWY_ALIGN double m_dcr[kSlotsMax];
    // b dc of the run from index 1 for the lane's pixel, as that run computes it.
    HWY_ALIGN double m_startBdcR[kSlotsMax];
    HWY_ALIGN double m_startBdcI[kSlotsMax];
};

bool PerturbRowImpl(const VectorOrbit& orbit, const double* dcRe, double dcIm, std::size_t count,
                    std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                    PerturbationCounters& counters) {
    Lanes lanes(orbit, dcRe, dcIm, count, n, counts, cancel);
    const bool done = lanes.run();
    counters += lanes.counters();
    return done;
}

#else

bool PerturbRowImpl(const VectorOrbit& orbit, const double* dcRe, double dcIm, std::size_t count,
                    std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                    PerturbationCounters& counters) {
    return PerturbRowScalar(orbit, dcRe, dcIm, count, n, counts, cancel, counters);
}

#endif

} // namespace HWY_NAMESPACE
} // namespace kurbo::render::deep
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kurbo::render::deep {

HWY_EXPORT(PerturbRowImpl);

bool PerturbRow(const VectorOrbit& orbit, const double* dcRe, double dcIm, std::size_t count,
                std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                PerturbationCounters& counters) {
    if (n < 1) {
        for (std::size_t k = 0; k < count; ++k)
            counts[k] = Perturb<DoubleNumbers>(OrbitOf(*orbit.passes), orbit.last, orbit.bla,
                                               {dcRe[k], dcIm}, n, counters);
        return true;
    }
    return HWY_DYNAMIC_DISPATCH(PerturbRowImpl)(orbit, dcRe, dcIm, count, n, counts, cancel,
                                                counters);
}

} // namespace kurbo::render::deep
#endif
