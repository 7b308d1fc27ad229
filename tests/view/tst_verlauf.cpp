/*
 * Checks the history of shown regions, an array of slots whose count the caller holds and passes
 * in. SetOriginal and PushAusschnitt add a region as the newest entry, and SetOriginal also stores
 * it as the original; PopAusschnitt goes back to the entry before. The two adding calls differ at
 * the top: a push stops growing the count at 998 and drops the oldest entry, while SetOriginal
 * appends up to 1001 and drops nothing. limits runs long series of both calls against these
 * bounds, and commands plays short scripts through Session to see which region is shown.
 */
#include "support/AusschnittText.h"
#include "view/Navigation.h"
#include "view/Verlauf.h"

#include <QString>
#include <QStringList>
#include <QTest>

using namespace kurbo;
using namespace kurbo::view;

namespace {

// A different region for every number, with all four bounds telling them apart.
Ausschnitt numbered(int k) {
    // For k = 3 this is 3, 3.5, -3 and 3.25, all exact in binary.
    return Ausschnitt{double(k), k + 0.5, -double(k), k + 0.25};
}

const Ausschnitt defaultRegion{-2.0, 1.2, -1.25, 1.25};
const Ausschnitt loadedRegion{-0.75, -0.25, 0.0, 0.5};
const Ausschnitt dialogRegion{0.25, 0.5, 0.0, 0.2};

Ausschnitt zoomedIn(const Ausschnitt& region) {
    // Expected values and sessions zoom through this same call, so they match exactly whatever the
    // zoom factor.
    return *Navigate(Navigation::ZoomIn, region);
}

// The history with something after it, so that a write past the last slot shows.
struct GuardedVerlauf {
    // The order of the members matters: a region written one slot too far would overwrite the four
    // sevens behind the history.
    Verlauf verlauf;
    std::array<double, 4> after{7.0, 7.0, 7.0, 7.0};
};

// The program state the view commands work on, driven the way the main window drives it.
struct Session {
    Verlauf verlauf;
    // The number of slots in use; the newest entry is at verlaufTop - 1.
    std::int32_t verlaufTop = 0;
    Ausschnitt originalAusschnitt;
    Ausschnitt current;

    void run(const QString& step) {
        if (step == "start") {
            current = defaultRegion;
            SetOriginal(verlauf, verlaufTop, originalAusschnitt, current);
        } else if (step == "load") {
            current = loadedRegion;
            SetOriginal(verlauf, verlaufTop, originalAusschnitt, current);
        } else if (step == "zoomin") {
            // current changes first, because the history records the region now shown, not the one
            // left behind.
            current = zoomedIn(current);
            PushAusschnitt(verlauf, verlaufTop, current);
        } else if (step == "original") {
            current = originalAusschnitt;
            PushAusschnitt(verlauf, verlaufTop, current);
        } else if (step == "letzten") {
            // Drops the newest entry and puts the one below it into current. When a single entry
            // is left, it stays and is the region shown.
            PopAusschnitt(verlauf, verlaufTop, current);
        } else if (step == "dialog") {
            // The parameter dialog applies its region without recording it.
            current = dialogRegion;
        } else {
            // QFAIL marks the test as failed and returns from run, not from commands, which goes
            // on with the next step.
            QFAIL(qPrintable("unknown step " + step));
        }
    }
};

} // namespace

class TestVerlauf : public QObject {
    Q_OBJECT
private slots:
    void limits_data();
    void limits();
    void commands_data();
    void commands();
};

void TestVerlauf::limits_data() {
    // The script is a list of SetOriginal (O) and PushAusschnitt (P) runs; the k-th call overall
    // records numbered(k). The used slots must hold numbered(first) onwards, oldest first.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("expectedTop");
    QTest::addColumn<int>("first");
    // The number of the last SetOriginal call, whether or not that call found a free slot.
    QTest::addColumn<int>("original");

    QTest::newRow("pushes grow the count up to 998") << "O1 P997" << 998 << 0 << 0;
    // 999 calls for 998 entries: numbered(0) falls out of the slots but remains the original,
    // which is stored apart from them.
    QTest::newRow("a push at 998 keeps 998 and drops the oldest") << "O1 P998" << 998 << 1 << 0;
    QTest::newRow("long runs of pushes stay at 998") << "O1 P2500" << 998 << 1503 << 0;
    // The last three calls, numbered 998 to 1000, take the count from 998 to 1001.
    QTest::newRow("SetOriginal appends beyond 998 up to 1001") << "O1 P997 O3" << 1001 << 0 << 1000;
    QTest::newRow("SetOriginal with all slots in use sets the original and appends nothing")
        << "O1001 O2" << 1001 << 0 << 1002;
    // Calls 0 to 1200 leave the 998 entries 203 to 1200; the SetOriginal numbered 1201 makes it
    // 999 and drops none.
    QTest::newRow("SetOriginal appends after the pushes have dropped entries")
        << "O1 P1200 O1" << 999 << 203 << 1201;
    // The push does not trim the count back to 998: it stays at 999, holding entries 1 to 999.
    QTest::newRow("a push above 998 keeps the count and drops the oldest")
        << "O999 P1" << 999 << 1 << 998;
    QTest::newRow("a push with all slots in use drops the oldest")
        << "O1001 P2" << 1001 << 2 << 1000;
}

void TestVerlauf::limits() {
    QFETCH(QString, script);
    QFETCH(int, expectedTop);
    QFETCH(int, first);
    QFETCH(int, original);

    GuardedVerlauf guarded;
    std::int32_t top = 0;
    Ausschnitt originalAusschnitt;
    int k = 0;
    // A run such as P997 is the letter and a repeat count. k carries on from run to run, so an
    // entry's number tells which call wrote it.
    for (const QString& run : script.split(' ')) {
        const int count = run.mid(1).toInt();
        for (int i = 0; i < count; ++i, ++k) {
            if (run.startsWith('O'))
                SetOriginal(guarded.verlauf, top, originalAusschnitt, numbered(k));
            else
                PushAusschnitt(guarded.verlauf, top, numbered(k));
        }
    }

    // Has to come before the loop, which reads as many slots as top says.
    QCOMPARE(top, expectedTop);
    QCOMPARE(originalAusschnitt, numbered(original));
    for (int slot = 0; slot < top; ++slot)
        QCOMPARE(VerlaufEntry(guarded.verlauf, slot), numbered(first + slot));
    QCOMPARE(guarded.after, (std::array<double, 4>{7.0, 7.0, 7.0, 7.0}));
}

void TestVerlauf::commands_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedRegion");
    QTest::addColumn<int>("expectedTop");

    QTest::newRow("start-up records the default region once") << "start"
                                                              << "default" << 1;
    QTest::newRow("Letzten after one zoom returns to the default region") << "start zoomin letzten"
                                                                          << "default" << 1;
    QTest::newRow("a second Letzten changes nothing") << "start zoomin letzten letzten"
                                                      << "default" << 1;
    // Loading keeps the earlier entries: default, zoomed, loaded, zoomed loaded and the original
    // again make 5.
    QTest::newRow("Original after a load returns to the loaded region")
        << "start zoomin load zoomin original"
        << "loaded" << 5;
    QTest::newRow("Letzten after Original returns to the region shown before it")
        << "start zoomin load zoomin original letzten"
        << "zoomed loaded" << 4;
    QTest::newRow("a region applied from the dialog is not recorded") << "start zoomin dialog"
                                                                      << "dialog" << 2;
    // The history holds the default and the zoomed region. Letzten drops the zoomed one,
    // regardless of the dialog's region in current, and shows the default.
    QTest::newRow("Letzten passes over the region shown before the dialog's")
        << "start zoomin dialog letzten"
        << "default" << 1;
}

void TestVerlauf::commands() {
    QFETCH(QString, script);
    QFETCH(QString, expectedRegion);
    QFETCH(int, expectedTop);

    Session session;
    for (const QString& step : script.split(' ')) {
        session.run(step);
        // After every recorded step the newest entry is the region shown.
        if (step != "dialog")
            QCOMPARE(VerlaufEntry(session.verlauf, session.verlaufTop - 1), session.current);
    }

    // A name other than the first three stands for the dialog's region.
    const Ausschnitt expected = expectedRegion == "default"         ? defaultRegion
                                : expectedRegion == "loaded"        ? loadedRegion
                                : expectedRegion == "zoomed loaded" ? zoomedIn(loadedRegion)
                                                                    : dialogRegion;
    QCOMPARE(session.current, expected);
    QCOMPARE(session.verlaufTop, expectedTop);
}

QTEST_GUILESS_MAIN(TestVerlauf)
#include "tst_verlauf.moc"
