#pragma once
#include "base/deep/ApReal.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kurbo::deep {

// A binary floating-point number with a mantissa of exactly 64 * Limbs bits, every operation
// rounded to nearest with ties to even: the same rounding as ApReal at that precision. A
// correctly rounded result is unique, so a sequence of these operations gives bit for bit the
// values ApReal gives at 64 * Limbs bits, signed zeros included; only the cost differs. Its
// size is fixed and its operations are inline (the products of more than a few words are the
// number library's), without allocation or the library's checks of precision and special
// values: the loop of a reference orbit, millions of small products.
//
// The exponent is a 64-bit integer, so nothing overflows or underflows in any range a
// computation of finite values reaches; there is no infinity and no NaN.
template <int Limbs>
struct FixedReal {
    static_assert(Limbs >= 1, "a mantissa has at least one word");
    static constexpr int kLimbs = Limbs;
    static constexpr std::int64_t kBits = 64 * std::int64_t(Limbs);

    // Least significant word first; the leading 1 is the top bit of m[Limbs - 1], and zero has
    // all words 0.
    std::array<std::uint64_t, Limbs> m{};
    // The value is 0.m * 2^e: 2^(e-1) <= |x| < 2^e, as ApReal::exponent2; 0 for zero.
    std::int64_t e = 0;
    bool negative = false;

    bool isZero() const { return m[Limbs - 1] == 0; }

    // The nearest double, ties to even, into the subnormal range as well (a value below half
    // the least subnormal becomes a zero of its sign).
    double toDouble() const;
    // The nearest 53-bit mantissa, 0.5 <= |mantissa| < 1 (0 for zero), and the exponent with
    // value about mantissa * 2^exponent, unlimited by a double's range.
    double toDouble2Exp(std::int64_t& exponent) const;
};

namespace fixed_real {

using u64 = std::uint64_t;
// The double word of the products and carries (GCC and Clang on 64-bit targets).
using u128 = unsigned __int128;

// Up to this many words a product is the schoolbook's few dozen instructions inline; beyond,
// the number library's loops (and, far beyond, its faster methods) do better.
constexpr int kInlineProductWords = 6;

// r := a * b and r := a * a, all 2n words, in the number library.
void MultiplyManyWords(const u64* a, const u64* b, u64* r, int n);
void SquareManyWords(const u64* a, u64* r, int n);

// r := a * b, all 2L words.
template <int L>
inline void MultiplyWords(const u64* a, const u64* b, u64* r) {
    if constexpr (L > kInlineProductWords) {
        MultiplyManyWords(a, b, r, L);
        return;
    }
    for (int i = 0; i < 2 * L; ++i)
        r[i] = 0;
    for (int i = 0; i < L; ++i) {
        u64 carry = 0;
        for (int j = 0; j < L; ++j) {
            const u128 t = u128(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = u64(t);
            carry = u64(t >> 64);
        }
        r[i + L] = carry;
    }
}

// r := a * a, all 2L words: each product of two different words once, doubled, and the squares
// of the words on the diagonal.
template <int L>
inline void SquareWords(const u64* a, u64* r) {
    if constexpr (L > kInlineProductWords) {
        SquareManyWords(a, r, L);
        return;
    }
    for (int i = 0; i < 2 * L; ++i)
        r[i] = 0;
    for (int i = 0; i + 1 < L; ++i) {
        u64 carry = 0;
        for (int j = i + 1; j < L; ++j) {
            const u128 t = u128(a[i]) * a[j] + r[i + j] + carry;
            r[i + j] = u64(t);
            carry = u64(t >> 64);
        }
        r[i + L] = carry;
    }
    // The cross products fit 2L - 1 words, so doubling them carries nothing out.
    for (int i = 2 * L - 1; i > 0; --i)
        r[i] = (r[i] << 1) | (r[i - 1] >> 63);
    r[0] <<= 1;
    u64 carry = 0;
    for (int i = 0; i < L; ++i) {
        const u128 s = u128(a[i]) * a[i];
        const u128 lo = u128(r[2 * i]) + u64(s) + carry;
        r[2 * i] = u64(lo);
        const u128 hi = u128(r[2 * i + 1]) + u64(s >> 64) + u64(lo >> 64);
        r[2 * i + 1] = u64(hi);
        carry = u64(hi >> 64);
    }
}

// Rounds the words m (the result's mantissa, normalised) to nearest with ties to even given the
// first bit below them (half) and whether anything nonzero lies below that (sticky). A branch,
// though up and down are equally likely: the processor goes on along its guess, and the carry
// through the words would lengthen every step's chain.
template <int L>
inline void RoundToNearest(FixedReal<L>& r, bool half, bool sticky) {
    if (half && (sticky || (r.m[0] & 1))) {
        for (int i = 0; i < L; ++i)
            if (++r.m[i] != 0)
                return;
        r.m[L - 1] = u64(1) << 63;
        ++r.e;
    }
}

// r := the normalised product p of 2L words (its leading 1 in one of the top two bits) rounded
// to L words, the exponent e that of a product whose leading 1 is the top bit.
template <int L>
inline void RoundProduct(FixedReal<L>& r, u64* p, std::int64_t e, bool negative) {
    u64 below = 0;
    for (int i = 0; i + 1 < L; ++i)
        below |= p[i];
    // Shifted left by one when the leading 1 is the second bit, without a branch (either is
    // as likely): (x >> 1) >> (63 - shift) is x >> (64 - shift), and 0 for no shift.
    u64 guard = p[L - 1];
    if ((p[2 * L - 1] >> 63) == 0) {
        for (int i = 2 * L - 1; i > L - 1; --i)
            p[i] = (p[i] << 1) | (p[i - 1] >> 63);
        guard <<= 1;
        --e;
    }
    for (int i = 0; i < L; ++i)
        r.m[i] = p[L + i];
    r.e = e;
    r.negative = negative;
    RoundToNearest(r, (guard >> 63) != 0, (guard << 1) != 0 || below != 0);
}

template <int L>
inline void SetZero(FixedReal<L>& r, bool negative) {
    r.m = {};
    r.e = 0;
    r.negative = negative;
}

// |a| compared with |b| for nonzero a and b of the same exponent.
template <int L>
inline int CompareMantissas(const FixedReal<L>& a, const FixedReal<L>& b) {
    for (int i = L - 1; i >= 0; --i)
        if (a.m[i] != b.m[i])
            return a.m[i] < b.m[i] ? -1 : 1;
    return 0;
}

// The steps of a sum in a window of L + 1 words: a's L words above one guard word, and b's
// words shifted right into it by their exponents' difference.

// bw := b shifted right by s < 64 bits: all of it fits the window. (x << 1) << (63 - s) is
// x << (64 - s), and 0 for s = 0.
template <int L>
inline void AlignNear(const u64* b, int s, u64* bw) {
    bw[0] = (b[0] << 1) << (63 - s);
    for (int i = 1; i < L; ++i)
        bw[i] = (b[i - 1] >> s) | ((b[i] << 1) << (63 - s));
    bw[L] = b[L - 1] >> s;
}

// bw := b shifted right by d bits, d at most 64 * L + 1; returns what falls below the window
// (nonzero when anything does).
template <int L>
inline u64 AlignFar(const u64* b, std::int64_t d, u64* bw) {
    const int q = int(d >> 6);
    const int s = int(d & 63);
    if (q == 0) {
        AlignNear<L>(b, s, bw);
        return 0;
    }
    u64 src[L + 1];
    src[0] = 0;
    for (int i = 0; i < L; ++i)
        src[i + 1] = b[i];
    u64 tail = 0;
    for (int i = 0; i < q && i <= L; ++i)
        tail |= src[i];
    if (s != 0 && q <= L)
        tail |= src[q] << (64 - s);
    for (int k = 0; k <= L; ++k) {
        const int j = k + q;
        u64 v = j <= L ? src[j] >> s : 0;
        if (s != 0 && j + 1 <= L)
            v |= src[j + 1] << (64 - s);
        bw[k] = v;
    }
    return tail;
}

// w := w + bw over the window; returns the carry out of the top.
template <int L>
inline u64 AddWindow(u64* w, const u64* bw) {
    u64 carry = 0;
    for (int k = 0; k <= L; ++k) {
        const u128 t = u128(w[k]) + bw[k] + carry;
        w[k] = u64(t);
        carry = u64(t >> 64);
    }
    return carry;
}

// w := w - bw - borrow over the window, for w >= bw + borrow.
template <int L>
inline void SubtractWindow(u64* w, const u64* bw, u64 borrow) {
    for (int k = 0; k <= L; ++k) {
        const u128 t = u128(w[k]) - bw[k] - borrow;
        w[k] = u64(t);
        borrow = u64(t >> 64) & 1;
    }
}

// w := (2^(64 (L + 1)) + w) / 2, after a sum carried out of the top; returns the bit that
// leaves.
template <int L>
inline u64 HalveWindow(u64* w) {
    const u64 lost = w[0] & 1;
    for (int k = 0; k < L; ++k)
        w[k] = (w[k] >> 1) | (w[k + 1] << 63);
    w[L] = (w[L] >> 1) | (u64(1) << 63);
    return lost;
}

// r := the normalised window rounded to its top L words, its guard word and sticky giving the
// rest.
template <int L>
inline void RoundWindow(FixedReal<L>& r, const u64* w, std::int64_t e, bool negative, bool sticky) {
    for (int i = 0; i < L; ++i)
        r.m[i] = w[i + 1];
    r.e = e;
    r.negative = negative;
    RoundToNearest(r, (w[0] >> 63) != 0, (w[0] << 1) != 0 || sticky);
}

// r := (-1)^negative (|a| + |b| or |a| - |b|) for |a| >= |b|, b's exponent d below a's, any d
// up to p + 1, with whatever of b falls below the window kept as a sticky bit. The rare case of
// the orbit (exponents a word or more apart, or a word or more cancelled), apart from the
// common one so that the common one keeps its words in registers.
template <int L>
[[gnu::noinline]] void AddAligned(FixedReal<L>& r, const FixedReal<L>* a, const FixedReal<L>* b,
                                  std::int64_t d, bool subtract, bool negative) {
    u64 w[L + 1];
    w[0] = 0;
    for (int i = 0; i < L; ++i)
        w[i + 1] = a->m[i];
    u64 bw[L + 1];
    u64 tail = AlignFar<L>(b->m.data(), d, bw);
    if (!subtract) {
        std::int64_t e = a->e;
        if (AddWindow<L>(w, bw)) {
            tail |= HalveWindow<L>(w);
            ++e;
        }
        RoundWindow(r, w, e, negative, tail != 0);
        return;
    }
    // The exact difference is w - bw - (a part of one unit of w[0] when tail is set):
    // w - bw - 1 with a sticky remainder.
    SubtractWindow<L>(w, bw, tail != 0 ? 1 : 0);
    // Normalise: the leading 1 to the top of w[L].
    int top = L;
    while (top > 0 && w[top] == 0)
        --top;
    if (w[top] == 0) {
        // x - x is +0 when rounding to nearest.
        SetZero(r, false);
        return;
    }
    const int lz = std::countl_zero(w[top]);
    const int wordShift = L - top;
    if (wordShift != 0) {
        for (int k = L; k >= 0; --k)
            w[k] = k - wordShift >= 0 ? w[k - wordShift] : 0;
    }
    if (lz != 0) {
        for (int k = L; k > 0; --k)
            w[k] = (w[k] << lz) | (w[k - 1] >> (64 - lz));
        w[0] <<= lz;
    }
    RoundWindow(r, w, a->e - std::int64_t(wordShift) * 64 - lz, negative, tail != 0);
}

// r := (-1)^xNegative |x| + (-1)^yNegative |y|, rounded once.
template <int L>
inline void AddSigned(FixedReal<L>& r, const FixedReal<L>& x, bool xNegative, const FixedReal<L>& y,
                      bool yNegative) {
    if (y.isZero()) {
        if (x.isZero()) {
            // Two zeros: -0 only when both are -0.
            SetZero(r, xNegative && yNegative);
            return;
        }
        r = x;
        r.negative = xNegative;
        return;
    }
    if (x.isZero()) {
        r = y;
        r.negative = yNegative;
        return;
    }
    const bool subtract = xNegative != yNegative;
    // a the larger magnitude, b the other.
    const FixedReal<L>* a = &x;
    const FixedReal<L>* b = &y;
    bool negative = xNegative;
    if (y.e > x.e || (y.e == x.e && subtract && CompareMantissas(x, y) < 0)) {
        a = &y;
        b = &x;
        negative = yNegative;
    } else if (y.e == x.e && subtract && CompareMantissas(x, y) == 0) {
        // x - x is +0 when rounding to nearest.
        SetZero(r, false);
        return;
    }
    const std::int64_t d = a->e - b->e;
    if (d >= FixedReal<L>::kBits + 2) {
        // |b| < 2^(e - p - 2), below a quarter of the smaller unit beside a: the sum is a.
        const FixedReal<L> keep = *a;
        r = keep;
        r.negative = negative;
        return;
    }
    if (d >= 64) {
        AddAligned(r, a, b, d, subtract, negative);
        return;
    }
    // Exponents less than a word apart: b fits the window, exactly.
    u64 w[L + 1];
    w[0] = 0;
    for (int i = 0; i < L; ++i)
        w[i + 1] = a->m[i];
    u64 bw[L + 1];
    AlignNear<L>(b->m.data(), int(d), bw);
    std::int64_t e = a->e;
    if (!subtract) {
        // After a carry, the bit that leaves is 0: b was shifted by less than a word.
        if (AddWindow<L>(w, bw)) {
            HalveWindow<L>(w);
            ++e;
        }
    } else {
        SubtractWindow<L>(w, bw, 0);
        if (w[L] == 0) {
            // A word or more cancelled (exponents at most one apart): the general alignment.
            AddAligned(r, a, b, d, subtract, negative);
            return;
        }
        const int lz = std::countl_zero(w[L]);
        for (int k = L; k > 0; --k)
            w[k] = (w[k] << lz) | ((w[k - 1] >> 1) >> (63 - lz));
        w[0] <<= lz;
        e -= lz;
    }
    RoundWindow(r, w, e, negative, false);
}

} // namespace fixed_real

// The operations of ApReal's free functions, here at the one precision of the type: r := the
// exact result rounded to nearest. r may be one of the operands.
template <int L>
inline void Mul(FixedReal<L>& r, const FixedReal<L>& a, const FixedReal<L>& b) {
    const bool negative = a.negative != b.negative;
    if (a.isZero() || b.isZero()) {
        fixed_real::SetZero(r, negative);
        return;
    }
    std::uint64_t p[2 * L];
    fixed_real::MultiplyWords<L>(a.m.data(), b.m.data(), p);
    fixed_real::RoundProduct(r, p, a.e + b.e, negative);
}

template <int L>
inline void Sqr(FixedReal<L>& r, const FixedReal<L>& a) {
    if (a.isZero()) {
        fixed_real::SetZero(r, false);
        return;
    }
    std::uint64_t p[2 * L];
    fixed_real::SquareWords<L>(a.m.data(), p);
    fixed_real::RoundProduct(r, p, 2 * a.e, false);
}

template <int L>
inline void Add(FixedReal<L>& r, const FixedReal<L>& a, const FixedReal<L>& b) {
    fixed_real::AddSigned(r, a, a.negative, b, b.negative);
}

template <int L>
inline void Sub(FixedReal<L>& r, const FixedReal<L>& a, const FixedReal<L>& b) {
    fixed_real::AddSigned(r, a, a.negative, b, !b.negative);
}

// r := a * 2^k, exact.
template <int L>
inline void Mul2Exp(FixedReal<L>& r, const FixedReal<L>& a, std::int64_t k) {
    r = a;
    if (!r.isZero())
        r.e += k;
}

namespace fixed_real {

// The mantissa of x (nonzero) rounded to 53 bits, 2^52 <= result < 2^53, and its exponent: x
// is about result * 2^(exponent - 53).
template <int L>
inline u64 Nearest53(const FixedReal<L>& x, std::int64_t& exponent) {
    u64 below = 0;
    for (int i = 0; i + 1 < L; ++i)
        below |= x.m[i];
    const u64 top = x.m[L - 1];
    u64 mantissa = top >> 11;
    const u64 half = (top >> 10) & 1;
    const u64 sticky = u64((top & 0x3ff) != 0 || below != 0);
    exponent = x.e;
    mantissa += half & (sticky | (mantissa & 1));
    if (mantissa == (u64(1) << 53)) {
        mantissa >>= 1;
        ++exponent;
    }
    return mantissa;
}

} // namespace fixed_real

template <int L>
double FixedReal<L>::toDouble() const {
    using fixed_real::u64;
    if (isZero())
        return negative ? -0.0 : 0.0;
    const u64 sign = negative ? u64(1) << 63 : 0;
    if (e >= -1021) {
        // A normal double: the exponent field is e - 1 + 1023.
        std::int64_t exponent = 0;
        const u64 mantissa = fixed_real::Nearest53(*this, exponent);
        if (exponent + 1022 >= 2047)
            return negative ? -HUGE_VAL : HUGE_VAL;
        return std::bit_cast<double>(sign | (u64(exponent + 1022) << 52) |
                                     (mantissa & ((u64(1) << 52) - 1)));
    }
    // A subnormal: whole units of 2^-1074, k bits of the mantissa (a carry to 2^52 is the
    // least normal double, the same bits).
    const std::int64_t k = e + 1074;
    if (k < 0)
        return negative ? -0.0 : 0.0;
    u64 below = 0;
    for (int i = 0; i + 1 < L; ++i)
        below |= m[i];
    const u64 top = m[L - 1];
    u64 mantissa = k == 0 ? 0 : top >> (64 - k);
    const bool half = ((top >> (63 - k)) & 1) != 0;
    const u64 rest = top << (k + 1);
    if (half && (rest != 0 || below != 0 || (mantissa & 1)))
        ++mantissa;
    return std::bit_cast<double>(sign | mantissa);
}

template <int L>
double FixedReal<L>::toDouble2Exp(std::int64_t& exponent) const {
    using fixed_real::u64;
    exponent = 0;
    if (isZero())
        return negative ? -0.0 : 0.0;
    const u64 mantissa = fixed_real::Nearest53(*this, exponent);
    // mantissa * 2^-53 in [0.5, 1): the exponent field of 2^-1.
    const u64 sign = negative ? u64(1) << 63 : 0;
    return std::bit_cast<double>(sign | (u64(1022) << 52) | (mantissa & ((u64(1) << 52) - 1)));
}

// The value of an ApReal of at most 64 * L bits, exact.
template <int L>
FixedReal<L> ToFixedReal(const ApReal& value) {
    FixedReal<L> r;
    MantissaWords(value, r.m);
    if (!r.isZero())
        r.e = value.exponent2();
    r.negative = value.sign() < 0 || (value.isZero() && std::signbit(value.toDouble()));
    return r;
}

// The value as an ApReal of 64 * L bits, exact.
template <int L>
ApReal ToApReal(const FixedReal<L>& value) {
    return FromMantissaWords(value.negative, value.m, long(value.e));
}

} // namespace kurbo::deep
