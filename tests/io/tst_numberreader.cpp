/*
 * Checks how text becomes a double: which characters count, where reading stops, and what comes
 * back without a number or beyond the range of a double. ReadNumber gives 0.0 when nothing can be
 * read, ReadNumberIfAny gives an empty optional instead, and ScanNumber also tells how many
 * characters were used. A slot with a _data partner runs once per row of that table; the last two
 * slots build their long inputs themselves.
 */
#include "io/NumberReader.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <string>

using kurbo::io::ReadNumber;
using kurbo::io::ReadNumberIfAny;
using kurbo::io::ScanNumber;

class TestNumberReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the _data partner by name at run time, so the two slots of a pair must be
    // renamed together.
    void reads_data();
    void reads();
    void beyondTheRange_data();
    void beyondTheRange();
    void consumedStopsAtTheFirstUnfitCharacter_data();
    void consumedStopsAtTheFirstUnfitCharacter();
    void manyDigitsRoundCorrectly();
    void hugeInputsStayExact();
};

void TestNumberReader::reads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("anyNumber");

    QTest::newRow("plain decimal") << "1.2" << 1.2 << true;
    QTest::newRow("comma is no point") << "1,5" << 1.0 << true;
    QTest::newRow("grouped display form") << "0.123 456 7" << 0.1234567 << true;
    // Blanks and line ends are skipped even between digits, so the 1 and the 2.5 join to 12.5.
    QTest::newRow("tabs and line ends ignored") << "\t-1\r\n2.5\n" << -12.5 << true;
    QTest::newRow("blank between sign and digits") << "- 2" << -2.0 << true;
    QTest::newRow("plus sign") << "+3" << 3.0 << true;
    QTest::newRow("no leading digit") << ".5" << 0.5 << true;
    QTest::newRow("point at the end") << "5." << 5.0 << true;
    QTest::newRow("second point stops") << "1.2.3" << 1.2 << true;
    QTest::newRow("exponent E") << "1.23E-05" << 0.0000123 << true;
    QTest::newRow("exponent lower case") << "2e3" << 2000.0 << true;
    QTest::newRow("exponent D") << "1.5D2" << 150.0 << true;
    QTest::newRow("exponent lower d with plus") << "1d+2" << 100.0 << true;
    QTest::newRow("blanks inside the exponent") << "1 E - 0 2" << 0.01 << true;
    // An exponent needs at least one digit; without one the mantissa stands alone and is still a
    // number.
    QTest::newRow("exponent letter alone is dropped") << "1e" << 1.0 << true;
    QTest::newRow("exponent sign alone is dropped") << "7E-" << 7.0 << true;
    QTest::newRow("letter stops") << "12abc" << 12.0 << true;
    QTest::newRow("second sign stops") << "1-2" << 1.0 << true;
    QTest::newRow("negative zero") << "-0" << -0.0 << true;
    QTest::newRow("leading zeros") << "000012" << 12.0 << true;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("only blanks") << "   " << 0.0 << false;
    QTest::newRow("lone sign") << "-" << 0.0 << false;
    QTest::newRow("lone point") << "." << 0.0 << false;
    QTest::newRow("sign and point") << "-." << 0.0 << false;
    QTest::newRow("exponent without mantissa") << "E5" << 0.0 << false;
    QTest::newRow("text") << "abc" << 0.0 << false;
    QTest::newRow("comma first") << ",5" << 0.0 << false;
    QTest::newRow("written infinity is no number") << "inf" << 0.0 << false;
}

void TestNumberReader::reads() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, anyNumber);
    const std::string bytes = text.toStdString();
    const double read = ReadNumber(bytes);
    QCOMPARE(read, value);
    // Zero and negative zero compare equal, so the sign is checked separately for the -0 row.
    QCOMPARE(std::signbit(read), std::signbit(value));
    // A written 0 and a missing number both read as 0.0; the optional tells them apart.
    const auto any = ReadNumberIfAny(bytes);
    QCOMPARE(any.has_value(), anyNumber);
    if (any) {
        QCOMPARE(*any, value);
    }
}

void TestNumberReader::beyondTheRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("too large is infinity") << "1E400" << infinity;
    QTest::newRow("too large negative") << "-1E400" << -infinity;
    // This exponent exceeds even a 64-bit integer, so adding up its digits without a bound would
    // overflow.
    QTest::newRow("endless exponent") << "1E99999999999999999999" << infinity;
    QTest::newRow("too small is zero") << "1E-400" << 0.0;
    QTest::newRow("smallest denormal")
        << "4.94065645841247E-324" << std::numeric_limits<double>::denorm_min();
    QTest::newRow("largest double")
        << "1.7976931348623157E308" << std::numeric_limits<double>::max();
    QTest::newRow("zero with a huge exponent") << "0E99999" << 0.0;
}

void TestNumberReader::beyondTheRange() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(ReadNumber(text.toStdString()), value);
}

void TestNumberReader::consumedStopsAtTheFirstUnfitCharacter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("consumed");

    QTest::newRow("whole text") << "1.5" << 3;
    QTest::newRow("trailing blanks count") << " 1.5  " << 6;
    QTest::newRow("stops at comma") << "1,5" << 1;
    // The letter is not counted when no digit follows it, so the count is 1; in the next row 1e5
    // counts 3.
    QTest::newRow("exponent letter without digits") << "1e" << 1;
    QTest::newRow("exponent counted") << "1e5x" << 3;
    QTest::newRow("no number") << "abc" << 0;
}

void TestNumberReader::consumedStopsAtTheFirstUnfitCharacter() {
    QFETCH(QString, text);
    QFETCH(int, consumed);
    QCOMPARE(int(ScanNumber(text.toStdString()).consumed), consumed);
}

void TestNumberReader::manyDigitsRoundCorrectly() {
    // Halfway between 1 and the next double; only the final digit decides whether it is
    // above the tie and so rounds up.
    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    // The tie goes to the double whose last bit is even, which is 1.0.
    QCOMPARE(ReadNumber(tie), 1.0);
    QCOMPARE(ReadNumber(tie + "1"), std::nextafter(1.0, 2.0));
    // The same with a thousand zeros before the deciding digit, past the kept digits.
    QCOMPARE(ReadNumber(tie + std::string(1000, '0') + "1"), std::nextafter(1.0, 2.0));
    QCOMPARE(ReadNumber(tie + std::string(1000, '0')), 1.0);
    // The 1 stands at decimal place 301, hence 1e-301.
    QCOMPARE(ReadNumber("0." + std::string(300, '0') + "1"), 1e-301);
}

void TestNumberReader::hugeInputsStayExact() {
    const std::string digits(5'000'000, '9');
    QCOMPARE(ReadNumber(digits), std::numeric_limits<double>::infinity());
    QCOMPARE(ReadNumber("." + digits), 1.0);
    // The 5 stands at decimal place 5000001 and the exponent moves it back by 5000000, which
    // leaves 0.5. Mantissa and exponent must be combined before the range is judged, as taken
    // singly they would give zero and infinity.
    QCOMPARE(ReadNumber("." + std::string(5'000'000, '0') + "5E5000000"), 0.5);
    QCOMPARE(ReadNumber(std::string(5'000'000, ' ') + "2"), 2.0);
}

// The class is declared in a .cpp file, so its moc output has to be included below it.
QTEST_GUILESS_MAIN(TestNumberReader)
#include "tst_numberreader.moc"
