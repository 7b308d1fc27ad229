/*
 * Wraps MPFR numbers as values that each carry their own binary precision, rounding to nearest
 * with ties to even. The operators build a new number as wide as their wider ApReal operand, while
 * the named functions such as Add and Mul write into an existing number and round to the precision
 * it already has. Decimal texts come in through ParseDecimal and then ReadDecimal, and go out as
 * digit strings scaled by a power of ten. A region is four such numbers, and NearestDoubles turns
 * it back into doubles whose paired edges stay apart.
 */
#include "base/deep/ApReal.h"

#include "base/deep/DecimalNumber.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace kurbo::deep {

// The number library's record under the name the header declares.
struct ApReal::Record : __mpfr_struct {};

// The number lives in bytes the class itself reserves, so a platform whose MPFR record is larger
// or more strictly aligned has to stop here at compile time.
static_assert(sizeof(ApReal::Record) == 32 && alignof(ApReal::Record) <= 8,
              "ApReal's storage must be changed to the record of this platform");

namespace {

mpfr_ptr p(ApReal& x) {
    return x.record();
}

mpfr_srcptr p(const ApReal& x) {
    return x.record();
}

// Only ApReal operands count towards a result's width; a double operand never widens it.
long widest(const ApReal& a, const ApReal& b) {
    return std::max(a.precision(), b.precision());
}

// A number of exactly that many bits whose value is set next.
ApReal made(long bits) {
    return ApReal::withBits(bits);
}

} // namespace

// The floor here is the library's own minimum and not kMinBits, so helpers can work with narrow
// numbers. mpfr_init2 leaves a NaN, hence the explicit zero.
ApReal ApReal::withBits(long bits) {
    ApReal r{Uninitialised{}};
    mpfr_init2(p(r), mpfr_prec_t(std::max(bits, long(MPFR_PREC_MIN))));
    mpfr_set_zero(p(r), 1);
    return r;
}

ApReal::ApReal(double value, long bits) {
    mpfr_init2(p(*this), mpfr_prec_t(std::max(bits, kMinBits)));
    mpfr_set_d(p(*this), value, MPFR_RNDN);
}

ApReal::ApReal(const ApReal& other) {
    mpfr_init2(p(*this), mpfr_get_prec(p(other)));
    mpfr_set(p(*this), p(other), MPFR_RNDN);
}

// The swap needs two initialised records, so this one is set up first. The source is left with
// that fresh kMinBits NaN, which its destructor can clear as usual.
ApReal::ApReal(ApReal&& other) noexcept {
    mpfr_init2(p(*this), mpfr_prec_t(kMinBits));
    mpfr_swap(p(*this), p(other));
}

// The target takes over the source's precision as well as its value, so the copy is exact.
// mpfr_set_prec discards the old value, which is why self-assignment must be skipped.
ApReal& ApReal::operator=(const ApReal& other) {
    if (this != &other) {
        mpfr_set_prec(p(*this), mpfr_get_prec(p(other)));
        mpfr_set(p(*this), p(other), MPFR_RNDN);
    }
    return *this;
}

// The old value moves into the source and is freed when that object dies.
ApReal& ApReal::operator=(ApReal&& other) noexcept {
    mpfr_swap(p(*this), p(other));
    return *this;
}

ApReal::~ApReal() {
    mpfr_clear(p(*this));
}

// Digits beyond the requested bits are rounded away; ReadDecimalText is the variant that sizes the
// number to its text.
std::optional<ApReal> ApReal::fromDecimal(const std::string& text, long bits) {
    // The one syntax of decimal texts, ParseDecimal's, whatever the precision.
    const std::optional<DecimalNumber> number = ParseDecimal(text);
    if (!number)
        return std::nullopt;
    ApReal result = made(std::max(bits, kMinBits));
    ReadDecimal(result, *number);
    return result;
}

long ApReal::precision() const {
    return long(mpfr_get_prec(p(*this)));
}

// Unlike withPrecision, this throws the value away and leaves zero.
void ApReal::setPrecision(long bits) {
    mpfr_set_prec(p(*this), mpfr_prec_t(std::max(bits, long(MPFR_PREC_MIN))));
    mpfr_set_zero(p(*this), 1);
}

ApReal ApReal::withPrecision(long bits) const {
    ApReal result = made(std::max(bits, kMinBits));
    mpfr_set(p(result), p(*this), MPFR_RNDN);
    return result;
}

double ApReal::toDouble() const {
    return mpfr_get_d(p(*this), MPFR_RNDN);
}

// Returns a fraction of magnitude 0.5 up to but excluding 1, with value = fraction * 2^exponent; 8
// gives 0.5 and 4. This serves values far outside the range of a double. The exponent starts at 0
// because the library promises none for a NaN or an infinity.
double ApReal::toDouble2Exp(long& exponent) const {
    exponent = 0;
    return mpfr_get_d_2exp(&exponent, p(*this), MPFR_RNDN);
}

bool ApReal::isZero() const {
    return mpfr_zero_p(p(*this)) != 0;
}

// False for a NaN as well as for the infinities.
bool ApReal::isFinite() const {
    return mpfr_number_p(p(*this)) != 0;
}

int ApReal::sign() const {
    return mpfr_sgn(p(*this));
}

// Counts from a mantissa in [0.5, 1), so 1 has exponent 1 and 8 has exponent 4. The value must be
// finite and not zero, since other values have no exponent.
long ApReal::exponent2() const {
    return long(mpfr_get_exp(p(*this)));
}

// The fewest bits that hold the value exactly: 6 is binary 110 and needs 2. The library answers 0
// for zero, which is raised to 1.
long ApReal::minimalBits() const {
    return std::max(1L, long(mpfr_min_prec(p(*this))));
}

ApReal operator+(const ApReal& a, const ApReal& b) {
    ApReal r = made(widest(a, b));
    mpfr_add(p(r), p(a), p(b), MPFR_RNDN);
    return r;
}

ApReal operator-(const ApReal& a, const ApReal& b) {
    ApReal r = made(widest(a, b));
    mpfr_sub(p(r), p(a), p(b), MPFR_RNDN);
    return r;
}

ApReal operator*(const ApReal& a, const ApReal& b) {
    ApReal r = made(widest(a, b));
    mpfr_mul(p(r), p(a), p(b), MPFR_RNDN);
    return r;
}

ApReal operator/(const ApReal& a, const ApReal& b) {
    ApReal r = made(widest(a, b));
    mpfr_div(p(r), p(a), p(b), MPFR_RNDN);
    return r;
}

// The double enters the product exactly, so there is a single rounding, to the precision of a.
ApReal operator*(const ApReal& a, double b) {
    ApReal r = made(a.precision());
    mpfr_mul_d(p(r), p(a), b, MPFR_RNDN);
    return r;
}

ApReal operator*(double a, const ApReal& b) {
    ApReal r = made(b.precision());
    mpfr_mul_d(p(r), p(b), a, MPFR_RNDN);
    return r;
}

ApReal operator/(const ApReal& a, double b) {
    ApReal r = made(a.precision());
    mpfr_div_d(p(r), p(a), b, MPFR_RNDN);
    return r;
}

ApReal operator-(double a, const ApReal& b) {
    ApReal r = made(b.precision());
    mpfr_d_sub(p(r), a, p(b), MPFR_RNDN);
    return r;
}

ApReal operator+(double a, const ApReal& b) {
    ApReal r = made(b.precision());
    mpfr_add_d(p(r), p(b), a, MPFR_RNDN);
    return r;
}

ApReal abs(const ApReal& a) {
    ApReal r = made(a.precision());
    mpfr_abs(p(r), p(a), MPFR_RNDN);
    return r;
}

// A NaN equals nothing, itself included, and the two signed zeros are equal.
bool operator==(const ApReal& a, const ApReal& b) {
    return mpfr_equal_p(p(a), p(b)) != 0;
}

bool operator<(const ApReal& a, const ApReal& b) {
    return mpfr_less_p(p(a), p(b)) != 0;
}

// This and the in-place functions below return true when the result had to be rounded. The target
// keeps its precision, and it may be the same object as an operand.
bool Set(ApReal& r, const ApReal& a) {
    return mpfr_set(p(r), p(a), MPFR_RNDN) != 0;
}

bool Set(ApReal& r, double a) {
    return mpfr_set_d(p(r), a, MPFR_RNDN) != 0;
}

void SetZero(ApReal& r) {
    mpfr_set_zero(p(r), 1);
}

bool Add(ApReal& r, const ApReal& a, const ApReal& b) {
    return mpfr_add(p(r), p(a), p(b), MPFR_RNDN) != 0;
}

bool Sub(ApReal& r, const ApReal& a, const ApReal& b) {
    return mpfr_sub(p(r), p(a), p(b), MPFR_RNDN) != 0;
}

bool Mul(ApReal& r, const ApReal& a, const ApReal& b) {
    return mpfr_mul(p(r), p(a), p(b), MPFR_RNDN) != 0;
}

bool Sqr(ApReal& r, const ApReal& a) {
    return mpfr_sqr(p(r), p(a), MPFR_RNDN) != 0;
}

bool Div(ApReal& r, const ApReal& a, const ApReal& b) {
    return mpfr_div(p(r), p(a), p(b), MPFR_RNDN) != 0;
}

bool AddDouble(ApReal& r, const ApReal& a, double b) {
    return mpfr_add_d(p(r), p(a), b, MPFR_RNDN) != 0;
}

bool SubDouble(ApReal& r, const ApReal& a, double b) {
    return mpfr_sub_d(p(r), p(a), b, MPFR_RNDN) != 0;
}

bool MulDouble(ApReal& r, const ApReal& a, double b) {
    return mpfr_mul_d(p(r), p(a), b, MPFR_RNDN) != 0;
}

bool MulInt(ApReal& r, const ApReal& a, long b) {
    return mpfr_mul_si(p(r), p(a), b, MPFR_RNDN) != 0;
}

bool DivInt(ApReal& r, const ApReal& a, long b) {
    return mpfr_div_si(p(r), p(a), b, MPFR_RNDN) != 0;
}

// Only the exponent changes, so apart from exponent overflow or underflow rounding happens only
// when r is narrower than a. A negative e divides.
bool Mul2Exp(ApReal& r, const ApReal& a, long e) {
    return mpfr_mul_2si(p(r), p(a), e, MPFR_RNDN) != 0;
}

bool Log(ApReal& r, const ApReal& a) {
    return mpfr_log(p(r), p(a), MPFR_RNDN) != 0;
}

bool Exp(ApReal& r, const ApReal& a) {
    return mpfr_exp(p(r), p(a), MPFR_RNDN) != 0;
}

// Negative, zero or positive as a is below, equal to or above b. A NaN also gives 0, so test for
// it beforehand where it can occur.
int Compare(const ApReal& a, double b) {
    return mpfr_cmp_d(p(a), b);
}

// The two functions below copy mantissas word by word, which needs 64-bit limbs without spare
// bits.
static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t) && GMP_NUMB_BITS == 64,
              "the mantissa words are the library's limbs");

// The most significant limb goes into the last word. Three limbs into two words lose the lowest
// one without rounding; one limb into two words leaves words[0] at 0. Sign and exponent are not
// part of the result, and zero, NaN and infinity give all zeros.
void MantissaWords(const ApReal& value, std::span<std::uint64_t> words) {
    std::fill(words.begin(), words.end(), 0);
    if (value.isZero() || !value.isFinite())
        return;
    const std::size_t limbs = std::size_t((value.precision() + 63) / 64);
    const mp_limb_t* d = p(value)->_mpfr_d;
    // The library keeps the mantissa at the top of its limbs; the lowest limbs go when there
    // are fewer words.
    for (std::size_t k = 0; k < limbs && k < words.size(); ++k)
        words[words.size() - 1 - k] = d[limbs - 1 - k];
}

// The inverse of MantissaWords: the words are a fraction below 1, scaled by 2^exponent. The top
// bit of the last word must be set, as MPFR requires of a mantissa; that bit alone with exponent 1
// gives the value 1.
ApReal FromMantissaWords(bool negative, std::span<const std::uint64_t> words, long exponent) {
    ApReal r = made(long(64 * words.size()));
    if (words.empty() || words.back() == 0) {
        mpfr_set_zero(p(r), negative ? -1 : 1);
        return r;
    }
    // mpfr_set_exp refuses a zero, so the number becomes an ordinary 1 before its limbs and
    // exponent are replaced.
    mpfr_set_ui(p(r), 1, MPFR_RNDN);
    mp_limb_t* d = p(r)->_mpfr_d;
    std::copy(words.begin(), words.end(), d);
    mpfr_set_exp(p(r), mpfr_exp_t(exponent));
    mpfr_setsign(p(r), p(r), negative ? 1 : 0, MPFR_RNDN);
    return r;
}

// The logarithm is taken before the conversion to double, so 1e-400, which a double cannot hold,
// still gives -400. Zero gives minus infinity.
double Log10Abs(const ApReal& value) {
    ApReal l = made(64);
    mpfr_abs(p(l), p(value), MPFR_RNDN);
    mpfr_log10(p(l), p(l), MPFR_RNDN);
    return l.toDouble();
}

// True when the text was held exactly, the opposite sense to Set and Add.
bool ReadDecimal(ApReal& r, const DecimalNumber& number) {
    char* end = nullptr;
    return mpfr_strtofr(p(r), number.text.c_str(), &end, 10, MPFR_RNDN) == 0;
}

// The precision grows with the digits written, so a long text is not cut to fewestBits.
std::optional<ApReal> ReadDecimalText(std::string_view text, long fewestBits) {
    const std::optional<DecimalNumber> number = ParseDecimal(text);
    if (!number)
        return std::nullopt;
    ApReal value = made(std::max(fewestBits, DecimalBits(std::size_t(number->significantDigits))));
    ReadDecimal(value, *number);
    return value;
}

ApAusschnitt ApAusschnitt::fromDoubles(const Ausschnitt& region) {
    return {ApReal(region.RealMin), ApReal(region.RealMax), ApReal(region.ImagMin),
            ApReal(region.ImagMax)};
}

long ApAusschnitt::precision() const {
    return std::max(
        {RealMin.precision(), RealMax.precision(), ImagMin.precision(), ImagMax.precision()});
}

ApAusschnitt ApAusschnitt::withPrecision(long bits) const {
    return {RealMin.withPrecision(bits), RealMax.withPrecision(bits), ImagMin.withPrecision(bits),
            ImagMax.withPrecision(bits)};
}

namespace {

// Keeps two edges apart that round to the same double, by moving one of them a single double
// towards its exact side. With fixed at 1 and an exact moving edge of 1 + 1e-30, the result is the
// next double above 1.
double opened(double fixed, double moving, const ApReal& exactFixed, const ApReal& exactMoving) {
    if (moving != fixed)
        return moving;
    const double direction = exactFixed < exactMoving ? std::numeric_limits<double>::infinity()
                                                      : -std::numeric_limits<double>::infinity();
    return std::nextafter(fixed, direction);
}

} // namespace

// The left and top edges stay the nearest doubles; only the right and bottom edges may be shifted.
Ausschnitt NearestDoubles(const ApAusschnitt& region) {
    Ausschnitt result{region.RealMin.toDouble(), region.RealMax.toDouble(),
                      region.ImagMin.toDouble(), region.ImagMax.toDouble()};
    result.RealMax = opened(result.RealMin, result.RealMax, region.RealMin, region.RealMax);
    result.ImagMin = opened(result.ImagMax, result.ImagMin, region.ImagMax, region.ImagMin);
    return result;
}

// The factor is log2(10), the bits per decimal digit, and 64 bits are added in reserve: 17 digits
// give 57 + 64 = 121.
long DecimalBits(std::size_t significantDigits) {
    return long(std::ceil(double(significantDigits) * 3.3219280948873623)) + 64;
}

// The digits read as 0.ddd x 10^exponent with trailing zeros dropped: 1250 gives "125" and 4.
// Zero, NaN and infinity give no digits at all.
ApDigits SignificantDigits(const ApReal& value, std::int64_t significant) {
    ApDigits result;
    if (value.isZero() || !value.isFinite())
        return result;
    mpfr_exp_t exponent = 0;
    char* text =
        mpfr_get_str(nullptr, &exponent, 10, std::size_t(significant), p(value), MPFR_RNDN);
    std::string digits(text);
    mpfr_free_str(text);
    if (!digits.empty() && digits.front() == '-') {
        result.negative = true;
        digits.erase(0, 1);
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    result.digits = digits;
    result.exponent = exponent;
    return result;
}

// Scales to an integer, rounds it and splits its digits: -0.25 with one place becomes 2.5, then 2,
// giving "0" and "2". The negative flag comes from the unrounded value, so it stays set even when
// every digit rounds to zero. places must not be negative.
ApFixed FixedDigits(const ApReal& value, std::int64_t places) {
    ApFixed result;
    result.negative = value.sign() < 0;
    // value * 10^places exactly: the product of a p-bit and a q-bit number fits p + q bits.
    mpz_t power;
    mpz_init(power);
    mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(places));
    const long powerBits = long(mpz_sizeinbase(power, 2));
    ApReal scaled = made(value.precision() + powerBits + 1);
    mpfr_mul_z(p(scaled), p(value), power, MPFR_RNDN);
    mpfr_abs(p(scaled), p(scaled), MPFR_RNDN);
    // To the nearest integer, a tie to the even one.
    mpfr_rint(p(scaled), p(scaled), MPFR_RNDN);
    mpz_t whole;
    mpz_init(whole);
    mpfr_get_z(whole, p(scaled), MPFR_RNDN);
    char* text = mpz_get_str(nullptr, 10, whole);
    std::string digits(text);
    void (*freeFunction)(void*, std::size_t) = nullptr;
    // GMP allocated this text with its own allocator, so it must go back through the matching
    // function, which also wants the size including the final zero byte.
    mp_get_memory_functions(nullptr, nullptr, &freeFunction);
    freeFunction(text, std::char_traits<char>::length(text) + 1);
    mpz_clear(whole);
    mpz_clear(power);

    const std::size_t decimals = std::size_t(places);
    // Pads so that one digit is left before the point: "5" with three places becomes "0005", split
    // into "0" and "005".
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    result.integerPart = digits.substr(0, digits.size() - decimals);
    result.decimals = digits.substr(digits.size() - decimals);
    return result;
}

std::string ExactDecimalText(const ApReal& value) {
    if (value.isZero())
        return "0";
    // Every digit the library gives, trailing zeros included: their count sets the precision
    // the text is read back with.
    mpfr_exp_t exponent = 0;
    // A digit count of 0 asks for as many digits as recover the value at its own precision.
    char* text = mpfr_get_str(nullptr, &exponent, 10, 0, p(value), MPFR_RNDN);
    std::string digits(text);
    mpfr_free_str(text);
    std::string result;
    // The library writes the sign directly before the digits, so it has to move in front of the
    // "0." added below.
    if (digits.front() == '-') {
        result = "-";
        digits.erase(0, 1);
    }
    return result + "0." + digits + "e" + std::to_string(exponent);
}

// 1250 with four digits gives "1.25e3", and 2 gives "2e0" without a point.
std::string ScientificText(const ApReal& value, int significant) {
    const ApDigits digits = SignificantDigits(value, significant);
    if (digits.digits.empty())
        return "0";
    std::string text = digits.negative ? "-" : "";
    text.append(digits.digits, 0, 1);
    if (digits.digits.size() > 1) {
        text += '.';
        text.append(digits.digits, 1);
    }
    // The digits read 0.ddd x 10^exponent; the text has one digit before the point.
    return text + "e" + std::to_string(digits.exponent - 1);
}

void ReleaseNumberCaches() {
    mpfr_free_cache();
}

// Frees only what the calling thread holds, such as constants cached by the logarithms, so a
// thread calls it for itself before it ends. Caches shared between threads stay.
void ReleaseThreadCaches() {
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}

} // namespace kurbo::deep
