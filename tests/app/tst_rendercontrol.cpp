// The rules by which renders run, stop and start, as their one owner keeps them.
#include "app/RenderControl.h"

#include <QTest>

using kurbo::FillMode;
using kurbo::RenderControl;

namespace {

// The flags and the stop command after a sequence of operations.
struct Flags {
    // Rows below fill these members by position, so {false, false, true, false, false} sets
    // startRequest alone. Reordering them would silently change what the rows expect, because all
    // five are bool.
    bool running = false;
    bool stopRequest = false;
    bool startRequest = false;
    bool fillWindow = false;
    bool stopEnabled = false;
};

} // namespace

// Makes Flags storable in a QVariant, which the data table needs. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Flags)

class TestRenderControl : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with operations() by name and runs that test once for each row.
    void operations_data();
    void operations();
    void severalRequestsAreOneFlag();
    void everyRequestIsAnnounced();
    void stopAtCheckReportsWhetherTheRenderGoesOn();
};

void TestRenderControl::operations_data() {
    // Operations, one letter each: r restart fitting the region, k restart keeping the window,
    // z resized, s stop, l parameters loaded, b render started, c an acting check, f render
    // finished, t the start request taken, w FillWindow taken, e program ended.
    QTest::addColumn<QString>("operations");
    QTest::addColumn<Flags>("flags");
    QTest::newRow("a restart while idle only requests a render")
        << "r" << Flags{false, false, true, false, false};
    QTest::newRow("a restart keeping the window also fills it")
        << "k" << Flags{false, false, true, true, false};
    QTest::newRow("a restart during a render also stops it")
        << "br" << Flags{true, true, true, false, true};
    QTest::newRow("a resize enables the stop command")
        << "z" << Flags{false, false, true, true, true};
    QTest::newRow("a resize during a render stops it")
        << "bz" << Flags{true, true, true, true, true};
    QTest::newRow("stop while idle changes nothing") << "s" << Flags{};
    QTest::newRow("stop during a render requests nothing new")
        << "bs" << Flags{true, true, false, false, false};
    // The resize comes first so that the stop command is on and can be seen going off. It also
    // sets fillWindow, which the later request for a fitted render leaves set.
    QTest::newRow("a loaded file requests a fitted render and disables the stop command")
        << "zl" << Flags{false, false, true, true, false};
    // A check that acts clears running and stopRequest but leaves the stop command enabled, unlike
    // the normal end in "bzf", which disables it.
    QTest::newRow("the check acts on a stop request")
        << "brc" << Flags{false, false, true, false, true};
    QTest::newRow("a check without a stop request lets the render go on")
        << "bc" << Flags{true, false, false, false, true};
    // b sets running, z adds the stop, start and fill flags, and f clears running and the stop.
    // The start and fill flags survive, so the resize still gets its render.
    QTest::newRow("the normal end drops a stop request no check acted on")
        << "bzf" << Flags{false, false, true, true, false};
    // k sets both startRequest and fillWindow. This row and the next show that taking one leaves
    // the other.
    QTest::newRow("the idle loop takes the start request")
        << "kt" << Flags{false, false, false, true, false};
    QTest::newRow("the renderer takes FillWindow")
        << "kw" << Flags{false, false, true, false, false};
    QTest::newRow("the end of the program abandons the render")
        << "bre" << Flags{false, false, true, false, true};
}

void TestRenderControl::operations() {
    QFETCH(QString, operations);
    QFETCH(Flags, flags);
    RenderControl c;
    // Starts false, so a row in which the display is never called counts as disabled.
    bool shownEnabled = false;
    c.setStopCommandDisplay([&](bool enabled) { shownEnabled = enabled; });
    for (const QChar op : operations) {
        switch (op.toLatin1()) {
        case 'r':
            c.requestRestart(FillMode::FitToRegion);
            break;
        case 'k':
            c.requestRestart(FillMode::KeepWindow);
            break;
        case 'z':
            c.resized();
            break;
        case 's':
            c.stop();
            break;
        case 'l':
            c.parametersLoaded();
            break;
        case 'b':
            c.renderStarted();
            break;
        case 'c':
            c.stopAtCheck();
            break;
        case 'f':
            c.renderFinished();
            break;
        case 't':
            c.takeStartRequest();
            break;
        case 'w':
            c.takeFillWindow();
            break;
        case 'e':
            c.end();
            break;
        default:
            // Ends the row as failed, so a mistyped letter cannot pass unnoticed.
            QFAIL("unknown operation");
        }
    }
    QCOMPARE(c.CalcRunning(), flags.running);
    QCOMPARE(c.CalcStopRequest(), flags.stopRequest);
    QCOMPARE(c.CalcStartRequest(), flags.startRequest);
    QCOMPARE(c.FillWindow(), flags.fillWindow);
    QCOMPARE(shownEnabled, flags.stopEnabled);
}

void TestRenderControl::severalRequestsAreOneFlag() {
    RenderControl c;
    c.requestRestart(FillMode::FitToRegion);
    c.requestRestart(FillMode::FitToRegion);
    // Only the resize asks for the window to be filled; one take of each flag then uses up all
    // three requests.
    c.resized();
    QVERIFY(c.takeStartRequest());
    QVERIFY(!c.takeStartRequest());
    QVERIFY(c.takeFillWindow());
    QVERIFY(!c.takeFillWindow());
}

void TestRenderControl::everyRequestIsAnnounced() {
    RenderControl c;
    int announced = 0;
    c.setStartRequestedHandler([&] { ++announced; });
    c.requestRestart(FillMode::FitToRegion);
    c.resized();
    c.parametersLoaded();
    c.stop();
    // Announcements are not merged as the start flag is: three requests give 3, and the idle stop
    // adds none.
    QCOMPARE(announced, 3);
}

void TestRenderControl::stopAtCheckReportsWhetherTheRenderGoesOn() {
    RenderControl c;
    c.renderStarted();
    QVERIFY(c.stopAtCheck());
    QVERIFY(c.stop());
    // The check returned true before the stop; now it returns false and has already cleared
    // running.
    QVERIFY(!c.stopAtCheck());
    QVERIFY(!c.CalcRunning());
    // A stop while idle reports that nothing was stopped, so no picture is cleared.
    QVERIFY(!c.stop());
}

QTEST_GUILESS_MAIN(TestRenderControl)
#include "tst_rendercontrol.moc"
