// Thousands of random user actions through the real widgets, with renders running in between
// and many actions arriving in the middle of a render, as they do when a user clicks while the
// picture is being computed. After every action the program state must still be one the
// program can draw; at the end the picture must be complete and equal a fresh render.
//
// The run is bounded by KURBO_SOAK_SECONDS (40 by default) and KURBO_SOAK_ACTIONS; the seed is
// printed first and KURBO_SOAK_SEED replays it. A run that stops making progress for a minute
// is taken for a hang and aborted with the seed and the last action.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "app/Renderer.h"
#include "dialogs/KurboInfo.h"
#include "dialogs/KurboParameterForm.h"
#include "io/ParameterFile.h"
#include "platform/DeviceCaps.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "view/Verlauf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

using namespace kurbo;
using namespace kurbo::testing;

namespace {

// The order carries meaning: the value indexes actionWeights and, shifted by one, the names in
// actionName, and perform() takes the entries up to Back for commands that go through the history.
// A new action needs a name and a weight at the same position, and one that bypasses the history
// belongs after Back. Count is also the value of m_current during the checks after an idle pass.
enum class Action {
    ZoomIn,
    ZoomOut,
    ZoomOutStark,
    Oben,
    Links,
    Rechts,
    Unten,
    Original,
    Back,
    AusschnittHint,
    Click,
    Move,
    RightClick,
    Key,
    Resize,
    Minimize,
    Maximize,
    Restore,
    Stop,
    Restart,
    Dialog,
    ColourOption,
    Load,
    SaveGood,
    SaveUnwritable,
    Copy,
    About,
    Count
};

// The index is shifted by one and wraps round, so that Count finds the first name: ZoomIn (0)
// gives names[1], "zoom in", and Count (27) gives 28 % 28 = 0, "render after".
const char* actionName(Action a) {
    static const char* const names[] = {"render after",
                                        "zoom in",
                                        "zoom out",
                                        "zoom out strongly",
                                        "up",
                                        "left",
                                        "right",
                                        "down",
                                        "original",
                                        "back",
                                        "region hint",
                                        "click",
                                        "move",
                                        "right click",
                                        "key",
                                        "resize",
                                        "minimize",
                                        "maximize",
                                        "restore",
                                        "stop",
                                        "restart",
                                        "dialog",
                                        "colour option",
                                        "load",
                                        "save",
                                        "save unwritable",
                                        "copy",
                                        "about"};
    static_assert(std::size(names) == std::size_t(Action::Count) + 1);
    return names[(int(a) + 1) % std::size(names)];
}

// Weights: the cheap view commands and clicks are what users do most; window states and
// files less often.
constexpr int actionWeights[] = {6, 5, 2, 3, 3, 3, 3, 2, 5, 1, 10, 6, 3, 6,
                                 3, 1, 1, 2, 3, 3, 5, 2, 4, 2, 2,  1, 1};
// The distribution in pickAction() yields one index per weight. With a weight too few the last
// action would not be drawn, and with one too many Count itself could come out.
static_assert(std::size(actionWeights) == std::size_t(Action::Count));

// An unset or empty variable gives the fallback. Text that does not start with a number reads as 0
// through atoi.
int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

} // namespace

// randomUserActions() drives one program through a long random sequence. Actions arrive either
// directly through perform() or by timer inside idlePass(), and both ways end in check(). Errors
// are collected in m_error instead of returning at once, because most of the code runs in
// callbacks and beside a watchdog thread. The second test draws a few fixed regions with a program
// of its own.
class TestSoak : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and each data row, so the hooks and the folder
    // are new for every row.
    void init();
    void cleanup();
    void randomUserActions();
    // Regions the random actions once reached whose render broke the region.
    void renderKeepsTheRegionDrawable_data();
    void renderKeepsTheRegionDrawable();

private:
    void writeFiles();
    Action pickAction();
    // Performs one action and checks the invariants after it; an error is kept in m_error.
    void perform(Action action);
    // Carries the action out through the menus and widgets, without looking at the region. Saving
    // is the exception: its message count is checked on the spot.
    void performAction(Action action);
    void dialog();
    // The first argument is the region before the step. It serves the error text and tells whether
    // the region changed at all.
    void check(const Ausschnitt& before, bool regionThroughHistory);
    void fail(const QString& why);
    // Runs a pass of the idle loop; while a rubber band is open, a chain of further actions
    // arrives by timer, as the user's second click would.
    void idlePass();
    // Does nothing without an open band; otherwise it keeps one timer ahead until the band is
    // closed or an error is recorded.
    void keepBandBusy();
    void stopDeepPicture();
    // Schedules the action so that it arrives inside the next render's event check.
    void injectDuringRender(Action action);
    void compareWithFreshRender();

    // Whole numbers include both ends, floating-point numbers leave out the upper one. Both
    // arguments must have the same type, which is why callers cast sizes to int.
    template <typename T>
    T uniform(T low, T high) {
        if constexpr (std::is_integral_v<T>)
            return std::uniform_int_distribution<T>(low, high)(m_rng);
        else
            return std::uniform_real_distribution<T>(low, high)(m_rng);
    }
    // Draws 0 to 99, so chance(30) holds for the thirty values 0 to 29.
    bool chance(int percent) { return uniform(0, 99) < percent; }

    // Stays empty in renderKeepsTheRegionDrawable(), which has a local program. The timers set by
    // this class have its window as context, so they lapse when it is destroyed.
    std::unique_ptr<KurboProgram> m_program;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::mt19937_64 m_rng;
    std::uint64_t m_seed = 0;
    // Receives both the message boxes and the texts of the parameter form. A save is therefore
    // judged by how many messages it adds, not by the total.
    QStringList m_messages;
    // The file dialog hook returns this for loading and saving alike, so it must be set before the
    // menu command is triggered.
    QString m_fileAnswer;
    // What Load chooses from. It grows during the run, as files the program saved itself are
    // added.
    QStringList m_loadFiles;
    // Holds the first failure. Once it is set the main loop ends and keepBandBusy() sets no new
    // timers.
    QString m_error;
    // Read by the watchdog thread too.
    std::atomic<int> m_actions{0};
    // Counts the injected actions that found a render running when they arrived; the others came
    // too early or met no render.
    int m_duringRender = 0;
    std::atomic<Action> m_current{Action::Count};
    // The watchdog looks for a change in this number. perform() and the main loop raise it, an
    // idle pass alone does not.
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_running{false};
    // A member because the function posts itself again by name while it waits for a render to
    // start.
    std::function<void()> m_pending;
};

void TestSoak::init() {
    testing::collectMessages(m_messages);
    platform::SetFileDialogHook([this](const QString&, const QString&) { return m_fileAnswer; });
    m_dir = std::make_unique<QTemporaryDir>();
}

// The program goes first, while the hooks are still set, so a message or file dialog raised as it
// closes would still reach them.
void TestSoak::cleanup() {
    m_program.reset();
    platform::SetMessageHook({});
    platform::SetFileDialogHook({});
}

// Draws the corruption and the noise from m_rng, so the generator must be seeded beforehand for a
// seed to give the same files again.
void TestSoak::writeFiles() {
    // A failed QVERIFY returns from this lambda alone: the test is marked as failed, the file is
    // not listed, and writeFiles() goes on.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        m_loadFiles << file.fileName();
    };
    // Good means uncorrupted, not usable. 1E400 overflows a double, 99999999999 does not fit into
    // 32 bits, and the edges -1E308 and 1E308 are finite although their distance, 2E308, is not.
    // One entry stops after a single number and the last is empty.
    const QByteArray good[] = {
        "-2,1.2\r\n-1.25,1.25\r\n100\r\n3,10\r\n",
        "-.75,-.7\r\n.1,.15\r\n200\r\n0,25\r\n",
        "-.743643887037151,-.743643887036151\r\n.131825904205311,.131825904206311\r\n150\r\n11,"
        "5\r\n",
        "-2,1.2,-1.25,1.25,80,3,10\r\n",
        "0.5\r\n",
        "1E400,-1E400\r\n5,5\r\n99999999999\r\n-7,0\r\n",
        "-1E308,1E308\r\n-1.7E308,1.7E308\r\n60\r\n3,10\r\n",
        "1e-320,2e-320\r\n1e-320,3e-320\r\n50\r\n3,10\r\n",
        "",
    };
    int n = 0;
    for (const QByteArray& bytes : good) {
        write(QStringLiteral("good%1.kbo").arg(n++), bytes);
        // A corrupted copy: bytes flipped, dropped or cut off.
        QByteArray bad = bytes;
        // Up to four damages per file. Cutting at position 0 or removing the last byte can empty
        // the array, and the loop must stop then, since a position between 0 and -1 cannot be
        // drawn.
        for (int k = 0; k < 4 && !bad.isEmpty(); ++k) {
            const int at = uniform(0, int(bad.size()) - 1);
            switch (uniform(0, 2)) {
            case 0:
                bad[at] = char(uniform(0, 255));
                break;
            case 1:
                bad.remove(at, 1);
                break;
            default:
                bad.truncate(at);
            }
        }
        // n has already moved on, so the damaged copy of good0.kbo is bad1.kbo and that of
        // good8.kbo is bad9.kbo.
        write(QStringLiteral("bad%1.kbo").arg(n), bad);
    }
    QByteArray noise(uniform(1, 3000), '\0');
    for (char& c : noise)
        c = char(uniform(0, 255));
    write(QStringLiteral("noise.kbo"), noise);
    // A folder with a file's name and a path that does not exist join the list, so loading also
    // meets names that cannot be read as a file.
    QDir(m_dir->path()).mkdir(QStringLiteral("folder.kbo"));
    m_loadFiles << m_dir->filePath(QStringLiteral("folder.kbo"))
                << m_dir->filePath(QStringLiteral("missing.kbo"));
}

// An action's probability is its weight divided by the sum of 88, so a click comes with 10/88,
// about 11 %.
Action TestSoak::pickAction() {
    static const std::discrete_distribution<int> pick(std::begin(actionWeights),
                                                      std::end(actionWeights));
    // Drawing changes a distribution object, so a copy of the constant one is used. No state is
    // carried from draw to draw, and the result depends on m_rng alone.
    auto distribution = pick;
    return Action(distribution(m_rng));
}

// Later errors are dropped, since they often follow from the first. The function returns normally,
// so callers must cope with going on after a failure.
void TestSoak::fail(const QString& why) {
    if (m_error.isEmpty())
        m_error = QStringLiteral("action %1 (%2): %3")
                      .arg(m_actions.load())
                      .arg(QString::fromLatin1(actionName(m_current.load())), why);
}

// Opens the dialog if necessary, changes some of its fields and then confirms, cancels or leaves
// it open. Fields that are not drawn keep their text, so old and new values mix.
void TestSoak::dialog() {
    dialogs::KurboParameterForm& form = m_program->paraForm();
    if (!form.isVisible() || chance(30))
        m_program->window().menus().MenuParaZeigen->trigger();
    const KurboMainModul& s = m_program->state;
    // Moves an edge by up to half the real extent, for the imaginary edges too. From the region
    // -2, 1.2, -1.25, 1.25 the extent is 3.2 and the shift up to 1.6: the bottom edge can rise to
    // 0.35 and the top edge sink to -0.35, so they can change places. Seventeen digits bring a
    // double back exactly.
    const auto near = [&](double value) {
        return QString::number(
            value + uniform(-0.5, 0.5) * (s.ausschnitt.RealMax - s.ausschnitt.RealMin), 'g', 17);
    };
    // Mixes text that is no number with numbers at the limits: 1E400 is too large for a double,
    // 5e-324 is the smallest positive one, and 1,5 has a decimal comma.
    const QString garbage[] = {"",    "abc",   "1E400",    "-",   "1,5",   "0.123 456",
                               "NaN", "inf",   "1e-320",   "äöü", "  ",    "12abc",
                               "-0",  "1E308", "-1.7E308", "0",   "99999", "32767",
                               "1.5", "+-1",   "5e-324",   ".",   "1D2",   "\t7\n"};
    const auto text = [&](int index) -> QString {
        if (chance(25))
            return garbage[uniform(0, int(std::size(garbage)) - 1)];
        switch (index) {
        case 0:
            return near(s.ausschnitt.RealMin);
        case 1:
            return near(s.ausschnitt.RealMax);
        case 2:
            return near(s.ausschnitt.ImagMin);
        case 3:
            return near(s.ausschnitt.ImagMax);
        default:
            // The fifth field is the depth. One value in twenty may reach 3000, which now and then
            // passes the 2000 at which the test treats a picture as deep.
            return QString::number(chance(95) ? uniform(1, 300) : uniform(1, 3000));
        }
    };
    for (int i = 0; i < 5; ++i)
        if (chance(60))
            form.TextPara(i)->setText(text(i));
    if (chance(40))
        form.TextFarbe(0)->setText(chance(20) ? garbage[uniform(0, int(std::size(garbage)) - 1)]
                                              : QString::number(uniform(-2, 14)));
    if (chance(40))
        form.TextFarbe(1)->setText(chance(20) ? garbage[uniform(0, int(std::size(garbage)) - 1)]
                                              : QString::number(uniform(-2, 60)));
    // Typed characters reach the field as key events, a path that setText does not take.
    if (chance(15))
        QTest::keyClicks(form.TextPara(uniform(0, 4)), QStringLiteral("1x.5"));
    // Confirms in five of ten cases (0 to 4), cancels in three (5 to 7) and leaves the dialog open
    // in two (8 and 9).
    const int choice = uniform(0, 9);
    if (choice < 5)
        form.OKButton->click();
    else if (choice < 8)
        form.AbbruchButton->click();
    // Otherwise the dialog stays open, and the next selection only refills it.
}

void TestSoak::performAction(Action action) {
    KurboHauptForm& w = m_program->window();
    const MenuBar& m = w.menus();
    platform::Grafik& g = w.grafik();
    // Sends the event to a random point of the picture. The lower bound of 1.0 leaves a range to
    // draw from when the picture has no width or height. sendEvent returns after the event is
    // handled, so check() already sees its effect, and the event may live on the stack.
    const auto sendMouse = [&](QEvent::Type type, Qt::MouseButton button) {
        const QPointF at(uniform(0.0, std::max(1.0, double(g.width()))),
                         uniform(0.0, std::max(1.0, double(g.height()))));
        QMouseEvent event(type, at, g.mapToGlobal(at), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&g, &event);
    };
    switch (action) {
    case Action::ZoomIn:
        m.MenuAnsichtZoomIn->trigger();
        break;
    case Action::ZoomOut:
        m.MenuAnsichtZoomOut->trigger();
        break;
    case Action::ZoomOutStark:
        m.MenuAnsichtZoomOutStark->trigger();
        break;
    case Action::Oben:
        m.MenuAnsichtOben->trigger();
        break;
    case Action::Links:
        m.MenuAnsichtLinks->trigger();
        break;
    case Action::Rechts:
        m.MenuAnsichtRechts->trigger();
        break;
    case Action::Unten:
        m.MenuAnsichtUnten->trigger();
        break;
    case Action::Original:
        m.MenuAnsichtOriginal->trigger();
        break;
    case Action::Back:
        m.MenuAnsichtLetzten->trigger();
        break;
    case Action::AusschnittHint:
        m.MenuAnsichtAusschnitt->trigger();
        break;
    case Action::Click:
        // A release without a press before it stands for the whole click; the same holds for the
        // right button.
        sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton);
        break;
    case Action::Move:
        sendMouse(QEvent::MouseMove, Qt::NoButton);
        break;
    case Action::RightClick:
        sendMouse(QEvent::MouseButtonRelease, Qt::RightButton);
        break;
    case Action::Key: {
        // Ctrl+X would end the program, and printing would wait for a printer dialog.
        static const std::pair<int, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_E, Qt::ControlModifier}, {Qt::Key_A, Qt::ControlModifier},
            {Qt::Key_T, Qt::ControlModifier}, {Qt::Key_O, Qt::ControlModifier},
            {Qt::Key_L, Qt::ControlModifier}, {Qt::Key_R, Qt::ControlModifier},
            {Qt::Key_U, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier},
            {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_Q, Qt::ControlModifier},
            {Qt::Key_A, Qt::NoModifier},      {Qt::Key_Escape, Qt::NoModifier},
            {Qt::Key_Space, Qt::NoModifier},  {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_5, Qt::NoModifier},      {Qt::Key_Left, Qt::NoModifier}};
        // Some of these keys are shortcuts for view commands, so perform() expects a region
        // changed by a key to be in the history.
        const auto& [key, modifiers] = keys[uniform(0, int(std::size(keys)) - 1)];
        QTest::keyClick(&w, Qt::Key(key), modifiers);
        break;
    }
    case Action::Resize:
        // The small sizes keep a render short, so that many fit into the run.
        w.setClientSize(uniform(24, 260), uniform(16, 200));
        break;
    case Action::Minimize:
        w.showMinimized();
        break;
    case Action::Maximize:
        w.showMaximized();
        break;
    case Action::Restore:
        w.showNormal();
        break;
    case Action::Stop:
        m.MenuCalcStop->trigger();
        break;
    case Action::Restart:
        m.MenuCalcStart->trigger();
        break;
    case Action::Dialog:
        dialog();
        break;
    case Action::ColourOption: {
        dialogs::KurboParameterForm& f = m_program->paraForm();
        QRadioButton* options[] = {f.OptionSW, f.Option16Farben, f.Option256Farben,
                                   f.OptionMehrFarben};
        QRadioButton* option = options[uniform(0, 3)];
        if (option->isEnabled())
            option->click();
        break;
    }
    case Action::Load:
        // One load in ten gets an empty file name from the dialog; the rest pick from the list,
        // damaged files and the folder included.
        m_fileAnswer =
            chance(10) ? QString() : m_loadFiles[uniform(0, int(m_loadFiles.size()) - 1)];
        m.MenuFileLoad->trigger();
        break;
    case Action::SaveGood:
    case Action::SaveUnwritable: {
        const bool good = action == Action::SaveGood;
        const bool withBitmap = chance(50);
        // Nothing can be created under /proc, not even by root.
        m_fileAnswer = good ? m_dir->filePath(QStringLiteral("saved%1.kbo").arg(uniform(0, 3)))
                            : QStringLiteral("/proc/kurbo-soak/x.kbo");
        // The messages added by this one save decide: none for a writable folder, exactly one with
        // the abort text for the unwritable path. A writable save may complain in one case, when a
        // bitmap was asked for and there is no picture yet.
        const qsizetype before = m_messages.size();
        (withBitmap ? m.MenuFileSave : m.MenuParaSave)->trigger();
        const qsizetype shown = m_messages.size() - before;
        if (good) {
            if (shown != 0 && !(withBitmap && g.image().isNull()))
                fail(QStringLiteral("a save into a writable folder failed: %1")
                         .arg(m_messages.join('|')));
            else if (shown == 0) {
                // A later Load can now read back what the program wrote. There are four names,
                // saved0 to saved3, so repeats are removed to keep them from crowding out the
                // other files.
                m_loadFiles << m_fileAnswer;
                m_loadFiles.removeDuplicates();
            }
        } else if (shown != 1 ||
                   m_messages.last() != QStringLiteral("Speichervorgang abgebrochen !"))
            fail(QStringLiteral("an unwritable save showed %1 messages").arg(shown));
        break;
    }
    case Action::Copy:
        m.MenuCopyBild->trigger();
        break;
    case Action::About:
        if (m_program->info().isVisible() && chance(50))
            m_program->info().hide();
        else
            m.MenuAbout->trigger();
        break;
    case Action::Count:
        break;
    }
}

// The common way in for actions, whether from the main loop or from a timer inside a render.
void TestSoak::perform(Action action) {
    // Set before the action runs, so that an error or a hang inside it is reported under its name.
    m_current = action;
    ++m_actions;
    ++m_progress;
    const KurboMainModul& s = m_program->state;
    const Ausschnitt before = s.ausschnitt;
    // Read beforehand, because the rule for a click depends on the dialog as the click found it.
    // The reference s, in contrast, shows the state after the action when VerlaufTop is compared
    // below.
    const bool dialogOpen = m_program->paraForm().isVisible();
    performAction(action);
    // Commands that go through the history leave the current region as its newest entry;
    // a selection does so only while the dialog is closed.
    // SetOriginal appends nothing once all slots are in use, so a load then leaves the
    // history as it was.
    const bool throughHistory = action <= Action::Back || action == Action::Key ||
                                (action == Action::Load && s.VerlaufTop < view::VerlaufSlots) ||
                                (action == Action::Click && !dialogOpen);
    check(before, throughHistory);
}

// Looks at the state without changing it. Several conditions may fail together, but fail() keeps
// the first, so the basic one, finite edges, is tested before those that calculate with them.
void TestSoak::check(const Ausschnitt& before, bool throughHistory) {
    const KurboMainModul& s = m_program->state;
    const Ausschnitt now = s.ausschnitt;
    if (!std::isfinite(now.RealMin) || !std::isfinite(now.RealMax) || !std::isfinite(now.ImagMin) ||
        !std::isfinite(now.ImagMax))
        fail(QStringLiteral("region not finite: %1 %2 %3 %4")
                 .arg(now.RealMin)
                 .arg(now.RealMax)
                 .arg(now.ImagMin)
                 .arg(now.ImagMax));
    // Edges can meet by rounding alone: near 1.0 two neighbouring doubles are about 2.2e-16 apart,
    // and a smaller extent vanishes. Both regions are printed with 17 digits, since fewer could
    // show different edges as equal.
    if (now.RealMin == now.RealMax || now.ImagMin == now.ImagMax)
        fail(QStringLiteral("region with equal edges, from %1 %2 %3 %4 to %5 %6 %7 %8")
                 .arg(before.RealMin, 0, 'g', 17)
                 .arg(before.RealMax, 0, 'g', 17)
                 .arg(before.ImagMin, 0, 'g', 17)
                 .arg(before.ImagMax, 0, 'g', 17)
                 .arg(now.RealMin, 0, 'g', 17)
                 .arg(now.RealMax, 0, 'g', 17)
                 .arg(now.ImagMin, 0, 'g', 17)
                 .arg(now.ImagMax, 0, 'g', 17));
    // Finite edges are not enough: from -1e308 to 1e308 the difference is 2e308, beyond the range
    // of a double.
    if (!std::isfinite(now.RealMax - now.RealMin) || !std::isfinite(now.ImagMax - now.ImagMin))
        fail(QStringLiteral("region of infinite extent"));
    // VerlaufTop is the number of entries in use, so it may equal the number of slots when the
    // history is full.
    if (s.VerlaufTop < 0 || s.VerlaufTop > view::VerlaufSlots)
        fail(QStringLiteral("VerlaufTop %1").arg(s.VerlaufTop));
    // The newest entry is at VerlaufTop - 1. Testing for an empty history first keeps the index
    // from becoming -1. An action that left the region as it was need not have added anything.
    if (throughHistory && before != now &&
        (s.VerlaufTop < 1 || view::VerlaufEntry(s.Verlauf, s.VerlaufTop - 1) != now))
        fail(QStringLiteral("the newest history entry is not the current region"));
    if (s.Rechentiefe < io::kRechentiefeMin || s.Rechentiefe > io::kRechentiefeMax)
        fail(QStringLiteral("Rechentiefe %1").arg(s.Rechentiefe));
    if (s.FarbOffset < io::kFarbOffsetMin || s.FarbOffset > io::kFarbOffsetMax)
        fail(QStringLiteral("FarbOffset %1").arg(s.FarbOffset));
    if (s.FarbGlaettung < io::kFarbGlaettungMin || s.FarbGlaettung > io::kFarbGlaettungMax)
        fail(QStringLiteral("FarbGlaettung %1").arg(s.FarbGlaettung));
    // No action here is meant to end the program; the shortcut that would is left out of the keys.
    if (m_program->ended())
        fail(QStringLiteral("the program ended"));
}

void TestSoak::keepBandBusy() {
    // The render waits in its event check while a band is open; the user's next action ends
    // the wait, by timer here.
    if (!m_program->window().band().active() || !m_error.isEmpty())
        return;
    QTimer::singleShot(1, &m_program->window(), [this] {
        // Another event may have closed the band since the timer was set, and then the chain ends
        // here.
        if (!m_program->window().band().active())
            return;
        // A click comes in 40 % of the cases, a move in 30 % of the remaining 60 %, that is 18 %,
        // and the last 42 % draw from the full list of actions.
        perform(chance(40) ? Action::Click : chance(30) ? Action::Move : pickAction());
        keepBandBusy();
        // Closing the band lets the waiting render run on, perhaps with a great depth, so it is
        // looked at right away.
        stopDeepPicture();
    });
}

// Goes by the state at the time of the call, so it has to follow an action. With a band open it
// does nothing, because keepBandBusy() calls it again after the next action.
void TestSoak::stopDeepPicture() {
    // A deep picture that an action let run on would take many seconds; the user stops it.
    const KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    if (s.Rechentiefe > 2000 && c.CalcRunning() && !c.CalcStopRequest() &&
        !m_program->window().band().active())
        QTimer::singleShot(0, &m_program->window(), [this] {
            // Asked again on arrival: the render may have ended or a band may have opened in the
            // meantime, and a stop would then hit the wrong moment.
            if (m_program->control().CalcRunning() && !m_program->window().band().active())
                perform(Action::Stop);
        });
}

// Wraps the program's own idle pass with the checks on its result. The colour table must have one
// entry more than the depth, 101 for a depth of 100, but this is asked only after a finished
// render, as an interrupted or newly requested one may not match the state yet.
void TestSoak::idlePass() {
    // Must come before the pass: with a band open the render waits inside it, and without a timer
    // already set nothing would end the wait.
    keepBandBusy();
    const int before = m_program->rendersRun();
    const Ausschnitt region = m_program->state.ausschnitt;
    m_program->idlePass();
    // Set after the pass, because actions delivered inside it put their own names here. Errors
    // found from now on are reported as "render after".
    m_current = Action::Count;
    const KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    // Actions delivered inside the pass have been checked already; this checks the render.
    check(region, false);
    // A render that ran to its end with nothing new requested built the table it drew with.
    if (m_program->rendersRun() != before && !c.CalcStartRequest() && !c.CalcRunning() &&
        !m_program->window().isMinimized() &&
        m_program->renderer().FarbTabelle().size() != std::size_t(s.Rechentiefe) + 1)
        fail(QStringLiteral("FarbTabelle has %1 entries for Rechentiefe %2")
                 .arg(m_program->renderer().FarbTabelle().size())
                 .arg(s.Rechentiefe));
}

// Posts the action as a timer event and runs idle passes until it has been delivered, fifty at
// most.
void TestSoak::injectDuringRender(Action action) {
    // Shared between this function and the posted lambda, which may still be waiting in the event
    // queue when the loop gives up.
    auto tries = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    m_pending = [this, action, tries, done] {
        // The idle pass delivers events before it renders: wait for the render's own check.
        if (!m_program->control().CalcRunning() && ++*tries < 3) {
            // Two early arrivals are put off like this. The third performs the action even without
            // a render, so it is not lost when none starts, for example because nothing was
            // requested.
            QTimer::singleShot(0, &m_program->window(), m_pending);
            return;
        }
        *done = true;
        m_duringRender += m_program->control().CalcRunning() ? 1 : 0;
        perform(action);
        keepBandBusy();
        stopDeepPicture();
    };
    QTimer::singleShot(0, &m_program->window(), m_pending);
    for (int i = 0; i < 50 && !*done; ++i)
        idlePass();
    if (!*done)
        fail(QStringLiteral("an injected action never arrived"));
}

// Copies region, depth, colour values and colour option into a second program and draws once
// without interruptions. A difference means that the random actions left something in the picture
// that the state does not explain.
void TestSoak::compareWithFreshRender() {
    KurboHauptForm& w = m_program->window();
    const KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    const platform::Grafik& g = w.grafik();
    if (c.CalcRunning() || c.CalcStartRequest())
        fail(QStringLiteral("the program did not settle"));

    KurboProgram fresh;
    fresh.startUp();
    for (int i = 0; i < 3; ++i)
        fresh.idlePass();
    fresh.window().setClientSize(g.width(), g.height());
    KurboMainModul& f = fresh.state;
    f.ausschnitt = s.ausschnitt;
    f.Rechentiefe = s.Rechentiefe;
    f.FarbOffset = s.FarbOffset;
    f.FarbGlaettung = s.FarbGlaettung;
    const dialogs::KurboParameterForm& a = m_program->paraForm();
    dialogs::KurboParameterForm& b = fresh.paraForm();
    // A chosen radio button in an exclusive group ignores setChecked(false), so the calls with
    // false are harmless and the one with true moves the choice.
    b.OptionSW->setChecked(a.OptionSW->isChecked());
    b.Option16Farben->setChecked(a.Option16Farben->isChecked());
    b.Option256Farben->setChecked(a.Option256Farben->isChecked());
    b.OptionMehrFarben->setChecked(a.OptionMehrFarben->isChecked());
    fresh.control().requestRestart(FillMode::KeepWindow);
    settle(fresh);
    // Sizes are compared first for a clearer message. The pixels are compared in one common
    // format, because QImage treats pictures of different formats as unequal.
    const QImage mine = g.image();
    const QImage theirs = fresh.window().grafik().image();
    if (mine.size() != theirs.size())
        fail(QStringLiteral("picture %1x%2, fresh render %3x%4")
                 .arg(mine.width())
                 .arg(mine.height())
                 .arg(theirs.width())
                 .arg(theirs.height()));
    else if (mine.convertToFormat(QImage::Format_RGB32) !=
             theirs.convertToFormat(QImage::Format_RGB32))
        fail(QStringLiteral("the picture differs from a fresh render of the same state"));
    // The fresh program started from this same bottom edge, so drawing a settled region again must
    // not move it.
    if (f.ausschnitt.ImagMin != s.ausschnitt.ImagMin)
        fail(QStringLiteral("bottom edge %1, fresh render %2")
                 .arg(s.ausschnitt.ImagMin)
                 .arg(f.ausschnitt.ImagMin));
}

void TestSoak::randomUserActions() {
    // The mask keeps 31 bits, so the seed is a non-negative int and the printed number passes
    // unchanged through atoi in a replay.
    m_seed = std::uint64_t(envInt("KURBO_SOAK_SEED", int(std::random_device{}() & 0x7fffffff)));
    const int seconds = envInt("KURBO_SOAK_SECONDS", 40);
    const int maxActions = envInt("KURBO_SOAK_ACTIONS", 1'000'000);
    std::printf("soak: seed %llu (replay with KURBO_SOAK_SEED=%llu), %d s, at most %d actions\n",
                static_cast<unsigned long long>(m_seed), static_cast<unsigned long long>(m_seed),
                seconds, maxActions);
    // Written out at once, so that the seed is known even if the run is aborted.
    std::fflush(stdout);
    // Must come before writeFiles(), which already draws random numbers.
    m_rng.seed(m_seed);
    writeFiles();

    KurboProgram::Options options;
    options.clock = racingClock();
    m_program = std::make_unique<KurboProgram>(std::move(options));
    m_program->startUp();
    // Texts of the parameter form go into the list, so that a rejected entry does not stop the
    // run.
    m_program->paraForm().setMessageDisplay([this](const QString& text) { m_messages << text; });
    m_program->window().setClientSize(160, 120);

    // A hang shows as no progress at all; abort with what is needed to replay it.
    m_running = true;
    // A thread of its own, since a hang blocks the main thread and its timers. From here to the
    // join the function must not return: destroying a std::thread that was not joined ends the
    // process, so no QVERIFY or QFAIL may stand in between.
    std::thread watchdog([this] {
        // Differs from the first value of m_progress, so the first look counts as progress and
        // starts the minute.
        int last = -1;
        auto since = std::chrono::steady_clock::now();
        while (m_running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int now = m_progress;
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                std::fprintf(stderr, "soak: no progress for 60 s after action %d (%s), seed %llu\n",
                             m_actions.load(), actionName(m_current.load()),
                             static_cast<unsigned long long>(m_seed));
                std::abort();
            }
        }
    });

    const auto start = std::chrono::steady_clock::now();
    double slowest = 0;
    QString slowestAction;
    // The limits are tested between steps. Timer actions count too, so a step can carry the total
    // slightly past the maximum.
    while (m_actions < maxActions && m_error.isEmpty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        const Action action = pickAction();
        const auto stepStart = std::chrono::steady_clock::now();
        // A deep picture (a loaded file may ask for 32766 iterations) would take seconds when
        // left to finish; its actions arrive in the middle of it.
        if (chance(40) || m_program->state.Rechentiefe > 2000) {
            // Ask for a picture first, so that the action lands in the middle of it.
            if (!m_program->control().CalcStartRequest() && !m_program->window().band().active())
                m_program->window().menus().MenuCalcStart->trigger();
            injectDuringRender(action);
        } else {
            // Here the action comes between renders. In four of ten cases no pass follows, so
            // several actions can pile up before the next picture is drawn.
            perform(action);
            if (chance(60))
                idlePass();
        }
        ++m_progress;
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
        if (took > slowest) {
            slowest = took;
            slowestAction = QStringLiteral("%1 (action %2, Rechentiefe %3, %4x%5)")
                                .arg(QString::fromLatin1(actionName(action)))
                                .arg(m_actions.load())
                                .arg(m_program->state.Rechentiefe)
                                .arg(m_program->window().clientWidth())
                                .arg(m_program->window().clientHeight());
        }
    }
    std::printf("soak: slowest step %.2f s: %s\n", slowest, qPrintable(slowestAction));

    // The last action brings the window back, so that the last picture can be complete.
    if (m_error.isEmpty()) {
        // An open band would hold the last render in its event check.
        if (m_program->window().band().active())
            perform(Action::RightClick);
        perform(Action::Restore);
        if (m_program->state.Rechentiefe > 2000) {
            // Keep the final picture, and the fresh one it is compared with, quick to draw.
            m_program->window().menus().MenuParaZeigen->trigger();
            m_program->paraForm().TextPara(4)->setText(QStringLiteral("200"));
            m_program->paraForm().OKButton->click();
        }
        // Runs at least two passes, so that a request just made is taken up, then goes on until
        // nothing is requested and the renderer is idle. The upper limit ends the loop if that
        // does not happen, and the comparison then reports it.
        for (int i = 0; i < 100000 && (m_program->control().CalcStartRequest() ||
                                       m_program->renderer().busy() || i < 2);
             ++i) {
            idlePass();
            // The window manager's answers to a fit take their time, which the passes give it.
            if (m_program->renderer().waitingForWindow())
                QTest::qWait(5);
        }
        idlePass();
        compareWithFreshRender();
    }
    // The watchdog sees this after its current sleep of 200 ms, so the join is short.
    m_running = false;
    watchdog.join();

    std::printf("soak: seed %llu, %d actions (%d in the middle of a render), %d renders, "
                "%lld messages\n",
                static_cast<unsigned long long>(m_seed), m_actions.load(), m_duringRender,
                m_program->rendersRun(), static_cast<long long>(m_messages.size()));
    // Comes last because QFAIL returns from the function; by now the thread is joined and the
    // summary printed.
    if (!m_error.isEmpty())
        QFAIL(qPrintable(QStringLiteral("seed %1, %2").arg(m_seed).arg(m_error)));
}

void TestSoak::renderKeepsTheRegionDrawable_data() {
    QTest::addColumn<Ausschnitt>("region");
    QTest::addColumn<int>("clientHeight");
    // A client height of 0 leaves no rows from which a vertical scale could be worked out.
    QTest::newRow("window without picture rows") << Ausschnitt{-2, 1.2, -1.25, 1.25} << 0;
    // The real extent is 1.5e-320, while doubles near the top edge 1.08 are about 2.2e-16 apart. A
    // bottom edge placed that far below the top would round to the top edge itself. The imaginary
    // edges also start in reversed order.
    QTest::newRow("real extent below the resolution at the top edge")
        << Ausschnitt{1.9e-320, 3.4e-320, 10.8, 1.08} << 120;
    // The same rounding at the other end of the range: the real extent is about 825, but doubles
    // near 8.5e307 lie about 1e292 apart.
    QTest::newRow("huge top edge over a small real extent")
        << Ausschnitt{-370.4, 454.7, -8.5e307, 8.5e307} << 120;
    // In proportion to a window of 160 by 120, a real extent of 1e308 asks for a height of
    // 0.75e308. From the top edge -1.5e308 that leads to -2.25e308, below the lowest finite
    // double.
    QTest::newRow("bottom edge beyond the range of a double")
        << Ausschnitt{0, 1e308, -1.7e308, -1.5e308} << 120;
}

void TestSoak::renderKeepsTheRegionDrawable() {
    QFETCH(Ausschnitt, region);
    QFETCH(int, clientHeight);
    KurboProgram program;
    program.startUp();
    program.idlePass();
    KurboMainModul& s = program.state;
    RenderControl& c = program.control();
    program.window().setClientSize(160, clientHeight);
    // Written straight into the state, past the dialog and the file reader, so the render alone
    // has to cope with the values.
    s.ausschnitt = region;
    c.requestRestart(FillMode::KeepWindow);
    for (int i = 0; i < 5; ++i)
        program.idlePass();
    // The render must come to rest within the five passes and not keep requesting another one.
    QVERIFY(!c.CalcStartRequest());
    QVERIFY(std::isfinite(s.ausschnitt.ImagMin));
    QVERIFY(std::isfinite(s.ausschnitt.ImagMax - s.ausschnitt.ImagMin));
    QVERIFY(s.ausschnitt.ImagMin != s.ausschnitt.ImagMax);
    // A render may adjust the bottom edge, but the top edge must stay exactly as given.
    QCOMPARE(s.ausschnitt.ImagMax, region.ImagMax);
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
