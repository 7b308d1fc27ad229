#pragma once
#include "base/Ausschnitt.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kurbo::deep {

struct DecimalNumber;

// A real number in arbitrary precision (binary, rounding to nearest with ties to even),
// copyable like a double. The number library stays behind this type: its record is kept in
// storage of its own size here and known only to ApReal.cpp, so no user sees its headers.
//
// Two ways to compute with it:
// - the operators make a new number rounded once to the larger precision of the operands, so
//   a formula written with them is evaluated in the order it is written, each step rounded,
//   exactly as the same formula in doubles, only with more bits;
// - the free functions below (Add, Sub, Mul, Sqr, ...) write into a number that exists already
//   and round to that number's precision, allocating nothing once its precision is set: the
//   form for loops that run millions of steps.
class ApReal {
public:
    // The fewest bits a number is made with by the constructors; a double converts exactly.
    static constexpr long kMinBits = 64;

    ApReal() : ApReal(0.0) {}
    // Exact: every double fits kMinBits.
    explicit ApReal(double value, long bits = kMinBits);
    ApReal(const ApReal& other);
    ApReal(ApReal&& other) noexcept;
    ApReal& operator=(const ApReal& other);
    ApReal& operator=(ApReal&& other) noexcept;
    ~ApReal();

    // Zero with exactly that many bits (at least 2), also below kMinBits: the working numbers
    // of a loop.
    static ApReal withBits(long bits);

    // A decimal text as ParseDecimal reads it ("-0.123e-5", "1e-900", ".5"), rounded to bits
    // (at least kMinBits); nothing when the text is no such number.
    static std::optional<ApReal> fromDecimal(const std::string& text, long bits);

    long precision() const;
    // Changes the precision and sets the value to zero (cheap when the bits were there).
    void setPrecision(long bits);
    // The same number with more bits (exact) or fewer (rounded).
    ApReal withPrecision(long bits) const;

    double toDouble() const;
    // The nearest double's mantissa m (0.5 <= |m| < 1, or 0 for zero) and exponent e, with the
    // value about m * 2^e, the exponent not limited to a double's range.
    double toDouble2Exp(long& exponent) const;
    bool isZero() const;
    bool isFinite() const;
    int sign() const;
    // e with 2^(e-1) <= |x| < 2^e; meaningless for zero.
    long exponent2() const;
    // The fewest bits that hold the value exactly (1 for zero): what the value is, whatever
    // precision it is kept at.
    long minimalBits() const;

    friend ApReal operator+(const ApReal& a, const ApReal& b);
    friend ApReal operator-(const ApReal& a, const ApReal& b);
    friend ApReal operator*(const ApReal& a, const ApReal& b);
    friend ApReal operator/(const ApReal& a, const ApReal& b);
    // With a double operand the double enters exactly, as it would in double arithmetic.
    friend ApReal operator*(const ApReal& a, double b);
    friend ApReal operator*(double a, const ApReal& b);
    friend ApReal operator/(const ApReal& a, double b);
    friend ApReal operator-(double a, const ApReal& b);
    friend ApReal operator+(double a, const ApReal& b);
    friend ApReal abs(const ApReal& a);

    friend bool operator==(const ApReal& a, const ApReal& b);
    friend bool operator<(const ApReal& a, const ApReal& b);

    // The number library's record; only ApReal.cpp knows its layout.
    struct Record;
    Record* record() { return reinterpret_cast<Record*>(m_storage); }
    const Record* record() const { return reinterpret_cast<const Record*>(m_storage); }

private:
    struct Uninitialised {};
    explicit ApReal(Uninitialised) {}
    // Size and alignment of the record on every platform the program is built for; checked
    // against the real record in ApReal.cpp.
    static constexpr std::size_t kRecordSize = 32;
    alignas(8) unsigned char m_storage[kRecordSize];
};

// The in-place operations: r := the exact result rounded to r's precision. r may be one of the
// operands. Each returns true when the result was rounded (not exact).
bool Set(ApReal& r, const ApReal& a);
bool Set(ApReal& r, double a);
void SetZero(ApReal& r);
bool Add(ApReal& r, const ApReal& a, const ApReal& b);
bool Sub(ApReal& r, const ApReal& a, const ApReal& b);
bool Mul(ApReal& r, const ApReal& a, const ApReal& b);
bool Sqr(ApReal& r, const ApReal& a);
bool Div(ApReal& r, const ApReal& a, const ApReal& b);
bool AddDouble(ApReal& r, const ApReal& a, double b);
bool SubDouble(ApReal& r, const ApReal& a, double b);
bool MulDouble(ApReal& r, const ApReal& a, double b);
bool MulInt(ApReal& r, const ApReal& a, long b);
bool DivInt(ApReal& r, const ApReal& a, long b);
// r := a * 2^e, exact unless the exponent leaves the library's range.
bool Mul2Exp(ApReal& r, const ApReal& a, long e);
bool Log(ApReal& r, const ApReal& a);
bool Exp(ApReal& r, const ApReal& a);
// a compared with b: negative, zero or positive.
int Compare(const ApReal& a, double b);

// The mantissa as 64-bit words, least significant first, the leading 1 at the top of the last
// word (all 0 for zero); exact when the precision is at most 64 * words.size(). With sign()
// and exponent2() it is the whole value: the way into number types of a fixed size.
void MantissaWords(const ApReal& value, std::span<std::uint64_t> words);
// The number (-1)^negative * 0.words * 2^exponent (exponent as exponent2 gives it) at
// 64 * words.size() bits, exact; zero (of that sign) when the words are 0.
ApReal FromMantissaWords(bool negative, std::span<const std::uint64_t> words, long exponent);

// log10 |value| to a double's precision, for digit counts; value must not be zero.
double Log10Abs(const ApReal& value);

// A decimal number read with every digit at r's precision (the text must be one that
// ParseDecimal accepted); true when no rounding was needed.
bool ReadDecimal(ApReal& r, const DecimalNumber& number);

// The one reader of decimal texts: a text ParseDecimal accepts, at DecimalBits of its
// significant digits (from the first to the last that is not 0), so that equal numbers
// written with more or fewer zeros read as the same number, or at fewestBits where that is
// more; nothing for any other text.
std::optional<ApReal> ReadDecimalText(std::string_view text, long fewestBits = 0);

// A region of the plane in arbitrary precision, the four edges in the order of Ausschnitt.
struct ApAusschnitt {
    ApReal RealMin, RealMax, ImagMin, ImagMax;

    static ApAusschnitt fromDoubles(const Ausschnitt& region);
    // The largest precision of the four edges.
    long precision() const;
    ApAusschnitt withPrecision(long bits) const;
    friend bool operator==(const ApAusschnitt&, const ApAusschnitt&) = default;
};

// The nearest doubles of a region; a pair of edges that would coincide is opened to the
// neighbouring double on the side where the arbitrary-precision edge lies (ImagMax, the top
// row, stays and ImagMin moves), so that the doubles are always a region with two different
// edges on each axis.
Ausschnitt NearestDoubles(const ApAusschnitt& region);

// How many bits read a decimal text of that many significant digits: every digit, and 64 bits
// beyond them.
long DecimalBits(std::size_t significantDigits);

// The decimal digits of a finite number rounded to nearest (ties to even) at a given count of
// significant digits (at least 2): value = 0.d1d2d3... * 10^exponent. Trailing zeros are dropped;
// zero has no digits.
struct ApDigits {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};
ApDigits SignificantDigits(const ApReal& value, std::int64_t significant);

// The digits of value rounded to a number of decimal places: the integer part (at least "0")
// and exactly `places` decimals. The rounding is the one of the binary value, ties to even.
struct ApFixed {
    bool negative = false;
    std::string integerPart;
    std::string decimals;
};
ApFixed FixedDigits(const ApReal& value, std::int64_t places);

// A decimal text with enough digits that reading it back at the number's precision gives the
// same number, in the form "-0.ddde-12" (or "0" for zero).
std::string ExactDecimalText(const ApReal& value);

// The form d.ddd...e±x with at most `significant` digits, trailing zeros dropped ("7.5e-51").
std::string ScientificText(const ApReal& value, int significant);

// Frees what the number library keeps between calls: ReleaseNumberCaches everything of the
// calling thread and the shared pools (a program that is done with deep views, so that a leak
// checker sees nothing left over); ReleaseThreadCaches only the calling thread's constants, for
// a worker thread that ends while others still compute.
void ReleaseNumberCaches();
void ReleaseThreadCaches();

} // namespace kurbo::deep
