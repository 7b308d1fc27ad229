#include "base/deep/ApReal.h"
#include "base/deep/DecimalNumber.h"
#include "base/deep/FixedReal.h"
#include "render/deep/ReferenceOrbit.h"

#include <QTest>

#include <bit>
#include <cstdint>
#include <random>
#include <utility>

using namespace kurbo::deep;
using kurbo::render::deep::ComputeReferenceOrbit;
using kurbo::render::deep::ComputeReferenceOrbitWithApReal;
using kurbo::render::deep::OrbitPrecision;
using kurbo::render::deep::ReferenceOrbit;

namespace {

enum class Operation { Mul, Sqr, Add, Sub, Mul2, ToDouble };

// How the operands are drawn: each family aims at one kind of hard case of the rounding.
enum class Operands {
    Random,          // full mantissas of either sign, values about 1/8 .. 8
    ShortMantissas,  // few significant bits: exact results and ties to even
    SparseMantissas, // a few bits set far apart: roundings decided by one distant bit
    ExponentGaps,    // exponents 0, 1, 63, 64, p - 1, p, p + 1, p + 2, 2p, thousands apart
    Cancellation,    // nearly equal magnitudes that cancel, to a few bits or to exactly 0
    Zeros,           // +0 and -0 beside each other and beside numbers
    NearFour,        // all ones below 4 and 2: carries out of the top on rounding
    Tiny,            // around 2^-1100: the double's subnormal range and below it
};

using Rng = std::mt19937_64;

template <int L>
FixedReal<L> fullMantissa(Rng& rng, std::int64_t e) {
    FixedReal<L> x;
    for (auto& w : x.m)
        w = rng();
    x.m[L - 1] |= std::uint64_t(1) << 63;
    x.e = e;
    x.negative = (rng() & 1) != 0;
    return x;
}

// h leading bits, the rest 0 (h from 1 to all of them).
template <int L>
FixedReal<L> shortMantissa(Rng& rng, std::int64_t e) {
    FixedReal<L> x = fullMantissa<L>(rng, e);
    const int h = 1 + int(rng() % std::uint64_t(64 * L));
    for (int bit = 0; bit < 64 * L - h; ++bit)
        x.m[std::size_t(bit / 64)] &= ~(std::uint64_t(1) << (bit % 64));
    return x;
}

// The leading 1 and a few more anywhere: a rounding that hangs on one far bit (the sticky
// bit of a word that is 0 but for it, a guard word that is exactly a half).
template <int L>
FixedReal<L> sparseMantissa(Rng& rng, std::int64_t e) {
    FixedReal<L> x = fullMantissa<L>(rng, e);
    x.m = {};
    x.m[L - 1] = std::uint64_t(1) << 63;
    for (int k = int(rng() % 4); k > 0; --k) {
        // Half of them at the edges of the words, where the alignment cuts.
        const int edges[] = {0, 1, 62, 63, 64, 65, 64 * L - 2};
        const int bit = (rng() & 1) ? int(rng() % std::uint64_t(64 * L))
                                    : edges[rng() % std::size(edges)] % (64 * L);
        x.m[std::size_t(bit / 64)] |= std::uint64_t(1) << (bit % 64);
    }
    return x;
}

template <int L>
FixedReal<L> eitherMantissa(Rng& rng, std::int64_t e) {
    switch (rng() % 3) {
    case 0:
        return fullMantissa<L>(rng, e);
    case 1:
        return shortMantissa<L>(rng, e);
    default:
        return sparseMantissa<L>(rng, e);
    }
}

template <int L>
FixedReal<L> signedZero(Rng& rng) {
    FixedReal<L> z;
    z.negative = (rng() & 1) != 0;
    return z;
}

// A few units in the last place away from x (either way), or x itself.
template <int L>
FixedReal<L> neighbour(Rng& rng, FixedReal<L> x) {
    const int steps = int(rng() % 4);
    const bool up = (rng() & 1) != 0;
    for (int k = 0; k < steps; ++k) {
        for (auto& w : x.m) {
            if (up ? ++w != 0 : w-- != 0)
                break;
        }
    }
    if (x.m[L - 1] >> 63 == 0 || x.isZero()) // stepped out of the binade: keep it normal
        x.m[L - 1] |= std::uint64_t(1) << 63;
    return x;
}

template <int L>
std::pair<FixedReal<L>, FixedReal<L>> draw(Rng& rng, Operands family) {
    const std::int64_t p = 64 * L;
    const auto near1 = [&rng] { return std::int64_t(rng() % 7) - 3; };
    switch (family) {
    case Operands::Random:
        return {fullMantissa<L>(rng, near1()), fullMantissa<L>(rng, near1())};
    case Operands::ShortMantissas:
        return {shortMantissa<L>(rng, near1()), shortMantissa<L>(rng, near1())};
    case Operands::SparseMantissas:
        return {sparseMantissa<L>(rng, near1()), sparseMantissa<L>(rng, near1())};
    case Operands::ExponentGaps: {
        const std::int64_t gaps[] = {0,     1,     2,         63,   64,       65,
                                     127,   128,   p - 1,     p,    p + 1,    p + 2,
                                     p + 3, 2 * p, 2 * p + 1, 5000, 1'000'000};
        const std::int64_t gap = gaps[rng() % std::size(gaps)];
        const std::int64_t e = near1();
        auto a = eitherMantissa<L>(rng, e);
        auto b = eitherMantissa<L>(rng, e - gap);
        if (rng() % 4 == 0) {
            // All ones: a sum of equal signs carries out of the top.
            for (auto& w : a.m)
                w = ~std::uint64_t(0);
            b.negative = a.negative;
        }
        if (rng() & 1)
            std::swap(a, b);
        return {a, b};
    }
    case Operands::Cancellation: {
        FixedReal<L> a = eitherMantissa<L>(rng, near1());
        FixedReal<L> b = neighbour(rng, a);
        if (rng() % 3 == 0) {
            // The same leading bits and any low ones: cancellation to a chosen depth.
            const int keep = int(rng() % std::uint64_t(p));
            b = fullMantissa<L>(rng, a.e);
            for (int bit = 64 * L - 1; bit >= 64 * L - keep; --bit) {
                const std::uint64_t mask = std::uint64_t(1) << (bit % 64);
                b.m[std::size_t(bit / 64)] =
                    (b.m[std::size_t(bit / 64)] & ~mask) | (a.m[std::size_t(bit / 64)] & mask);
            }
        }
        if (rng() % 4 == 0) {
            // One binade apart: 0.1000.. * 2^e against 0.111.. * 2^(e - 1), near enough.
            a = neighbour(rng, FixedReal<L>{.m = {}, .e = a.e, .negative = a.negative});
            b = neighbour(rng, FixedReal<L>{.m = {}, .e = a.e - 1, .negative = false});
        }
        // Opposite signs for a sum, equal signs for a difference, half of each.
        b.negative = (rng() & 1) ? !a.negative : a.negative;
        return {a, b};
    }
    case Operands::Zeros: {
        const auto other = (rng() % 3 == 0) ? signedZero<L>(rng) : fullMantissa<L>(rng, near1());
        return (rng() & 1) ? std::pair{signedZero<L>(rng), other}
                           : std::pair{other, signedZero<L>(rng)};
    }
    case Operands::NearFour: {
        auto a = fullMantissa<L>(rng, 2 + std::int64_t(rng() % 2));
        auto b = fullMantissa<L>(rng, 1 + std::int64_t(rng() % 3));
        for (auto& w : a.m)
            w |= (rng() & 1) ? ~std::uint64_t(0) : 0;
        for (int k = 0; k < L - 1; ++k)
            b.m[std::size_t(k)] = ~std::uint64_t(0);
        return {a, b};
    }
    case Operands::Tiny: {
        const auto tinyExponent = [&rng] { return -1150 + std::int64_t(rng() % 140); };
        auto a = eitherMantissa<L>(rng, tinyExponent());
        auto b = eitherMantissa<L>(rng, tinyExponent());
        return {a, b};
    }
    }
    return {};
}

std::uint64_t bitsOf(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

template <int L>
QString describe(const FixedReal<L>& x) {
    QString words;
    for (int i = L - 1; i >= 0; --i)
        words += QString::number(qulonglong(x.m[std::size_t(i)]), 16).rightJustified(16, '0');
    return QString("%1 0.%2 * 2^%3").arg(x.negative ? "-" : "+").arg(words).arg(x.e);
}

template <int L>
bool sameNumber(const FixedReal<L>& a, const FixedReal<L>& b) {
    return a.m == b.m && a.negative == b.negative && (a.isZero() || a.e == b.e);
}

// Every drawn pair through the operation in FixedReal<L> and in ApReal at 64 * L bits: the
// same result to the last bit and the sign of zero.
template <int L>
void checkAgainstApReal(Operation op, Operands family, int count) {
    Rng rng(std::uint64_t(1000 * L + 10 * int(op) + int(family)));
    const long bits = 64 * L;
    for (int k = 0; k < count; ++k) {
        const auto [a, b] = draw<L>(rng, family);
        const ApReal x = ToApReal(a);
        const ApReal y = ToApReal(b);
        // The way into ApReal and back is exact.
        QVERIFY(sameNumber(ToFixedReal<L>(x), a));
        FixedReal<L> fixed;
        ApReal exact = ApReal::withBits(bits);
        switch (op) {
        case Operation::Mul:
            Mul(fixed, a, b);
            Mul(exact, x, y);
            break;
        case Operation::Sqr:
            Sqr(fixed, a);
            Sqr(exact, x);
            break;
        case Operation::Add:
            Add(fixed, a, b);
            Add(exact, x, y);
            break;
        case Operation::Sub:
            Sub(fixed, a, b);
            Sub(exact, x, y);
            break;
        case Operation::Mul2:
            Mul2Exp(fixed, a, 1);
            Mul2Exp(exact, x, 1);
            break;
        case Operation::ToDouble: {
            long e2 = 0;
            const double m2 = x.toDouble2Exp(e2);
            std::int64_t fixedE2 = 0;
            const double fixedM2 = a.toDouble2Exp(fixedE2);
            if (bitsOf(a.toDouble()) != bitsOf(x.toDouble()) || bitsOf(fixedM2) != bitsOf(m2) ||
                (m2 != 0.0 && fixedE2 != e2))
                QFAIL(qPrintable(QString("%1 words: %2 gives %3 (%4 * 2^%5), not %6 (%7 * 2^%8)")
                                     .arg(L)
                                     .arg(describe(a))
                                     .arg(a.toDouble(), 0, 'g', 17)
                                     .arg(fixedM2, 0, 'g', 17)
                                     .arg(fixedE2)
                                     .arg(x.toDouble(), 0, 'g', 17)
                                     .arg(m2, 0, 'g', 17)
                                     .arg(e2)));
            continue;
        }
        }
        const FixedReal<L> expected = ToFixedReal<L>(exact);
        if (!sameNumber(fixed, expected))
            QFAIL(qPrintable(QString("%1 words, %2 and %3:\n  got      %4\n  expected %5")
                                 .arg(L)
                                 .arg(describe(a))
                                 .arg(describe(b))
                                 .arg(describe(fixed))
                                 .arg(describe(expected))));
        // The result may be written over an operand.
        FixedReal<L> inPlace = a;
        if (op == Operation::Add)
            Add(inPlace, inPlace, b);
        else if (op == Operation::Sub)
            Sub(inPlace, inPlace, b);
        else if (op == Operation::Mul)
            Mul(inPlace, inPlace, b);
        else if (op == Operation::Sqr)
            Sqr(inPlace, inPlace);
        else
            Mul2Exp(inPlace, inPlace, 1);
        QVERIFY(sameNumber(inPlace, expected));
    }
}

template <int... L>
void checkWidths(Operation op, Operands family, std::integer_sequence<int, L...>) {
    // 3000 pairs per width: enough that every gap and every rounding case of a family occurs
    // many times.
    (checkAgainstApReal<L>(op, family, 3000), ...);
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Operands)

class TestFixedReal : public QObject {
    Q_OBJECT
private slots:
    void roundsAsApReal_data();
    void roundsAsApReal();
    void signedZerosAsApReal();
    void orbitsAsApReal_data();
    void orbitsAsApReal();
};

// Each operation on each family of operands, for widths from one word to eighteen.
void TestFixedReal::roundsAsApReal_data() {
    QTest::addColumn<Operation>("op");
    QTest::addColumn<Operands>("family");
    const std::pair<const char*, Operation> ops[] = {
        {"product", Operation::Mul},   {"square", Operation::Sqr},
        {"sum", Operation::Add},       {"difference", Operation::Sub},
        {"doubling", Operation::Mul2}, {"nearest double", Operation::ToDouble},
    };
    const std::pair<const char*, Operands> families[] = {
        {"random operands", Operands::Random},
        {"short mantissas (exact results, ties)", Operands::ShortMantissas},
        {"sparse mantissas (one far bit decides)", Operands::SparseMantissas},
        {"exponents 0 to a million apart", Operands::ExponentGaps},
        {"cancellation to few bits or to 0", Operands::Cancellation},
        {"signed zeros", Operands::Zeros},
        {"carries below 4", Operands::NearFour},
        {"around 2^-1100", Operands::Tiny},
    };
    for (const auto& [opName, op] : ops)
        for (const auto& [familyName, family] : families)
            QTest::newRow(qPrintable(QString("%1 of %2").arg(opName, familyName))) << op << family;
}

void TestFixedReal::roundsAsApReal() {
    QFETCH(Operation, op);
    QFETCH(Operands, family);
    // Every width whose products are inline, and widths of the number library's products up
    // to the widest type of the orbit.
    checkWidths(op, family, std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 17, 18>{});
}

// The signs of zero results, which the orbit's real axis relies on: x - x is +0, -0 + -0 is -0,
// a product with a zero has the sign of the product.
void TestFixedReal::signedZerosAsApReal() {
    FixedReal<3> one;
    one.m[2] = std::uint64_t(1) << 63;
    one.e = 1;
    FixedReal<3> minusZero;
    minusZero.negative = true;
    FixedReal<3> r;
    Sub(r, one, one);
    QVERIFY(r.isZero() && !r.negative);
    Add(r, minusZero, minusZero);
    QVERIFY(r.isZero() && r.negative);
    Sub(r, minusZero, minusZero);
    QVERIFY(r.isZero() && !r.negative);
    Mul(r, one, minusZero);
    QVERIFY(r.isZero() && r.negative);
    Sqr(r, minusZero);
    QVERIFY(r.isZero() && !r.negative);
    QCOMPARE(bitsOf(minusZero.toDouble()), bitsOf(-0.0));
}

// Whole reference orbits of views whose precision the fixed-size numbers cover, against the
// same orbits in ApReal: every stored double to the bit, the values below the double's range,
// the end and whether it escaped.
void TestFixedReal::orbitsAsApReal_data() {
    QTest::addColumn<QString>("re");
    QTest::addColumn<QString>("im");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("tiny"); // some values below the double's range
    const QString re = "-0.1010963638456221610257854664598185312105214900329255528197660777549011";
    const QString im = "0.9562865108091415007710961277028460110445987933792610329406895658608456";
    QTest::newRow("minibrot centre, 1e-20 (192 bits)") << re << im << "1e-20" << 100'000 << false;
    QTest::newRow("minibrot centre, 1e-50 (256 bits)") << re << im << "1e-50" << 100'000 << false;
    QTest::newRow("minibrot centre, 1e-100 (448 bits)") << re << im << "1e-100" << 30'000 << false;
    QTest::newRow("minibrot centre, 1e-128 (512 bits)") << re << im << "1e-128" << 30'000 << false;
    QTest::newRow("minibrot centre, 1e-150 (576 bits)") << re << im << "1e-150" << 20'000 << false;
    QTest::newRow("deep view of the extended type, 1e-300 (1088 bits)")
        << "1.73e-301"
        << "0." + QString(301, '9') + "39"
        << "1e-300" << 20'000 << false;
    QTest::newRow("minibrot centre, 1e-10 (128 bits), escapes")
        << re << im << "1e-10" << 10'000 << false;
    QTest::newRow("needle on the real axis, 1e-100") << "-1.5436890126920764"
                                                     << "0"
                                                     << "1e-100" << 100'000 << false;
    QTest::newRow("needle just off the axis, 1e-40") << "-1.5436890126920764"
                                                     << "1e-45"
                                                     << "1e-40" << 50'000 << false;
    QTest::newRow("escaping orbit") << "0.3"
                                    << "0.5"
                                    << "1e-20" << 5000 << false;
    QTest::newRow("c = 0: exactly 0 at every step") << "0"
                                                    << "0"
                                                    << "1e-30" << 1000 << false;
    QTest::newRow("c = -1: through exact 0 and back") << "-1"
                                                      << "0"
                                                      << "1e-30" << 1001 << false;
    QTest::newRow("c = i: exact, through -i and -1 + i") << "0"
                                                         << "1"
                                                         << "1e-30" << 1000 << false;
    QTest::newRow("c = -i") << "0"
                            << "-1"
                            << "1e-30" << 1000 << false;
    QTest::newRow("real part below the double's range, beside i") << "1e-320"
                                                                  << "0.99999999999999999999999"
                                                                  << "1e-20" << 20'000 << true;
    QTest::newRow("a tiny real orbit that stays tiny") << "-3e-330"
                                                       << "0"
                                                       << "1e-60" << 2000 << true;
    QTest::newRow("a tiny imaginary orbit that stays tiny") << "0"
                                                            << "2.5e-310"
                                                            << "1e-60" << 2000 << true;
    QTest::newRow("seahorse valley, 1e-30") << "-0.743643887037158704752191506114774"
                                            << "0.131825904205311970493132056385139"
                                            << "1e-30" << 50'000 << false;
}

void TestFixedReal::orbitsAsApReal() {
    QFETCH(QString, re);
    QFETCH(QString, im);
    QFETCH(QString, width);
    QFETCH(int, depth);
    QFETCH(bool, tiny);
    const DecimalNumber cRe = *ParseDecimal(re.toStdString());
    const DecimalNumber cIm = *ParseDecimal(im.toStdString());
    const std::int64_t bits = OrbitPrecision(*ParseDecimal(width.toStdString()));
    QVERIFY(bits <= 1152);
    const ReferenceOrbit fast = *ComputeReferenceOrbit(cRe, cIm, depth, bits);
    const ReferenceOrbit yardstick = *ComputeReferenceOrbitWithApReal(cRe, cIm, depth, bits);
    QCOMPARE(fast.last(), yardstick.last());
    QCOMPARE(fast.escaped, yardstick.escaped);
    QCOMPARE(fast.precisionBits, yardstick.precisionBits);
    for (std::size_t n = 0; n < fast.z.size(); ++n) {
        const auto a = fast.z[n], b = yardstick.z[n];
        if (bitsOf(a.re) != bitsOf(b.re) || bitsOf(a.im) != bitsOf(b.im))
            QFAIL(qPrintable(QString("step %1: %2 %3 against %4 %5")
                                 .arg(n)
                                 .arg(a.re, 0, 'g', 17)
                                 .arg(a.im, 0, 'g', 17)
                                 .arg(b.re, 0, 'g', 17)
                                 .arg(b.im, 0, 'g', 17)));
    }
    QCOMPARE(fast.tiny.size(), yardstick.tiny.size());
    QCOMPARE(!fast.tiny.empty(), tiny);
    for (std::size_t k = 0; k < fast.tiny.size(); ++k) {
        const auto& [n, a] = fast.tiny[k];
        const auto& [m, b] = yardstick.tiny[k];
        QCOMPARE(n, m);
        QCOMPARE(bitsOf(a.re), bitsOf(b.re));
        QCOMPARE(bitsOf(a.im), bitsOf(b.im));
        QCOMPARE(a.e, b.e);
    }
}

QTEST_GUILESS_MAIN(TestFixedReal)
#include "tst_fixedreal.moc"
