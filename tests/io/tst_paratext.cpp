/*
 * Checks the text in which FormatParaText shows a typed number: decimals in groups of three, at
 * most fifteen significant digits and twelve decimal places, and a closing point on whole numbers
 * when the separator is a point. One table pairs typed texts with the expected result for a comma
 * and for a point as separator. The other tests feed a result back into the formatter or into
 * ReadNumber, because shown text has to survive being read again. Qt Test calls a slot ending in
 * _data first and then runs the slot of the same name once per row.
 */
#include "io/NumberReader.h"
#include "io/ParaText.h"

#include <QTest>

#include <cmath>
#include <string>

using kurbo::io::FormatParaText;
using kurbo::io::ReadNumber;

class TestParaText : public QObject {
    Q_OBJECT
private slots:
    void displayForm_data();
    void displayForm();
    void readsBackAsShown_data();
    void readsBackAsShown();
    void largestDoubleShowsInFull();
};

void TestParaText::displayForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comma");
    QTest::addColumn<QString>("point");

    // A whole number gets its closing point under the point separator alone; a number with
    // decimals looks the same under both.
    QTest::newRow("whole number") << "5"
                                  << "5"
                                  << "5.";
    QTest::newRow("negative whole number") << "-2"
                                           << "-2"
                                           << "-2.";
    QTest::newRow("one decimal") << "1.2"
                                 << "1.2"
                                 << "1.2";
    QTest::newRow("below one keeps its zero") << ".5"
                                              << "0.5"
                                              << "0.5";
    // Groups are counted from the decimal point to the right, so 5678 becomes 567 8; the integer
    // part stays unbroken.
    QTest::newRow("second group started") << "1234.5678"
                                          << "1234.567 8"
                                          << "1234.567 8";
    QTest::newRow("typed example") << "1234.56789"
                                   << "1234.567 89"
                                   << "1234.567 89";
    QTest::newRow("small value in groups") << "0.0000001"
                                           << "0.000 000 1"
                                           << "0.000 000 1";
    // The thirteenth place is 1, so cutting and rounding agree here; the thirteenth-place rows
    // further down tell them apart.
    QTest::newRow("cut to twelve places") << "-0.743643887037151"
                                          << "-0.743 643 887 037"
                                          << "-0.743 643 887 037";
    QTest::newRow("below twelve places shows zero") << "1E-13"
                                                    << "0"
                                                    << "0.";
    // The sign has to go together with the digits: a value that rounds to zero must not come out
    // as -0.
    QTest::newRow("negative below twelve places shows zero") << "-1E-13"
                                                             << "0"
                                                             << "0.";
    QTest::newRow("negative zero") << "-0"
                                   << "0"
                                   << "0.";
    QTest::newRow("no number reads as zero") << "abc"
                                             << "0"
                                             << "0.";
    // Reading stops at the comma, which leaves the 0 and drops the 25.
    QTest::newRow("pasted comma reads up to it") << "0,25"
                                                 << "0"
                                                 << "0.";
    QTest::newRow("grouped text formats the same") << "1234.567 8"
                                                   << "1234.567 8"
                                                   << "1234.567 8";
    QTest::newRow("full twelve places") << "0.123456789012"
                                        << "0.123 456 789 012"
                                        << "0.123 456 789 012";
    // Eight digits before the point and seven after it make fifteen. Doubles of this size lie
    // about 2e-9 apart, so filling all twelve places would show digits nobody typed.
    QTest::newRow("fifteen digits, no binary noise") << "12345678.9012345"
                                                     << "12345678.901 234 5"
                                                     << "12345678.901 234 5";
    QTest::newRow("sixteenth digit rounded first") << "0.1000000000000004"
                                                   << "0.1"
                                                   << "0.1";
    QTest::newRow("sum with binary noise") << "0.30000000000000004"
                                           << "0.3"
                                           << "0.3";
    QTest::newRow("thirteenth place rounds up") << "0.0000000000006"
                                                << "0.000 000 000 001"
                                                << "0.000 000 000 001";
    // Neither 5E-13 nor 1.5E-12 has an exact binary form, so the tie exists only in the decimal
    // digits. Going to the even neighbour turns a last place of 0 into 0 here and a last place of
    // 1 into 2 in the next row.
    QTest::newRow("tie at thirteenth place to even below") << "0.0000000000005"
                                                           << "0"
                                                           << "0.";
    QTest::newRow("tie at thirteenth place to even above") << "0.0000000000015"
                                                           << "0.000 000 000 002"
                                                           << "0.000 000 000 002";
    // The 6 in the thirteenth place turns the nines before it into zeros and carries past the
    // point, so no decimals are left to show.
    QTest::newRow("rounding carries into the integer part") << "9.9999999999996"
                                                            << "10"
                                                            << "10.";
    QTest::newRow("negative carry") << "-0.9999999999999"
                                    << "-1"
                                    << "-1.";
    QTest::newRow("exponent text") << "1.23E-05"
                                   << "0.000 012 3"
                                   << "0.000 012 3";
    QTest::newRow("large value in full") << "1E20"
                                         << "100000000000000000000"
                                         << "100000000000000000000.";
    // The first fifteen digits end in 345 and 678 follows, so they round to 346 and three zeros
    // fill the remaining integer places.
    QTest::newRow("large value keeps fifteen digits") << "123456789012345678"
                                                      << "123456789012346000"
                                                      << "123456789012346000.";
    // 1E400 is beyond the range of a double, so there are no digits to show and the text comes
    // back unchanged, without a closing point.
    QTest::newRow("infinity left as typed") << "1E400"
                                            << "1E400"
                                            << "1E400";
}

void TestParaText::displayForm() {
    QFETCH(QString, text);
    QFETCH(QString, comma);
    QFETCH(QString, point);
    const std::string input = text.toStdString();
    QCOMPARE(QString::fromStdString(FormatParaText(input, ',')), comma);
    QCOMPARE(QString::fromStdString(FormatParaText(input, '.')), point);
}

void TestParaText::readsBackAsShown_data() {
    QTest::addColumn<QString>("text");

    // The first formatting drops the final 151, which is why the test compares with the shown text
    // and not with the typed one.
    QTest::newRow("grouped decimals") << "-0.743643887037151";
    // Shown as 5. under the point separator, so the reader has to accept a number that ends in its
    // point.
    QTest::newRow("whole number with point") << "5";
    QTest::newRow("large value") << "1E300";
    QTest::newRow("tiny") << "1E-300";
}

void TestParaText::readsBackAsShown() {
    // The display form is read back by the same reader when the dialog is confirmed; showing it
    // again must change nothing.
    QFETCH(QString, text);
    // The separator changes the closing point but not the decimal point, so both forms have to
    // pass through the reader.
    for (const char separator : {',', '.'}) {
        const std::string shown = FormatParaText(text.toStdString(), separator);
        QCOMPARE(QString::fromStdString(FormatParaText(shown, separator)),
                 QString::fromStdString(shown));
    }
}

void TestParaText::largestDoubleShowsInFull() {
    // Fifteen digits of the largest double rounded up would lie beyond it, so they are cut
    // there, and the display form reads back as a finite value the dialog can take.
    const std::string huge = FormatParaText("1.7976931348623157E308", ',');
    // A number near 1.8E308 has 309 integer digits, so the length leaves no room for a group space
    // or a closing point.
    QCOMPARE(huge.size(), std::size_t(309));
    // The digits run 1.79769313486231|57. Rounding up would end them in 232; the expected text
    // keeps 231, and the last 0 is the first of the filling zeros.
    QCOMPARE(QString::fromStdString(huge.substr(0, 16)), QString("1797693134862310"));
    QCOMPARE(ReadNumber(huge), 1.79769313486231e308);
}

QTEST_GUILESS_MAIN(TestParaText)
#include "tst_paratext.moc"
