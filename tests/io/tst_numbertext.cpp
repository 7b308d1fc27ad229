/*
 * Checks how doubles and 32-bit integers are written as text. A double is rounded to at most 15
 * significant digits and then written plainly or with an exponent, without trailing zeros and
 * without a zero before the point. Each row holds one value and two expected texts, and the test
 * slot calls NumberText once for each Blank mode. Blank::With puts a blank where a minus sign
 * would stand, so negative values look the same in both modes.
 */
#include "io/NumberText.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <string>

using kurbo::io::Blank;
using kurbo::io::NumberText;

Q_DECLARE_METATYPE(std::int32_t)

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void doubles_data();
    void doubles();
    void integers_data();
    void integers();
};

void TestNumberText::doubles_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("without");
    QTest::addColumn<QString>("with");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("whole value has no point") << -2.0 << "-2"
                                              << "-2";
    QTest::newRow("decimal with blank") << 1.2 << "1.2"
                                        << " 1.2";
    QTest::newRow("zero") << 0.0 << "0"
                          << " 0";
    // The sign bit of negative zero is dropped, so the blank appears as it does for an ordinary
    // zero.
    QTest::newRow("negative zero has no sign") << -0.0 << "0"
                                               << " 0";
    QTest::newRow("below one has no leading zero") << 0.5 << ".5"
                                                   << " .5";
    QTest::newRow("negative below one") << -0.25 << "-.25"
                                        << "-.25";
    QTest::newRow("trailing zeros dropped") << 1.25 << "1.25"
                                            << " 1.25";
    QTest::newRow("three digits") << 100.0 << "100"
                                  << " 100";
    // The exponent carries a sign and at least two digits; a third appears when needed, as in
    // 1E+100.
    QTest::newRow("exponent below 0.0001") << 0.00001 << "1E-05"
                                           << " 1E-05";
    QTest::newRow("exponent with decimals") << 0.0000123 << "1.23E-05"
                                            << " 1.23E-05";
    QTest::newRow("large negative exponent form") << -2.5e20 << "-2.5E+20"
                                                  << "-2.5E+20";
    QTest::newRow("0.0001 is still plain") << 0.0001 << ".0001"
                                           << " .0001";
    QTest::newRow("just below 0.0001 goes to exponent") << 0.00009999 << "9.999E-05"
                                                        << " 9.999E-05";
    // The form is chosen after rounding: the value lies below 0.0001, but its 15 digits carry up
    // to 0.0001, which is plain. Choosing by the unrounded value would give 1E-04.
    QTest::newRow("rounding up to 0.0001 stays plain") << 0.00009999999999999999 << ".0001"
                                                       << " .0001";
    QTest::newRow("1E15 is exponent form") << 1e15 << "1E+15"
                                           << " 1E+15";
    // Fifteen digits before the point are the most that the plain form holds. With .4 the value
    // rounds down and stays plain; with .5 in the next row it carries to 1E+15.
    QTest::newRow("largest plain whole value") << 999999999999999.4 << "999999999999999"
                                               << " 999999999999999";
    QTest::newRow("rounding up to 1E15 goes to exponent") << 999999999999999.5 << "1E+15"
                                                          << " 1E+15";
    QTest::newRow("15 digits kept") << 0.123456789012345 << ".123456789012345"
                                    << " .123456789012345";
    // The 16th digit is a 6, so the 15th goes up from 5 to 6.
    QTest::newRow("16th digit rounded away") << 0.1234567890123456 << ".123456789012346"
                                             << " .123456789012346";
    // The sum is about 0.30000000000000004; the stray 4 lies beyond the 15th digit and disappears.
    QTest::newRow("binary noise of 0.1 + 0.2 hidden") << 0.1 + 0.2 << ".3"
                                                      << " .3";
    // The nearest double is about 0.99999999999999944, just under the halfway point, so rounding
    // goes down and does not carry to 1.
    QTest::newRow("just below one keeps 15 nines") << 0.9999999999999995 << ".999999999999999"
                                                   << " .999999999999999";
    QTest::newRow("rounding carries to the next power") << 9.9999999999999995 << "10"
                                                        << " 10";
    QTest::newRow("negative carry") << -0.9999999999999999 << "-1"
                                    << "-1";
    QTest::newRow("three exponent digits") << 1e100 << "1E+100"
                                           << " 1E+100";
    // Rounding to 15 digits would give 1.79769313486232E+308, which is above the largest double
    // and would read back as infinity. The last digit is therefore cut and stays 1.
    QTest::newRow("largest double is cut, not rounded beyond the range")
        << std::numeric_limits<double>::max() << "1.79769313486231E+308"
        << " 1.79769313486231E+308";
    // Cutting is kept for values whose rounded text would leave the range; this one must still
    // come out with its full last digit.
    QTest::newRow("just below the largest 15-digit text still rounds")
        << 1.79769313486231e308 << "1.79769313486231E+308"
        << " 1.79769313486231E+308";
    // The 15 digits are 2.22507385850720; the final zero is dropped, which leaves 14.
    QTest::newRow("smallest normal") << std::numeric_limits<double>::min() << "2.2250738585072E-308"
                                     << " 2.2250738585072E-308";
    QTest::newRow("smallest denormal")
        << std::numeric_limits<double>::denorm_min() << "4.94065645841247E-324"
        << " 4.94065645841247E-324";
    QTest::newRow("negative denormal")
        << -std::numeric_limits<double>::denorm_min() << "-4.94065645841247E-324"
        << "-4.94065645841247E-324";
    QTest::newRow("deep zoom edge") << -0.743643887037151 << "-.743643887037151"
                                    << "-.743643887037151";
    // Infinity and NaN have no digits to round or exponent to pick, so they need a path of their
    // own. The blank rule still holds for them.
    QTest::newRow("infinity does not crash") << infinity << "inf"
                                             << " inf";
    QTest::newRow("negative infinity") << -infinity << "-inf"
                                       << "-inf";
    QTest::newRow("nan does not crash") << std::numeric_limits<double>::quiet_NaN() << "nan"
                                        << " nan";
}

void TestNumberText::doubles() {
    QFETCH(double, value);
    QFETCH(QString, without);
    QFETCH(QString, with);
    QCOMPARE(QString::fromStdString(NumberText(value, Blank::Without)), without);
    QCOMPARE(QString::fromStdString(NumberText(value, Blank::With)), with);
}

void TestNumberText::integers_data() {
    QTest::addColumn<std::int32_t>("value");
    QTest::addColumn<QString>("without");
    QTest::addColumn<QString>("with");

    QTest::newRow("zero") << std::int32_t(0) << "0"
                          << " 0";
    QTest::newRow("depth") << std::int32_t(100) << "100"
                           << " 100";
    QTest::newRow("negative") << std::int32_t(-2) << "-2"
                              << "-2";
    QTest::newRow("largest") << std::numeric_limits<std::int32_t>::max() << "2147483647"
                             << " 2147483647";
    // The magnitude 2147483648 does not fit into an int32_t, so negating the value first and then
    // writing its digits would overflow.
    QTest::newRow("smallest") << std::numeric_limits<std::int32_t>::min() << "-2147483648"
                              << "-2147483648";
}

void TestNumberText::integers() {
    QFETCH(std::int32_t, value);
    QFETCH(QString, without);
    QFETCH(QString, with);
    QCOMPARE(QString::fromStdString(NumberText(value, Blank::Without)), without);
    QCOMPARE(QString::fromStdString(NumberText(value, Blank::With)), with);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
