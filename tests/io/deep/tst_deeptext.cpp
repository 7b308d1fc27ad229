#include "io/deep/DeepText.h"

#include "io/NumberReader.h"
#include "io/ParameterFile.h"

#include <QTest>

#include <cmath>

using namespace kurbo;
using namespace kurbo::io;
using namespace kurbo::io::deep;
using namespace kurbo::deep;

namespace {

ApReal ap(const char* text) {
    return ReadNumberAp(text);
}

// A region `width` wide at -0.75 + 0.1i, with the edges held at `bits`.
ApAusschnitt regionOfWidth(const char* width, long bits) {
    const ApReal w = *ApReal::fromDecimal(width, bits);
    ApAusschnitt r;
    r.RealMin = ApReal(-0.75, bits) + ApReal(1.0 / 3.0, bits) * w;
    r.RealMax = r.RealMin + w;
    r.ImagMax = ApReal(0.1, bits);
    r.ImagMin = r.ImagMax - w * 0.8;
    return r;
}

// |a - b| / unit
double inUnits(const ApReal& a, const ApReal& b, const ApReal& unit) {
    return abs((a - b) / unit).toDouble();
}

} // namespace

class TestDeepText : public QObject {
    Q_OBJECT
private slots:
    void displayForm_data();
    void displayForm();
    void displayFormReadsBackAsShown();
    void numberText_data();
    void numberText();
    void readingTakesEveryDigit();
    void shallowFileIsByteIdentical();
    void deepFileRoundTrip_data();
    void deepFileRoundTrip();
    void doubleReaderReadsADeepFileRounded();
    void exactFileStaysReadable();
    void shortEdgeIsReadAsFinelyAsItsRegion();
    void exactNumberText_data();
    void exactNumberText();
};

void TestDeepText::displayForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("comma"); // in a decimal-comma locale
    QTest::addColumn<QString>("point"); // in a decimal-point locale

    QTest::newRow("every group of three, 27 places")
        << "-0.743643887037158704752191506114774" << 27 << "-0.743 643 887 037 158 704 752 191 506"
        << "-0.743 643 887 037 158 704 752 191 506";
    QTest::newRow("rounded at the last place")
        << "0.1234567890123456789" << 18 << "0.123 456 789 012 345 679"
        << "0.123 456 789 012 345 679";
    QTest::newRow("a tiny value keeps its digit at place 21")
        << "1e-21" << 21 << "0.000 000 000 000 000 000 001"
        << "0.000 000 000 000 000 000 001";
    QTest::newRow("trailing zeros and blanks go") << "1.5" << 24 << "1.5"
                                                  << "1.5";
    QTest::newRow("a whole number") << "5" << 15 << "5"
                                    << "5.";
    QTest::newRow("what shows as zero has no sign") << "-1E-40" << 15 << "0"
                                                    << "0.";
    QTest::newRow("the grouped form reads back")
        << "0.123 456 789 012 345 6" << 18 << "0.123 456 789 012 345 6"
        << "0.123 456 789 012 345 6";
    QTest::newRow("the integer part in full")
        << "1234567890123456789012.5" << 15 << "1234567890123456789012.5"
        << "1234567890123456789012.5";
}

void TestDeepText::displayForm() {
    QFETCH(QString, text);
    QFETCH(int, places);
    QFETCH(QString, comma);
    QFETCH(QString, point);
    QCOMPARE(QString::fromStdString(FormatParaTextAp(text.toStdString(), ',', places)), comma);
    QCOMPARE(QString::fromStdString(FormatParaTextAp(text.toStdString(), '.', places)), point);
}

void TestDeepText::displayFormReadsBackAsShown() {
    // The form of the form is the form; its value is the value rounded to the places shown.
    const std::string shown = FormatParaTextAp("-0.7436438870371587047521915061", ',', 24);
    QCOMPARE(FormatParaTextAp(shown, ',', 24), shown);
    QVERIFY(ReadNumberAp(shown) == ReadNumberAp("-0.743643887037158704752192"));
}

void TestDeepText::numberText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("below 1 without a digit before the point")
        << "-0.74364388703715870475219150611477" << 20 << "-.74364388703715870475";
    QTest::newRow("below 0.0001 with an exponent") << "1.5e-30" << 20 << "1.5E-30";
    QTest::newRow("1E15 and above with an exponent")
        << "123456789012345678" << 18 << "1.23456789012345678E+17";
    QTest::newRow("rounded to the digits asked for")
        << "0.123456789012345678" << 16 << ".1234567890123457";
    QTest::newRow("trailing zeros dropped") << "0.00012" << 20 << ".00012";
    QTest::newRow("zero") << "0" << 20 << "0";
    QTest::newRow("15 digits as the number text") << "-2" << 15 << "-2";
}

void TestDeepText::numberText() {
    QFETCH(QString, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(
                 NumberTextAp(ap(value.toUtf8().constData()), digits, Blank::Without)),
             expected);
}

void TestDeepText::readingTakesEveryDigit() {
    // 40 digits read as 40: the value differs from its neighbour in the 40th digit.
    const ApReal a = ap("0.1234567890123456789012345678901234567891");
    const ApReal b = ap("0.1234567890123456789012345678901234567892");
    QVERIFY(!(a == b));
    QVERIFY(a.precision() >= 40 * 3);
    // The reader's rules: blanks ignored, D as exponent, a comma ends the number.
    QVERIFY(ap("1 234.5 D-3") == ap("1.2345"));
    QVERIFY(ap("1,5") == ap("1"));
    QVERIFY(ap("abc").isZero());
}

void TestDeepText::shallowFileIsByteIdentical() {
    const ParameterSet defaults{{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    const std::string text = WriteParameterTextAp(
        defaults, ApAusschnitt::fromDoubles(defaults.region), {15, 15, 15, 15});
    QCOMPARE(text, WriteParameterText(defaults));
    QCOMPARE(text.size(), std::size_t(31));
}

void TestDeepText::deepFileRoundTrip_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("digits");
    QTest::newRow("1e-20") << "1e-20" << 25;
    QTest::newRow("1e-300") << "1e-300" << 305;
    QTest::newRow("1e-1990, a field of about 2000 characters") << "1e-1990" << 1995;
}

void TestDeepText::deepFileRoundTrip() {
    QFETCH(QString, width);
    QFETCH(int, digits);
    const QByteArray w = width.toUtf8();
    const ApAusschnitt region = regionOfWidth(w.constData(), 7000);
    const ParameterSet doubles{NearestDoubles(region), 500, 0, 25};
    const std::string text =
        WriteParameterTextAp(doubles, region, {digits, digits, digits, digits});
    QVERIFY(text.size() > std::size_t(2 * digits));
    QVERIFY(text.ends_with("\r\n500\r\n0,25\r\n"));

    const ParameterSet before{{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    const ParameterReadingAp read =
        ReadParameterTextAp(text, before, ApAusschnitt::fromDoubles(before.region));
    // Every edge comes back to the digits written: within 10^-digits of its magnitude.
    const ApReal unit = *ApReal::fromDecimal(w.constData(), 7000) / 1e3;
    QVERIFY(inUnits(read.region.RealMin, region.RealMin, unit) < 1e-2);
    QVERIFY(inUnits(read.region.RealMax, region.RealMax, unit) < 1e-2);
    QVERIFY(inUnits(read.region.ImagMin, region.ImagMin, unit) < 1e-2);
    QVERIFY(inUnits(read.region.ImagMax, region.ImagMax, unit) < 1e-2);
    // The doubles are the nearest ones, two different edges on each axis.
    QCOMPARE(read.parameters.region, NearestDoubles(read.region));
    QCOMPARE(read.parameters.Rechentiefe, 500);
    QCOMPARE(read.parameters.FarbGlaettung, 25);
}

void TestDeepText::doubleReaderReadsADeepFileRounded() {
    // At 1e-14 the edges still differ as doubles: the reader in doubles takes each as its
    // nearest double, however many digits it has.
    const ApAusschnitt region = regionOfWidth("1e-14", 200);
    const ParameterSet doubles{NearestDoubles(region), 100, 3, 10};
    const std::string text = WriteParameterTextAp(doubles, region, {40, 40, 40, 40});
    const ParameterSet read = ReadParameterText(text, {{-2, 1.2, -1.25, 1.25}, 1, 1, 1});
    QCOMPARE(read.region.RealMin, region.RealMin.toDouble());
    QCOMPARE(read.region.RealMax, region.RealMax.toDouble());
    QCOMPARE(read.region.ImagMax, region.ImagMax.toDouble());
    // A field of 300 digits: the reader with every digit takes it, and its doubles are the
    // nearest ones.
    const std::string longField = "0." + std::string(299, '3') + ",1\r\n";
    QCOMPARE(ReadParameterTextAp(longField, {}, {}).parameters.region.RealMin, 1.0 / 3.0);
}

void TestDeepText::exactFileStaysReadable() {
    // Edges of 60000 bits whose exact decimal expansions run to some 18000 digits each, more than
    // a file is read: the file keeps the digits given for them and reads back whole.
    const ApReal third = ApReal(1.0, 60000) / ApReal(3.0, 60000);
    const ApAusschnitt region{third, third + ReadNumberAp("1e-20"), third,
                              third + ReadNumberAp("1e-20")};
    const ParameterSet values{NearestDoubles(region), 777, 5, 33};
    const std::string text = WriteParameterTextExact(values, region, {30, 30, 30, 30});
    const ParameterReadingAp read = ReadParameterTextAp(text, {}, {});
    QCOMPARE(read.parameters.Rechentiefe, 777);
    QCOMPARE(read.parameters.FarbOffset, 5);
    QCOMPARE(read.parameters.FarbGlaettung, 33);
    const ApReal unit = ReadNumberAp("1e-29");
    QVERIFY(inUnits(read.region.RealMin, region.RealMin, unit) < 1);
    QVERIFY(inUnits(read.region.ImagMax, region.ImagMax, unit) < 1);

    // Among the denormals 15 digits resolve the pixels, and the doubles beside the region stood
    // in for it (the soak's region, 4.9E-24 wide at 1.1E-320): the file keeps the region's own
    // edges with those digits, not the doubles, some 10^5 pixels away.
    const auto denormal = [](const char* digits) { return *ApReal::fromDecimal(digits, 20000); };
    const ApAusschnitt tiny{
        denormal("1.1314638175534041167998e-320"), denormal("1.1319578831992453167998e-320"),
        denormal("3.0409740501528725167998e-320"), denormal("3.0414681157987137167998e-320")};
    const ParameterSet standIn{{1.1314103289764546e-320, 1.1319043946222958e-320,
                                3.0409740501528725e-320, 3.0414681157987137e-320},
                               50,
                               3,
                               10};
    const std::string small = WriteParameterTextExact(standIn, tiny, {15, 15, 15, 15});
    const ParameterReadingAp back = ReadParameterTextAp(small, {}, {});
    const ApReal pixel = (tiny.RealMax - tiny.RealMin) / 796.0;
    for (const auto& [got, want] : {std::pair{&back.region.RealMin, &tiny.RealMin},
                                    std::pair{&back.region.RealMax, &tiny.RealMax},
                                    std::pair{&back.region.ImagMax, &tiny.ImagMax}})
        QVERIFY2(inUnits(*got, *want, pixel) < 1e-2, small.c_str());
}

void TestDeepText::shortEdgeIsReadAsFinelyAsItsRegion() {
    // A region 1e-30 wide whose imaginary edges are short decimals: written with the digits
    // the pixels need, those edges lose their trailing zeros. Read with only their own few
    // digits' bits, the top edge would come back some 10^5 pixels away.
    const ApReal left = ReadNumberAp("-0.101096363845622161024055445172153594484");
    const ApAusschnitt region{left, left + ReadNumberAp("1e-30"),
                              *ApReal::fromDecimal("-44.482", 7000),
                              *ApReal::fromDecimal("114.2942", 7000)};
    const std::string text =
        WriteParameterTextAp({NearestDoubles(region), 100, 3, 10}, region, {36, 36, 36, 36});
    QVERIFY(text.find(",114.2942\r\n") != std::string::npos);
    const ParameterReadingAp read = ReadParameterTextAp(text, {}, {});
    const ApReal unit = ReadNumberAp("1e-31");
    QVERIFY(inUnits(read.region.ImagMax, region.ImagMax, unit) < 1e-2);
    QVERIFY(inUnits(read.region.ImagMin, region.ImagMin, unit) < 1e-2);
    QVERIFY(inUnits(read.region.RealMin, region.RealMin, unit) < 1e-2);
}

void TestDeepText::exactNumberText_data() {
    QTest::addColumn<QString>("make"); // how the value is made
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("digits"); // the significant digits of the text, 0 for any
    const QString d2000 = "0.2" + QString(1998, '7') + "1";
    QTest::newRow("a short decimal keeps its 15 digits") << "1.25" << 15 << 3;
    QTest::newRow("a decimal of 2000 digits keeps them") << d2000 << 105 << 2000;
    QTest::newRow("a decimal of 2000 digits with a zero at its end") << d2000 + "0" << 105 << 2000;
    QTest::newRow("the sum of two decimals, all its bits used") << "sum" << 30 << 0;
    QTest::newRow("a double") << "double" << 15 << 55;
}

void TestDeepText::exactNumberText() {
    // The text reads back to the very same value, with as few digits as that allows.
    QFETCH(QString, make);
    QFETCH(int, fewest);
    QFETCH(int, digits);
    ApReal value;
    if (make == "sum")
        value = ReadNumberAp("0.1").withPrecision(640) + ReadNumberAp("1e-150");
    else if (make == "double")
        value = ApReal(0.1);
    else
        value = ReadNumberAp(make.toStdString());
    const std::string text = ExactNumberTextAp(value, fewest);
    QVERIFY(ReadNumberAp(text) == value);
    const auto significant = [](const std::string& t) {
        const std::string mantissa = t.substr(0, t.find('E'));
        const std::size_t first = mantissa.find_first_of("123456789");
        const std::size_t last = mantissa.find_last_of("123456789");
        int count = 0;
        for (std::size_t k = first; k <= last; ++k)
            count += mantissa[k] >= '0' && mantissa[k] <= '9';
        return count;
    };
    if (digits > 0)
        QCOMPARE(significant(text), digits);
}

QTEST_APPLESS_MAIN(TestDeepText)
#include "tst_deeptext.moc"
