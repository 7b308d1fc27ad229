// The vector loop of the extended type, compiled once for every instruction set Highway targets
// on this architecture, like the fast kernel, and run on the one that kernel chose.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ExtendedVectorPerturbation.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "ExtendedVectorPerturbation.h"
#include "LaneBook.h"
#include "VectorPerturbation.h"
#include "render/LanePacking.h"

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace kurbo::render::deep {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// As for the double type, only the x86 vectors of four and eight doubles gather the lanes'
// entries fast enough to gain.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2

using D = hn::ScalableTag<double>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
using M = hn::Mask<D>;

// The extended numbers of the lanes. Every operation is the scalar one of FloatExp.h, lane by
// lane, with the same double operations in the same order, so the results are its results to
// the bit. Where the scalar operation leaves the bits' shortcut (a subnormal or infinite
// mantissa, a scale beyond the double's exponents), the lane is marked odd instead and its
// pass is left to the scalar loop.
struct VComplex {
    V re, im;
    VI e;
};
struct VReal {
    V m;
    VI e;
};

constexpr std::int64_t kField = std::int64_t(0x7ff) << 52;

HWY_INLINE M NoLanes() {
    return hn::FirstN(D(), 0);
}

HWY_INLINE VI BiasedExponent(V x) {
    const DI di;
    return hn::ShiftRight<52>(hn::And(hn::BitCast(di, x), hn::Set(di, kField)));
}

// 2^-k for k = biased - 1022, the biased exponent of a normal double up to 2044.
HWY_INLINE V InversePower(VI biased) {
    const D d;
    const DI di;
    return hn::BitCast(d, hn::ShiftLeft<52>(hn::Sub(hn::Set(di, 2045), biased)));
}

// ComplexExp::make.
HWY_INLINE VComplex Make(V re, V im, VI e, M& odd) {
    const D d;
    const DI di;
    const V larger = hn::Max(hn::Abs(re), hn::Abs(im));
    const M zero = hn::Eq(larger, hn::Zero(d));
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // floor(log2 larger) is frexp's exponent less one, and scalef rounds as ldexp does, for
    // subnormal and huge values too; only infinities and NaNs are odd.
    // For 0 it is taken as 0, which leaves both parts 0.
    const __m512d below = _mm512_maskz_getexp_pd(hn::Not(zero).raw, larger.raw);
    odd = hn::Or(odd, hn::Not(hn::IsFinite(larger)));
    const __m512d shift = _mm512_sub_pd(_mm512_set1_pd(-1.0), below);
    const VI k = VI{_mm512_cvtpd_epi64(_mm512_sub_pd(below, _mm512_set1_pd(-1.0)))};
    return {V{_mm512_scalef_pd(re.raw, shift)}, V{_mm512_scalef_pd(im.raw, shift)},
            hn::IfThenZeroElse(hn::RebindMask(di, zero), hn::Add(e, k))};
#else
    const VI biased = BiasedExponent(larger);
    const M unusual =
        hn::RebindMask(d, hn::Or(hn::Eq(biased, hn::Zero(di)), hn::Gt(biased, hn::Set(di, 2044))));
    odd = hn::Or(odd, hn::AndNot(zero, unusual));
    const V scale = InversePower(biased);
    return {hn::IfThenZeroElse(zero, hn::Mul(re, scale)),
            hn::IfThenZeroElse(zero, hn::Mul(im, scale)),
            hn::IfThenZeroElse(hn::RebindMask(di, zero),
                               hn::Add(e, hn::Sub(biased, hn::Set(di, 1022))))};
#endif
}

HWY_INLINE M IsZero(const VComplex& a) {
    const D d;
    return hn::And(hn::Eq(a.re, hn::Zero(d)), hn::Eq(a.im, hn::Zero(d)));
}

HWY_INLINE VComplex Select(M which, const VComplex& yes, const VComplex& no) {
    const DI di;
    return {hn::IfThenElse(which, yes.re, no.re), hn::IfThenElse(which, yes.im, no.im),
            hn::IfThenElse(hn::RebindMask(di, which), yes.e, no.e)};
}

// operator+ of ComplexExp.
HWY_INLINE VComplex Add(const VComplex& a, const VComplex& b, M& odd) {
    const D d;
    const DI di;
    // Each term is scaled to the larger exponent, by 1 for the larger one and by 0 for one
    // more than 2^110 smaller, or 0: the sum of the scaled terms is then the scalar operation's
    // sum, or the other term as it stands (normalised already, which Make leaves as it is).
    const VI lowest = hn::Set(di, kZeroExponent);
    const VI ae = hn::IfThenElse(hn::RebindMask(di, IsZero(a)), lowest, a.e);
    const VI be = hn::IfThenElse(hn::RebindMask(di, IsZero(b)), lowest, b.e);
    const VI e = hn::Max(ae, be);
    const VI limit = hn::Set(di, 110);
    const auto scale = [&](VI shift) {
        const V power = hn::BitCast(d, hn::ShiftLeft<52>(hn::Sub(hn::Set(di, 1023), shift)));
        return hn::IfThenZeroElse(hn::RebindMask(d, hn::Gt(shift, limit)), power);
    };
    const V sa = scale(hn::Sub(e, ae));
    const V sb = scale(hn::Sub(e, be));
    return Make(hn::Add(hn::Mul(a.re, sa), hn::Mul(b.re, sb)),
                hn::Add(hn::Mul(a.im, sa), hn::Mul(b.im, sb)), e, odd);
}

// operator* of ComplexExp.
HWY_INLINE VComplex Mul(const VComplex& a, const VComplex& b, M& odd) {
    return Make(hn::Sub(hn::Mul(a.re, b.re), hn::Mul(a.im, b.im)),
                hn::Add(hn::Mul(a.re, b.im), hn::Mul(a.im, b.re)), hn::Add(a.e, b.e), odd);
}

HWY_INLINE VComplex Twice(const VComplex& a) {
    const DI di;
    const VI nonzero = hn::IfThenZeroElse(hn::RebindMask(di, IsZero(a)), hn::Set(di, 1));
    return {a.re, a.im, hn::Add(a.e, nonzero)};
}

// ComplexExp::norm, with the exponent kZeroExponent for 0: the norms are only compared, and
// below every other exponent, 0 orders without a test of its own.
HWY_INLINE VReal Norm(const VComplex& a, M& odd) {
    const D d;
    const DI di;
    const V value = hn::Add(hn::Mul(a.re, a.re), hn::Mul(a.im, a.im));
    const M zero = hn::Eq(value, hn::Zero(d));
    const VI biased = BiasedExponent(value);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // NaNs, infinities and subnormals.
    odd = hn::Or(odd, M{_mm512_fpclass_pd_mask(value.raw, 0xb9)});
#else
    const M unusual =
        hn::RebindMask(d, hn::Or(hn::Eq(biased, hn::Zero(di)), hn::Eq(biased, hn::Set(di, 0x7ff))));
    odd = hn::Or(odd, hn::AndNot(zero, unusual));
#endif
    const VI bits = hn::Or(hn::AndNot(hn::Set(di, kField), hn::BitCast(di, value)),
                           hn::Set(di, std::int64_t(1022) << 52));
    const VI e = hn::Add(hn::Add(a.e, a.e), hn::Sub(biased, hn::Set(di, 1022)));
    return {hn::BitCast(d, bits),
            hn::IfThenElse(hn::RebindMask(di, zero), hn::Set(di, kZeroExponent), e)};
}

// operator< of FloatExp for values not below 0, 0 with the exponent kZeroExponent.
HWY_INLINE M Less(const VReal& a, const VReal& b) {
    const D d;
    return hn::Or(hn::RebindMask(d, hn::Lt(a.e, b.e)),
                  hn::And(hn::RebindMask(d, hn::Eq(a.e, b.e)), hn::Lt(a.m, b.m)));
}

// Vectors of pixels iterated side by side, as in the double type's loop.
constexpr std::size_t kVectors = 4;

// A pass of every lane: the entry of its index m is fetched per lane; each lane either rebases
// and steps, applies the run tried first there, or steps, chosen by mask with the very
// operations of PerturbPass. A lane that escaped, reached the depth, might need another run or
// met an odd number is handed to PerturbPass for one pass, and a lane whose pixel is done
// takes the next one.
class ExtendedLanes : public LaneBook<ExtendedLanes, kVectors * hn::MaxLanes(D())> {
public:
    static constexpr std::size_t kLanesMax = hn::MaxLanes(D());
    static constexpr std::size_t kSlotsMax = kVectors * kLanesMax;

    ExtendedLanes(const ExtendedVectorOrbit& orbit, const ComplexExp* dc, std::size_t count,
                  std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel)
        : LaneBook(count, n, counts, cancel), m_orbit(orbit), m_top(PassTop(orbit.bla)), m_dc(dc) {
        fillAll();
    }

    bool run() {
        return render::RunOnFewerVectors<kVectors>(
            lanes(), [this](auto vectors) { return passes<decltype(vectors)::value>(); },
            [this] { return m_active; }, [this] { pack(); });
    }

private:
    friend class LaneBook<ExtendedLanes, kSlotsMax>;

    static std::size_t lanes() { return hn::Lanes(D()); }

    void fill(std::size_t s) {
        const std::int64_t pixel = take(s);
        if (pixel < 0) {
            empty(s);
            return;
        }
        const ComplexExp& dc = m_dc[pixel];
        m_dzr[s] = m_dcr[s] = dc.re;
        m_dzi[s] = m_dci[s] = dc.im;
        m_dze[s] = m_dce[s] = dc.e;
    }

    // An idle lane follows the reference itself (dz = dc = 0), which keeps its index valid;
    // whatever it meets is masked off.
    void empty(std::size_t s) {
        clear(s);
        m_dzr[s] = m_dzi[s] = m_dcr[s] = m_dci[s] = 0.0;
        m_dze[s] = m_dce[s] = 0;
    }

    void move(std::size_t from, std::size_t to) {
        m_dzr[to] = m_dzr[from];
        m_dzi[to] = m_dzi[from];
        m_dze[to] = m_dze[from];
        m_dcr[to] = m_dcr[from];
        m_dci[to] = m_dci[from];
        m_dce[to] = m_dce[from];
    }

    // One pass of the scalar loop; true when the pixel escaped.
    HWY_NOINLINE bool pass(std::size_t s) {
        PerturbLane<ExtendedNumbers> lane{
            {m_dzr[s], m_dzi[s], m_dze[s]}, std::int32_t(m_m[s]), std::int32_t(m_it[s])};
        const ComplexExp dc{m_dcr[s], m_dci[s], m_dce[s]};
        const bool escaped = PerturbPass(OrbitOf(*m_orbit.passes), m_orbit.last, m_orbit.bla, m_top,
                                         dc, m_n, lane, m_counters);
        m_dzr[s] = lane.dz.re;
        m_dzi[s] = lane.dz.im;
        m_dze[s] = lane.dz.e;
        m_m[s] = lane.m;
        m_it[s] = lane.it;
        return escaped;
    }

    // Eight words of every lane (its entry: Z, the radii and the length with the run's place;
    // or six, the run's coefficients a and b), the word k of every lane in out[k]: the lanes'
    // words loaded whole and transposed, which costs less than eight gathers.
    template <std::size_t count, class Words>
    static HWY_INLINE void fetch(const Words& words, V* out) {
        static_assert(count == 8 || count == 6);
        static_assert(offsetof(ExtendedPassEntry, lengthAndRun) == 7 * sizeof(double));
        static_assert(sizeof(RunCoefficients<ExtendedNumbers>) == 6 * sizeof(double));
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        __m512d x[8];
        for (std::size_t k = 0; k < 8; ++k)
            x[k] = count == 8 ? _mm512_loadu_pd(words(k))
                              : _mm512_maskz_loadu_pd(__mmask8((1u << count) - 1), words(k));
        // Words 2j (t[2i]) and 2j + 1 (t[2i + 1]) of lanes 2i and 2i + 1, pairwise.
        __m512d t[8];
        for (std::size_t i = 0; i < 4; ++i) {
            t[2 * i] = _mm512_unpacklo_pd(x[2 * i], x[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_pd(x[2 * i], x[2 * i + 1]);
        }
        // Words w and w + 4 of four lanes: u[0] 0|4, u[1] 2|6, u[2] 1|5, u[3] 3|7 for lanes
        // 0 to 3, u[4 + q] the same for lanes 4 to 7.
        const __m512i low = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
        const __m512i high = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
        __m512d u[8];
        for (std::size_t h = 0; h < 2; ++h) {
            const std::size_t i = 4 * h;
            u[i] = _mm512_permutex2var_pd(t[i], low, t[i + 2]);
            u[i + 1] = _mm512_permutex2var_pd(t[i], high, t[i + 2]);
            u[i + 2] = _mm512_permutex2var_pd(t[i + 1], low, t[i + 3]);
            u[i + 3] = _mm512_permutex2var_pd(t[i + 1], high, t[i + 3]);
        }
        const std::size_t word[4] = {0, 2, 1, 3};
        for (std::size_t q = 0; q < 4; ++q) {
            out[word[q]] = V{_mm512_shuffle_f64x2(u[q], u[4 + q], 0x44)};
            out[word[q] + 4] = V{_mm512_shuffle_f64x2(u[q], u[4 + q], 0xEE)};
        }
#else
        for (std::size_t half = 0; half < 2; ++half) {
            // The words past count are not read: the coefficients may end the array.
            const __m256i upper =
                count == 8 || half == 0 ? _mm256_set1_epi64x(-1) : _mm256_set_epi64x(0, 0, -1, -1);
            __m256d x[4];
            for (std::size_t k = 0; k < 4; ++k)
                x[k] = _mm256_maskload_pd(words(k) + 4 * half, upper);
            const __m256d a = _mm256_unpacklo_pd(x[0], x[1]);
            const __m256d b = _mm256_unpackhi_pd(x[0], x[1]);
            const __m256d c = _mm256_unpacklo_pd(x[2], x[3]);
            const __m256d e = _mm256_unpackhi_pd(x[2], x[3]);
            out[4 * half] = V{_mm256_permute2f128_pd(a, c, 0x20)};
            out[4 * half + 1] = V{_mm256_permute2f128_pd(b, e, 0x20)};
            out[4 * half + 2] = V{_mm256_permute2f128_pd(a, c, 0x31)};
            out[4 * half + 3] = V{_mm256_permute2f128_pd(b, e, 0x31)};
        }
#endif
    }

    template <std::size_t NV>
    HWY_NOINLINE bool passes() {
        static_assert(sizeof(ExtendedPassEntry) == 8 * sizeof(double));
        const Constants c = constants();
        LocalCounters flush{m_counters, {}};
        PerturbationCounters& work = flush.counted;
        Noted noted;
        for (std::uint32_t round = 1; m_active > 0; ++round) {
            for (std::size_t v = 0; v < NV; ++v)
                passVector(v, c, noted, work);
            if (attendNoted(noted, NV, lanes()))
                return true;
            if (cancelled(round))
                return false;
        }
        return true;
    }

    // What every pass reads, the same for every lane.
    struct Constants {
        const ExtendedPassEntry* entries;
        const RunCoefficients<ExtendedNumbers>* runs[2]; // of the levels, of the ladders
        VReal four;                                      // FloatExp::make(4.0)
        VI last, one, nPlusOne, nMinusOne;
        VComplex z0;
    };
    HWY_INLINE Constants constants() const {
        const D d;
        const DI di;
        const ComplexExp& z0 = (*m_orbit.passes)[0].z;
        // An entry without a run refers to run 0 of the levels, which is never read then.
        const BlaTable<ExtendedNumbers>* bla = m_orbit.bla;
        return {m_orbit.passes->data(),
                {bla ? bla->runs.coefficients.data() : nullptr,
                 bla ? bla->ladder.coefficients.data() : nullptr},
                {hn::Set(d, 0.5), hn::Set(di, 3)},
                hn::Set(di, m_orbit.last),
                hn::Set(di, 1),
                hn::Set(di, std::int64_t(m_n) + 1),
                hn::Set(di, std::int64_t(m_n) - 1),
                {hn::Set(d, z0.re), hn::Set(d, z0.im), hn::Set(di, z0.e)}};
    }

    // The lanes of the vector at o as a pass finds them, and what the test of their entries
    // decided.
    struct Tested {
        bool same; // every lane at one index, whose entry is entry
        const ExtendedPassEntry* entry;
        VComplex dz, dc;
        VI m, it, length;
        VComplex z, full; // Z at the lanes' indexes, and Z + dz
        M active, escaped, rebase, run, undecided, done;
        M odd; // met a number the bits' shortcut leaves, in the test
    };
    HWY_INLINE Tested test(std::size_t o, const Constants& c) const {
        const D d;
        const DI di;
        Tested t;
        t.dz = {hn::Load(d, m_dzr + o), hn::Load(d, m_dzi + o), hn::Load(di, m_dze + o)};
        t.m = hn::Load(di, m_m + o);
        t.it = hn::Load(di, m_it + o);
        t.active = hn::RebindMask(d, hn::Gt(hn::Load(di, m_point + o), hn::Set(di, -1)));
        // Lanes at one index (pixels near each other choose the same runs) take its fields as
        // they are.
        t.same = hn::AllTrue(d, hn::RebindMask(d, hn::Eq(t.m, hn::Set(di, m_m[o]))));
        t.entry = &c.entries[m_m[o]];
        V words[8];
        entryWords<8>(t, c, o, 0, words);
        t.z = {words[0], words[1], hn::BitCast(di, words[2])};
        const VReal runR2{words[3], hn::BitCast(di, words[4])};
        const VReal anyR2{words[5], hn::BitCast(di, words[6])};
        t.length =
            hn::And(hn::BitCast(di, words[7]), hn::Set(di, std::int64_t(kExtendedLengthBits)));

        t.odd = NoLanes();
        t.full = Add(t.z, t.dz, t.odd);
        const VReal r2 = Norm(t.full, t.odd);
        const VReal dz2 = Norm(t.dz, t.odd);
        t.escaped = Less(c.four, r2);
        t.rebase = hn::Or(hn::RebindMask(d, hn::Eq(t.m, c.last)), Less(r2, dz2));
        const M fits = hn::RebindMask(d, hn::Lt(hn::Add(t.it, t.length), c.nPlusOne));
        t.run = hn::AndNot(t.rebase, hn::And(fits, Less(dz2, runR2)));
        t.undecided = hn::AndNot(hn::Or(t.run, t.rebase), Less(dz2, anyR2));
        t.done = hn::RebindMask(d, hn::Gt(t.it, c.nMinusOne));
        t.dc = {hn::Load(d, m_dcr + o), hn::Load(d, m_dci + o), hn::Load(di, m_dce + o)};
        return t;
    }

    // The coefficients of the run of the entry at m.
    static HWY_INLINE const double* runOf(const Constants& c, std::int64_t m) {
        const std::uint64_t run = c.entries[m].lengthAndRun >> 32;
        return &c.runs[(run & kLadderRun) != 0 ? 1 : 0][run & (kLadderRun - 1)].a.re;
    }

    // The words of the lanes' entries (half 0) or of their runs' coefficients (half 1): those
    // of t's one entry as they are when every lane stands there, else fetched.
    template <std::size_t count>
    HWY_INLINE void entryWords(const Tested& t, const Constants& c, std::size_t o, std::size_t half,
                               V* out) const {
        const std::int64_t* at = m_m + o;
        if (t.same) {
            const double* f = half == 0 ? &t.entry->z.re : runOf(c, at[0]);
            for (std::size_t k = 0; k < count; ++k)
                out[k] = hn::Set(D(), f[k]);
        } else if (half == 0) {
            fetch<count>([&](std::size_t lane) { return &c.entries[at[lane]].z.re; }, out);
        } else {
            fetch<count>([&](std::size_t lane) { return runOf(c, at[lane]); }, out);
        }
    }

    // The lanes' dz after the pass, made only where some busy lane needs it: the step from m,
    // or from the start for a lane that rebases, dz <- (2 Z + dz) dz + dc; the run,
    // dz <- a dz + b dc.
    HWY_INLINE VComplex nextDz(const Tested& t, const Constants& c, std::size_t o, M& odd) const {
        const D d;
        const DI di;
        VComplex next;
        const bool anyRun = !hn::AllFalse(d, hn::And(t.run, t.active));
        const bool allRun = hn::AllTrue(d, hn::Or(t.run, hn::Not(t.active)));
        if (!allRun) {
            const VComplex base = Select(t.rebase, c.z0, t.z);
            const VComplex w = Select(t.rebase, t.full, t.dz);
            next = Add(Mul(Add(Twice(base), w, odd), w, odd), t.dc, odd);
        }
        if (anyRun) {
            V ab[8];
            entryWords<6>(t, c, o, 1, ab);
            const VComplex a{ab[0], ab[1], hn::BitCast(di, ab[2])};
            const VComplex b{ab[3], ab[4], hn::BitCast(di, ab[5])};
            M runOdd = NoLanes();
            const VComplex applied = Add(Mul(a, t.dz, runOdd), Mul(b, t.dc, runOdd), runOdd);
            odd = hn::Or(odd, hn::And(t.run, runOdd));
            next = allRun ? applied : Select(t.run, applied, next);
        }
        return next;
    }

    // A pass of the vector v.
    HWY_INLINE void passVector(std::size_t v, const Constants& c, Noted& noted,
                               PerturbationCounters& work) {
        const D d;
        const DI di;
        const std::size_t o = v * lanes();
        const Tested t = test(o, c);
        M odd = t.odd;
        const VComplex next = nextDz(t, c, o, odd);
        const M ended = hn::Or(t.escaped, t.done);
        const M attention = hn::And(t.active, hn::Or(ended, hn::Or(t.undecided, odd)));
        const M moves = hn::AndNot(attention, t.active);
        const VI advance = hn::IfThenElse(hn::RebindMask(di, t.run), t.length, c.one);
        const VI nit = hn::Add(t.it, advance);
        const VI nm = hn::IfThenElse(hn::RebindMask(di, t.rebase), c.one, hn::Add(t.m, advance));
        work.steps += std::int64_t(hn::CountTrue(d, hn::AndNot(t.run, moves)));
        work.blaSteps += std::int64_t(hn::CountTrue(d, hn::And(t.run, moves)));
        work.rebases += std::int64_t(hn::CountTrue(d, hn::And(t.rebase, moves)));
        // An idle lane moves on as well, so that its index stays one of the orbit's; a lane for
        // the scalar loop keeps its state for it.
        const auto keepI = hn::RebindMask(di, attention);
        hn::Store(hn::IfThenElse(attention, t.dz.re, next.re), d, m_dzr + o);
        hn::Store(hn::IfThenElse(attention, t.dz.im, next.im), d, m_dzi + o);
        hn::Store(hn::IfThenElse(keepI, t.dz.e, next.e), di, m_dze + o);
        hn::Store(hn::IfThenElse(keepI, t.it, nit), di, m_it + o);
        hn::Store(hn::IfThenElse(keepI, t.m, nm), di, m_m + o);
        // They are attended to once every vector has made its pass.
        std::uint8_t bits[8] = {}, endedBits[8] = {};
        hn::StoreMaskBits(d, attention, bits);
        hn::StoreMaskBits(d, ended, endedBits);
        noted.note(v, bits[0], endedBits[0]);
    }

    const ExtendedVectorOrbit& m_orbit;
    const std::int8_t* m_top;
    const ComplexExp* m_dc;

    HWY_ALIGN double m_dzr[kSlotsMax];
    HWY_ALIGN double m_dzi[kSlotsMax];
    HWY_ALIGN std::int64_t m_dze[kSlotsMax];
    HWY_ALIGN double m_dcr[kSlotsMax];
    HWY_ALIGN double m_dci[kSlotsMax];
    HWY_ALIGN std::int64_t m_dce[kSlotsMax];
};

bool PerturbRowExtendedImpl(const ExtendedVectorOrbit& orbit, const ComplexExp* dc,
                            std::size_t count, std::int32_t n, std::int32_t* counts,
                            const std::atomic<bool>* cancel, PerturbationCounters& counters) {
    // Rows of this type are often done within a few hundred passes, before the lanes look at
    // cancel; a row asked to stop before it starts stops at once, as the scalar loop does.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return false;
    ExtendedLanes lanes(orbit, dc, count, n, counts, cancel);
    const bool done = lanes.run();
    counters += lanes.counters();
    return done;
}

#else

bool PerturbRowExtendedImpl(const ExtendedVectorOrbit& orbit, const ComplexExp* dc,
                            std::size_t count, std::int32_t n, std::int32_t* counts,
                            const std::atomic<bool>* cancel, PerturbationCounters& counters) {
    for (std::size_t k = 0; k < count; ++k) {
        if (cancel && (k & 15) == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        counts[k] = PerturbOverEntries(*orbit.passes, orbit.last, orbit.bla, dc[k], n, counters);
    }
    return true;
}

#endif

} // namespace HWY_NAMESPACE
} // namespace kurbo::render::deep
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kurbo::render::deep {

HWY_EXPORT(PerturbRowExtendedImpl);

bool PerturbRowExtended(const ExtendedVectorOrbit& orbit, const ComplexExp* dc, std::size_t count,
                        std::int32_t n, std::int32_t* counts, const std::atomic<bool>* cancel,
                        PerturbationCounters& counters) {
    if (n < 1) {
        for (std::size_t k = 0; k < count; ++k)
            counts[k] = Perturb<ExtendedNumbers>(OrbitOf(*orbit.passes), orbit.last, orbit.bla,
                                                 dc[k], n, counters);
        return true;
    }
    return HWY_DYNAMIC_DISPATCH(PerturbRowExtendedImpl)(orbit, dc, count, n, counts, cancel,
                                                        counters);
}

} // namespace kurbo::render::deep
#endif
