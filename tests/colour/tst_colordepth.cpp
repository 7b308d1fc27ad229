/*
 * Checks how a number of colours is sorted into one of the depths 2, 16, 256 and 32768, and which
 * colour options then follow from that depth. GetColorDepth does the first step and
 * OptionsForColorDepth the second. They are tested separately, so the second test passes in depths
 * directly instead of taking them from the first.
 */
#include "colour/ColorDepth.h"

#include <QTest>

using kurbo::colour::FarbOption;
using kurbo::colour::GetColorDepth;
using kurbo::colour::OptionSetup;
using kurbo::colour::OptionsForColorDepth;

// Test data columns hold their values through Qt's metatype system, so the enum is declared to it
// here.
Q_DECLARE_METATYPE(FarbOption)

class TestColorDepth : public QObject {
    Q_OBJECT
private slots:
    void classification_data();
    void classification();
    void options_data();
    void options();
};

void TestColorDepth::classification_data() {
    QTest::addColumn<int>("numColors");
    QTest::addColumn<int>("colorDepth");

    QTest::newRow("more than 256 colours reports -1") << -1 << 32768;
    QTest::newRow("zero") << 0 << 32768;
    QTest::newRow("one") << 1 << 32768;
    QTest::newRow("two is monochrome") << 2 << 2;
    // Only exactly 2 and exactly 16 have a class of their own below the palette range. Counts
    // between them, such as 3 or 15, go to 32768 and are not rounded to a neighbour.
    QTest::newRow("three") << 3 << 32768;
    QTest::newRow("fifteen") << 15 << 32768;
    QTest::newRow("sixteen") << 16 << 16;
    QTest::newRow("seventeen starts the palette class") << 17 << 256;
    QTest::newRow("twenty") << 20 << 256;
    QTest::newRow("256 ends the palette class") << 256 << 256;
    QTest::newRow("257") << 257 << 32768;
    QTest::newRow("65536") << 65536 << 32768;
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << 32768;
}

void TestColorDepth::classification() {
    QFETCH(int, numColors);
    QFETCH(int, colorDepth);
    QCOMPARE(GetColorDepth(numColors), colorDepth);
}

void TestColorDepth::options_data() {
    QTest::addColumn<int>("colorDepth");
    QTest::addColumn<FarbOption>("selected");
    // Enabling of OptionSW, Option16Farben, Option256Farben, OptionMehrFarben, one digit each.
    QTest::addColumn<QString>("enabled");

    QTest::newRow("monochrome offers black and white only") << 2 << FarbOption::OptionSW << "1000";
    QTest::newRow("sixteen colours disable both gradients")
        << 16 << FarbOption::Option16Farben << "1100";
    QTest::newRow("palette display disables true colour")
        << 256 << FarbOption::Option256Farben << "1110";
    QTest::newRow("true colour disables the palette gradient")
        << 32768 << FarbOption::OptionMehrFarben << "1101";
}

void TestColorDepth::options() {
    QFETCH(int, colorDepth);
    QFETCH(FarbOption, selected);
    QFETCH(QString, enabled);
    const OptionSetup setup = OptionsForColorDepth(colorDepth);
    QCOMPARE(setup.selected, selected);
    QString actual;
    // Joins the flags in array order into a string, so a failure shows the whole pattern at once;
    // "1101" means that just the third option is off.
    for (bool on : setup.enabled) {
        actual += on ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(actual, enabled);
    QVERIFY(setup.isEnabled(FarbOption::OptionSW));
    // The preselected option must itself be enabled, or the choice would start on an option that
    // cannot be picked.
    QVERIFY(setup.isEnabled(selected));
}

QTEST_GUILESS_MAIN(TestColorDepth)
#include "tst_colordepth.moc"
