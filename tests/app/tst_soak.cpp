// Thousands of random user actions through the real widgets, with renders running in between
// and many actions arriving in the middle of a render, as they do when a user clicks while the
// picture is being computed. After every action the program state must still be one the
// program can draw; at the end the picture must be complete and equal a fresh render.
//
// The actions include the deep zoom: switching "&Tiefenzoom", bursts of small rubber bands that
// carry the region far past the resolution of doubles, the mouse wheel, parameter files whose
// edges have dozens of digits (loaded, corrupted and saved, each save read back) and dialog
// edits with such edges.
//
// The run lasts KURBO_SOAK_SECONDS (40 by default); KURBO_SOAK_ACTIONS, when given, ends it
// after that many actions, to replay a failure up to the action that failed. The seed is
// printed first and KURBO_SOAK_SEED replays it: the program's clock races (every event check
// acts, and a fit's wait for the window manager ends at its first look) and each pass waits for
// a deep render's reference orbit, so a seed gives the same actions and renders on any machine.
// ctest runs fixed seeds for a fixed number of actions; `make soak` a new seed each time. A run
// that stops making progress for a minute is taken for a hang and aborted with the seed and the
// last action. Qt Test's own limit for a test function is raised to the run's length (see main), so
// a long run is never cut short.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "app/Renderer.h"
#include "app/Tiefenzoom.h"
#include "dialogs/KurboInfo.h"
#include "dialogs/KurboParameterForm.h"
#include "io/ParameterFile.h"
#include "io/deep/DeepText.h"
#include "platform/DeviceCaps.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "view/Verlauf.h"
#include "view/deep/DeepAusschnitt.h"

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
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <thread>

using namespace kurbo;
using namespace kurbo::testing;
using kurbo::deep::ApAusschnitt;
using kurbo::deep::ApReal;

namespace {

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
    Tiefenzoom,
    DeepLoad,
    DeepSave,
    DeepDialog,
    Wheel,
    DeepBand,
    Count
};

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
                                        "about",
                                        "Tiefenzoom",
                                        "deep load",
                                        "deep save",
                                        "deep dialog",
                                        "wheel",
                                        "deep band"};
    static_assert(std::size(names) == std::size_t(Action::Count) + 1);
    return names[(int(a) + 1) % std::size(names)];
}

// Weights: the cheap view commands and clicks are what users do most; window states and
// files less often. A deep band often starts a burst of them (see pickAction).
constexpr int actionWeights[] = {6, 5, 2, 3, 3, 3, 3, 2, 5, 1, 10, 6, 3, 6, 3, 1, 1,
                                 2, 3, 3, 5, 2, 4, 2, 2, 1, 1, 2,  2, 2, 3, 5, 3};
// The distribution in pickAction() yields one index per weight. With a weight too few the last
// action would not be drawn, and with one too many Count itself could come out.
static_assert(std::size(actionWeights) == std::size_t(Action::Count));

long long envInt(const char* name, long long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoll(value) : fallback;
}

constexpr long long kDefaultSoakSeconds = 40;

// A Misiurewicz point: the deep files zoom into it, and it has structure at every width.
constexpr const char* kDeepRe = "-0.10109636384562216102405544573862256546385";
constexpr const char* kDeepIm = "0.95628651080914150077048605772997743580982";

const ApReal& edgeOf(const ApAusschnitt& r, int k) {
    const ApReal* edges[] = {&r.RealMin, &r.RealMax, &r.ImagMin, &r.ImagMax};
    return *edges[k];
}

double edgeOf(const Ausschnitt& r, int k) {
    const double edges[] = {r.RealMin, r.RealMax, r.ImagMin, r.ImagMax};
    return edges[k];
}

} // namespace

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
    void performAction(Action action);
    void dialog();
    // The dialog with "&Tiefenzoom" on: edges of dozens of digits near the region, plain, in
    // the display form or garbled; what OK accepts must be the region with every digit typed.
    void deepDialog();
    void switchTiefenzoom();
    // Saves and reads the file back: with deep zoom every edge within a hundredth of a pixel.
    void save(bool good, bool deep);
    void wheel();
    // One band of a few pixels, opened where the last one left off when one is open.
    void smallBand();
    void setTiefenzoom(bool on);
    void check(const Ausschnitt& before, const std::optional<ApAusschnitt>& beforeAp,
               bool regionThroughHistory);
    void checkDeep(const std::optional<ApAusschnitt>& beforeAp, bool regionThroughHistory);
    void checkDrawnDoubles();
    void fail(const QString& why);
    // Runs a pass of the idle loop; while a rubber band is open, a chain of further actions
    // arrives by timer, as the user's second click would.
    void idlePass();
    void keepBandBusy();
    void waitForDeepPreparation();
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

    std::unique_ptr<KurboProgram> m_program;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::mt19937_64 m_rng;
    std::uint64_t m_seed = 0;
    QStringList m_messages;
    QString m_fileAnswer;
    QStringList m_loadFiles;
    QStringList m_deepFiles;
    QString m_error;
    // Read by the watchdog thread too.
    std::atomic<long long> m_actions{0};
    long long m_duringRender = 0;
    std::array<long long, std::size_t(Action::Count)> m_byKind{};
    long long m_deepOn = 0;         // actions performed with "&Tiefenzoom" on
    long long m_pastWall = 0;       // of them, with a real extent below 1E-15 of the centre
    long long m_readBack = 0;       // saves read back and compared
    long long m_dialogAccepted = 0; // deep dialog edits that OK accepted and were compared
    double m_deepestWidth = 0.0; // log10 of the smallest real extent reached relative to its edge
    int m_bandBurst = 0;
    std::atomic<Action> m_current{Action::Count};
    std::atomic<long long> m_progress{0};
    std::atomic<bool> m_running{false};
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

void TestSoak::writeFiles() {
    const auto write = [this](QStringList& list, const QString& name, const QByteArray& bytes) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        list << file.fileName();
    };
    // A corrupted copy: bytes flipped, dropped or cut off.
    const auto corrupted = [this](QByteArray bytes) {
        for (int k = 0; k < 4 && !bytes.isEmpty(); ++k) {
            const int at = uniform(0, int(bytes.size()) - 1);
            switch (uniform(0, 2)) {
            case 0:
                bytes[at] = char(uniform(0, 255));
                break;
            case 1:
                bytes.remove(at, 1);
                break;
            default:
                bytes.truncate(at);
            }
        }
        return bytes;
    };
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
        write(m_loadFiles, QStringLiteral("good%1.kbo").arg(n++), bytes);
        write(m_loadFiles, QStringLiteral("bad%1.kbo").arg(n), corrupted(bytes));
    }
    QByteArray noise(uniform(1, 3000), '\0');
    for (char& c : noise)
        c = char(uniform(0, 255));
    write(m_loadFiles, QStringLiteral("noise.kbo"), noise);
    QDir(m_dir->path()).mkdir(QStringLiteral("folder.kbo"));
    m_loadFiles << m_dir->filePath(QStringLiteral("folder.kbo"))
                << m_dir->filePath(QStringLiteral("missing.kbo"));

    // Files whose edges need more digits than a double has: views of the point above at widths
    // from 1E-20 to 1E-300, each edge with the digits its width needs and a few more.
    const ApReal re = io::deep::ReadNumberAp(kDeepRe);
    const ApReal im = io::deep::ReadNumberAp(kDeepIm);
    const auto text = [](const ApReal& value, int digits) {
        return QByteArray::fromStdString(io::deep::NumberTextAp(value, digits, io::Blank::Without));
    };
    const auto deepFile = [&](int power, int depth, int extraDigits) {
        const ApReal half = io::deep::ReadNumberAp("0.5e-" + std::to_string(power))
                                .withPrecision(long(power) * 4 + 128);
        const int digits = power + extraDigits;
        const ApReal r = re.withPrecision(long(digits) * 4 + 64);
        const ApReal i = im.withPrecision(long(digits) * 4 + 64);
        return text(r - half, digits) + "," + text(r + half, digits) + "\r\n" +
               text(i - half * 0.75, digits) + "," + text(i + half * 0.75, digits) + "\r\n" +
               QByteArray::number(depth) + "\r\n3,10\r\n";
    };
    QList<QByteArray> deep = {deepFile(20, 300, 4),   deepFile(33, 500, 6),
                              deepFile(60, 800, 3),   deepFile(120, 1500, 5),
                              deepFile(300, 2500, 4), deepFile(18, 32766, 2)};
    // Edges equal with every digit, and edges that differ only in their 40th digit on one
    // axis: the double reader keeps such pairs, the deep one takes the second.
    const QByteArray edge = text(re.withPrecision(256), 40);
    deep << edge + "," + edge + "\r\n" + text(im.withPrecision(256), 40) + "," + edge +
                "\r\n200\r\n3,10\r\n";
    deep << edge + "," + text(re.withPrecision(256) + io::deep::ReadNumberAp("1e-39"), 40) +
                "\r\n-1.25,1.25\r\n150\r\n3,10\r\n";
    // Every field on one line, and line feeds alone.
    QByteArray oneLine = deepFile(25, 400, 3);
    oneLine.replace("\r\n", ",");
    deep << oneLine;
    QByteArray lineFeeds = deepFile(40, 600, 3);
    lineFeeds.replace("\r\n", "\n");
    deep << lineFeeds;
    // Beyond what the deep zoom computes, beyond the range of doubles, and a field longer than
    // any number text the program writes.
    deep << deepFile(2100, 200, 3);
    deep << text(io::deep::ReadNumberAp("1.234567890123456789012345678901e400"), 31) + "," +
                text(io::deep::ReadNumberAp("1.234567890123456789012345678902e400"), 31) +
                "\r\n-1.25,1.25\r\n100\r\n3,10\r\n";
    deep << "0." + QByteArray(5000, '7') + ",1\r\n-1,1\r\n100\r\n3,10\r\n";
    n = 0;
    for (const QByteArray& bytes : std::as_const(deep)) {
        write(m_deepFiles, QStringLiteral("deep%1.kbo").arg(n), bytes);
        write(m_deepFiles, QStringLiteral("deep-bad%1.kbo").arg(n++), corrupted(bytes));
    }
    // Plain loads pick from every file, deep loads from the deep ones.
    m_loadFiles << m_deepFiles;
}

Action TestSoak::pickAction() {
    if (m_bandBurst > 0) {
        --m_bandBurst;
        return Action::DeepBand;
    }
    static const std::discrete_distribution<int> pick(std::begin(actionWeights),
                                                      std::end(actionWeights));
    auto distribution = pick;
    const Action action = Action(distribution(m_rng));
    // A user who zooms deep marks box after box; a burst of twenty carries a 160-pixel picture
    // some thirty decimal places past its width.
    if (action == Action::DeepBand && chance(50))
        m_bandBurst = uniform(3, 24);
    return action;
}

void TestSoak::fail(const QString& why) {
    if (!m_error.isEmpty())
        return;
    // The region as it stands, to tell what the replay has to look at.
    const KurboMainModul& s = m_program->state;
    QString region = QStringLiteral("doubles %1 %2 %3 %4")
                         .arg(s.ausschnitt.RealMin, 0, 'g', 17)
                         .arg(s.ausschnitt.RealMax, 0, 'g', 17)
                         .arg(s.ausschnitt.ImagMin, 0, 'g', 17)
                         .arg(s.ausschnitt.ImagMax, 0, 'g', 17);
    if (s.tief)
        for (int k = 0; k < 4; ++k)
            region += (k == 0 ? QStringLiteral(", deep ") : QStringLiteral(" ")) +
                      QString::fromStdString(deep::ExactDecimalText(edgeOf(s.tief->ausschnitt, k)));
    m_error = QStringLiteral("action %1 (%2): %3; %4x%5, %6")
                  .arg(m_actions.load())
                  .arg(QString::fromLatin1(actionName(m_current.load())), why)
                  .arg(m_program->window().clientWidth())
                  .arg(m_program->window().clientHeight())
                  .arg(region);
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

void TestSoak::setTiefenzoom(bool on) {
    if (m_program->state.tief.has_value() != on)
        switchTiefenzoom();
}

void TestSoak::switchTiefenzoom() {
    const KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    const Ausschnitt before = s.ausschnitt;
    const bool requested = c.CalcStartRequest();
    const int renders = m_program->rendersRun();
    m_program->window().menus().MenuParaTiefenzoom->trigger();
    // Switching changes no region and asks for no picture: the doubles stay as they are (the
    // deep half starts as their copy, or as the deep region it had while they are the doubles
    // it had; the checks after the action see that it stands for them).
    if (s.ausschnitt != before)
        fail(QStringLiteral("switching changed the region"));
    if (!requested && (c.CalcStartRequest() || m_program->rendersRun() != renders))
        fail(QStringLiteral("switching asked for a picture"));
}

void TestSoak::deepDialog() {
    if (!m_program->state.tief && chance(85))
        switchTiefenzoom();
    dialogs::KurboParameterForm& form = m_program->paraForm();
    if (!form.isVisible() || chance(30))
        m_program->window().menus().MenuParaZeigen->trigger();
    const KurboMainModul& s = m_program->state;
    if (!s.tief) {
        dialog();
        return;
    }
    // Edges near the region the dialog shows, with up to 30 digits more than its width needs.
    const ApAusschnitt& shown = s.tief->ParaNeu;
    const ApReal extent = abs(shown.RealMax - shown.RealMin);
    const double width = std::abs(extent.toDouble());
    // The significant digits that resolve a quarter of the width near 1; at most some 330 (the
    // denormals), for a width that is no double at all 20.
    const int needed =
        width > 0 ? int(std::ceil(std::max(0.0, std::log10(4.0) - std::log10(width)))) + 3 : 20;
    std::array<std::optional<QString>, 4> typed;
    for (int k = 0; k < 4; ++k) {
        if (!chance(70))
            continue;
        QString text;
        if (chance(10)) {
            // Garbled: a digit cut out, a letter in the middle, or two points.
            text = form.TextPara(k)->text();
            if (!text.isEmpty())
                text.insert(uniform(0, int(text.size()) - 1),
                            chance(50) ? QStringLiteral("x") : QStringLiteral(".."));
        } else {
            const ApReal value = edgeOf(shown, k) + extent * uniform(-0.3, 0.3);
            const std::string digits =
                io::deep::NumberTextAp(value, needed + uniform(0, 30), io::Blank::Without);
            // The display form too, in the dialog's decimal separator, groups of three.
            text = chance(40) ? QString::fromStdString(io::deep::FormatParaTextAp(
                                    digits, form.decimalSeparator().toLatin1(),
                                    3 * ((needed + uniform(2, 30)) / 3)))
                              : QString::fromStdString(digits);
            typed[std::size_t(k)] = text;
        }
        form.TextPara(k)->setText(text);
    }
    if (chance(30))
        form.TextPara(4)->setText(QString::number(uniform(1, 600)));
    const int choice = uniform(0, 9);
    if (choice >= 8)
        return; // left open; the next selection only refills it
    if (choice >= 6) {
        form.AbbruchButton->click();
        return;
    }
    const qsizetype before = m_messages.size();
    form.OKButton->click();
    if (form.isVisible() || m_messages.size() != before)
        return; // refused, with a message
    // What OK accepted is the region, with every digit that was typed; a box left as it was
    // shown (the same text typed again) keeps the edge it showed.
    ++m_dialogAccepted;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!typed[k] || typed[k]->toStdString() == form.shownEdgeTexts()[k])
            continue;
        if (!(edgeOf(s.tief->ausschnitt, int(k)) ==
              io::deep::ReadNumberAp(typed[k]->toStdString())))
            fail(QStringLiteral("edge %1 is not the %2 typed").arg(k).arg(*typed[k]));
    }
}

void TestSoak::save(bool good, bool deep) {
    KurboHauptForm& w = m_program->window();
    const MenuBar& m = w.menus();
    const platform::Grafik& g = w.grafik();
    if (deep && !m_program->state.tief && chance(80))
        switchTiefenzoom();
    const bool withBitmap = chance(50);
    // Nothing can be created under /proc, not even by root.
    m_fileAnswer = !good  ? QStringLiteral("/proc/kurbo-soak/x.kbo")
                   : deep ? m_dir->filePath(QStringLiteral("saved-deep%1.kbo").arg(uniform(0, 3)))
                          : m_dir->filePath(QStringLiteral("saved%1.kbo").arg(uniform(0, 3)));
    const qsizetype before = m_messages.size();
    (withBitmap ? m.MenuFileSave : m.MenuParaSave)->trigger();
    const qsizetype shown = m_messages.size() - before;
    if (!good) {
        if (shown != 1 || m_messages.last() != QStringLiteral("Speichervorgang abgebrochen !"))
            fail(QStringLiteral("an unwritable save showed %1 messages").arg(shown));
        return;
    }
    if (shown != 0) {
        // A save with the picture fails only while there is no picture at all.
        if (!(withBitmap && g.image().isNull()))
            fail(QStringLiteral("a save into a writable folder failed: %1")
                     .arg(m_messages.join('|')));
        return;
    }
    (deep ? m_deepFiles : m_loadFiles) << m_fileAnswer;
    m_loadFiles.removeDuplicates();
    m_deepFiles.removeDuplicates();

    // The file read back over other values gives the values saved: the integers exactly, the
    // edges to the 15 digits of the number text, or with deep zoom to a hundredth of a pixel.
    const KurboMainModul& s = m_program->state;
    const std::optional<std::string> bytes =
        io::ReadFileHead(m_fileAnswer.toStdString(), io::kParameterFileReadLimit);
    if (!bytes) {
        fail(QStringLiteral("a saved file cannot be read back"));
        return;
    }
    const io::ParameterSet other{{-1.0, 1.0, -1.0, 1.0}, 1, 0, 1};
    const io::deep::ParameterReadingAp back =
        io::deep::ReadParameterTextAp(*bytes, other, ApAusschnitt::fromDoubles(other.region));
    ++m_readBack;
    if (back.parameters.Rechentiefe != s.Rechentiefe ||
        back.parameters.FarbOffset != s.FarbOffset ||
        back.parameters.FarbGlaettung != s.FarbGlaettung)
        fail(QStringLiteral("the saved file (%1 %2 %3) reads back as other colour values or "
                            "depth: %4")
                 .arg(s.Rechentiefe)
                 .arg(s.FarbOffset)
                 .arg(s.FarbGlaettung)
                 .arg(QString::fromStdString(*bytes).left(600).replace(QStringLiteral("\r\n"),
                                                                       QStringLiteral("|"))));
    const int pixels = std::max(1, g.pixelWidth());
    for (int k = 0; k < 4; ++k) {
        if (s.tief) {
            // A pair of edges closer than a pixel (a region loaded and not yet drawn, whose
            // bottom edge the next render derives) is one text of 15 digits, which reading keeps
            // as it was.
            const ApAusschnitt& r = s.tief->ausschnitt;
            const ApReal pixel = abs(r.RealMax - r.RealMin) / double(pixels);
            if (abs(edgeOf(r, k) - edgeOf(r, k ^ 1)) < pixel)
                continue;
            // Where the doubles draw the picture, or 15 digits are enough for every edge, the
            // file may hold the doubles, which lie within half a pixel of the deep region, and
            // their bottom edge is the double render's own.
            const std::array<int, 4> digits = view::deep::FileDigits(r, g.pixelWidth());
            const bool doublesDraw =
                view::deep::DoublePathFits(r, g.pixelWidth(), g.pixelHeight()) ||
                std::all_of(digits.begin(), digits.end(), [](int d) { return d <= 15; });
            if (doublesDraw && k == 2)
                continue;
            const double away = (abs(edgeOf(back.region, k) - edgeOf(r, k)) / pixel).toDouble();
            const double drift = doublesDraw ? 0.51 : 0.0;
            if (!(away <= 0.01 + drift))
                fail(QStringLiteral("edge %1 reads back %2 pixels away from the file %3")
                         .arg(k)
                         .arg(away)
                         .arg(QString::fromStdString(*bytes).left(400).replace(
                             QStringLiteral("\r\n"), QStringLiteral("|"))));
        } else {
            // Edges that differ only beyond 15 digits are one number text: such a pair is
            // kept on reading.
            const double saved = edgeOf(s.ausschnitt, k);
            const double partner = edgeOf(s.ausschnitt, k ^ 1);
            if (std::abs(saved - partner) < 1e-13 * std::max(std::abs(saved), std::abs(partner)))
                continue;
            if (!(std::abs(edgeOf(back.parameters.region, k) - saved) <=
                  1.1e-14 * std::abs(saved) + std::numeric_limits<double>::denorm_min()))
                fail(QStringLiteral("edge %1 saved as %2 reads back as %3")
                         .arg(k)
                         .arg(saved, 0, 'g', 17)
                         .arg(edgeOf(back.parameters.region, k), 0, 'g', 17));
        }
    }
}

void TestSoak::wheel() {
    platform::Grafik& g = m_program->window().grafik();
    // Whole notches mostly; a half notch waits for the next one.
    static const int angles[] = {120, 120, -120, -120, 240, -240, 360, 60, -60};
    const QPointF at(uniform(0.0, std::max(1.0, double(g.width()))),
                     uniform(0.0, std::max(1.0, double(g.height()))));
    QWheelEvent event(at, g.mapToGlobal(at), {}, {0, angles[uniform(0, 8)]}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g, &event);
}

void TestSoak::smallBand() {
    KurboHauptForm& w = m_program->window();
    platform::Grafik& g = w.grafik();
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(
            type, at, g.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&g, &event);
    };
    const double width = std::max(1.0, double(g.width()));
    const double height = std::max(1.0, double(g.height()));
    if (!w.band().active())
        send(QEvent::MouseButtonRelease,
             {uniform(0.0, std::max(1.0, width - 26)), uniform(0.0, std::max(1.0, height - 26))});
    // From 3 pixels (too small to compute) to 25 (a zoom by some 6 in a 160-pixel picture).
    const double side = uniform(3.0, 25.0);
    const QPointF to(std::min(width - 1, w.band().RubberStartX() + side),
                     std::min(height - 1, w.band().RubberStartY() + side));
    send(QEvent::MouseMove, to);
    send(QEvent::MouseButtonRelease, to);
}

void TestSoak::performAction(Action action) {
    KurboHauptForm& w = m_program->window();
    const MenuBar& m = w.menus();
    platform::Grafik& g = w.grafik();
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
        const auto& [key, modifiers] = keys[uniform(0, int(std::size(keys)) - 1)];
        QTest::keyClick(&w, Qt::Key(key), modifiers);
        break;
    }
    case Action::Resize:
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
        m_fileAnswer =
            chance(10) ? QString() : m_loadFiles[uniform(0, int(m_loadFiles.size()) - 1)];
        m.MenuFileLoad->trigger();
        break;
    case Action::SaveGood:
    case Action::SaveUnwritable:
        save(action == Action::SaveGood, false);
        break;
    case Action::Copy:
        m.MenuCopyBild->trigger();
        break;
    case Action::About:
        if (m_program->info().isVisible() && chance(50))
            m_program->info().hide();
        else
            m.MenuAbout->trigger();
        break;
    case Action::Tiefenzoom:
        switchTiefenzoom();
        break;
    case Action::DeepLoad:
        if (!m_program->state.tief && chance(80))
            switchTiefenzoom();
        m_fileAnswer = m_deepFiles[uniform(0, int(m_deepFiles.size()) - 1)];
        m.MenuFileLoad->trigger();
        break;
    case Action::DeepSave:
        save(true, true);
        break;
    case Action::DeepDialog:
        deepDialog();
        break;
    case Action::Wheel:
        wheel();
        break;
    case Action::DeepBand:
        smallBand();
        break;
    case Action::Count:
        break;
    }
}

void TestSoak::perform(Action action) {
    m_current = action;
    ++m_actions;
    ++m_progress;
    ++m_byKind[std::size_t(action)];
    const KurboMainModul& s = m_program->state;
    const Ausschnitt before = s.ausschnitt;
    const std::optional<ApAusschnitt> beforeAp =
        s.tief ? std::optional<ApAusschnitt>(s.tief->ausschnitt) : std::nullopt;
    const bool dialogOpen = m_program->paraForm().isVisible();
    performAction(action);
    // Commands that go through the history leave the current region as its newest entry;
    // a selection does so only while the dialog is closed.
    // SetOriginal appends nothing once all slots are in use, so a load then leaves the
    // history as it was.
    const bool load = action == Action::Load || action == Action::DeepLoad;
    const bool band = action == Action::Click || action == Action::DeepBand;
    const bool throughHistory =
        action <= Action::Back || action == Action::Key || action == Action::Wheel ||
        (load && s.VerlaufTop < view::VerlaufSlots) || (band && !dialogOpen);
    check(before, beforeAp, throughHistory);
    if (s.tief) {
        ++m_deepOn;
        const ApAusschnitt& r = s.tief->ausschnitt;
        const double width = std::abs((r.RealMax - r.RealMin).toDouble());
        if (width < 1e-15 * std::max(std::abs(r.RealMin.toDouble()), 1e-300))
            ++m_pastWall;
    }
}

void TestSoak::checkDeep(const std::optional<ApAusschnitt>& beforeAp, bool throughHistory) {
    const KurboMainModul& s = m_program->state;
    if (s.tief.has_value() != m_program->window().menus().MenuParaTiefenzoom->isChecked())
        fail(QStringLiteral("the deep regions do not follow the switch"));
    if (!s.tief)
        return;
    const ApAusschnitt& now = s.tief->ausschnitt;
    const ApReal real = now.RealMax - now.RealMin;
    const ApReal imag = now.ImagMax - now.ImagMin;
    // A region the deep code can draw: two different edges on each axis, every edge and both
    // extents within the range of a double.
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(edgeOf(now, k).toDouble()))
            fail(QStringLiteral("deep edge %1 beyond the range of doubles").arg(k));
    if (real.isZero() || imag.isZero() || !std::isfinite(real.toDouble()) ||
        !std::isfinite(imag.toDouble()))
        fail(QStringLiteral("deep region with equal edges or an infinite extent"));
    // Powers of two, as the extents go far below the range of doubles.
    if (!real.isZero() && !now.RealMin.isZero())
        m_deepestWidth =
            std::min(m_deepestWidth, double(real.exponent2() - now.RealMin.exponent2()) * 0.30103);
    if (throughHistory && beforeAp && !(*beforeAp == now) &&
        (s.VerlaufTop < 1 || !(s.tief->Verlauf.entries[std::size_t(s.VerlaufTop - 1)] == now)))
        fail(QStringLiteral("the newest deep history entry is not the current region"));
}

void TestSoak::checkDrawnDoubles() {
    // Where the doubles drew the picture, they showed the deep region: every row and column
    // within half a pixel, so each edge, the bottom one that each half's render derived from its
    // own step included. The double commands round on their own, so the halves differ by units
    // in the last place; beyond their resolution the doubles only stand in for the window's
    // proportions and go their own way, which must not show once the double path draws again.
    const KurboMainModul& s = m_program->state;
    const platform::Grafik& g = m_program->window().grafik();
    const ApAusschnitt& now = s.tief->ausschnitt;
    if (!view::deep::DoublePathFits(now, g.pixelWidth(), g.pixelHeight()))
        return;
    const double pixel =
        std::abs((now.RealMax - now.RealMin).toDouble()) / std::max(1, g.pixelWidth());
    for (int k = 0; k < 4; ++k) {
        const double d = edgeOf(s.ausschnitt, k);
        const double a = edgeOf(now, k).toDouble();
        if (!(std::abs(d - a) <= 0.5 * pixel))
            fail(QStringLiteral("the picture was drawn with double edge %1 %2 pixels from the "
                                "deep one")
                     .arg(k)
                     .arg(std::abs(d - a) / pixel));
    }
}

void TestSoak::check(const Ausschnitt& before, const std::optional<ApAusschnitt>& beforeAp,
                     bool throughHistory) {
    checkDeep(beforeAp, throughHistory);
    const KurboMainModul& s = m_program->state;
    const Ausschnitt now = s.ausschnitt;
    if (!std::isfinite(now.RealMin) || !std::isfinite(now.RealMax) || !std::isfinite(now.ImagMin) ||
        !std::isfinite(now.ImagMax))
        fail(QStringLiteral("region not finite: %1 %2 %3 %4")
                 .arg(now.RealMin)
                 .arg(now.RealMax)
                 .arg(now.ImagMin)
                 .arg(now.ImagMax));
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
    if (!std::isfinite(now.RealMax - now.RealMin) || !std::isfinite(now.ImagMax - now.ImagMin))
        fail(QStringLiteral("region of infinite extent"));
    if (s.VerlaufTop < 0 || s.VerlaufTop > view::VerlaufSlots)
        fail(QStringLiteral("VerlaufTop %1").arg(s.VerlaufTop));
    if (throughHistory && before != now &&
        (s.VerlaufTop < 1 || view::VerlaufEntry(s.Verlauf, s.VerlaufTop - 1) != now))
        fail(QStringLiteral("the newest history entry is not the current region"));
    if (s.Rechentiefe < io::kRechentiefeMin || s.Rechentiefe > io::kRechentiefeMax)
        fail(QStringLiteral("Rechentiefe %1").arg(s.Rechentiefe));
    if (s.FarbOffset < io::kFarbOffsetMin || s.FarbOffset > io::kFarbOffsetMax)
        fail(QStringLiteral("FarbOffset %1").arg(s.FarbOffset));
    if (s.FarbGlaettung < io::kFarbGlaettungMin || s.FarbGlaettung > io::kFarbGlaettungMax)
        fail(QStringLiteral("FarbGlaettung %1").arg(s.FarbGlaettung));
    if (m_program->ended())
        fail(QStringLiteral("the program ended"));
}

void TestSoak::keepBandBusy() {
    // The render waits in its event check while a band is open; the user's next action ends
    // the wait, by timer here.
    if (!m_program->window().band().active() || !m_error.isEmpty())
        return;
    QTimer::singleShot(0, &m_program->window(), [this] {
        if (!m_program->window().band().active())
            return;
        perform(chance(40) ? Action::Click : chance(30) ? Action::Move : pickAction());
        keepBandBusy();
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

void TestSoak::waitForDeepPreparation() {
    // A deep render computes its reference orbit on a thread of its own, and the step after it
    // starts the rows or looks again later, as the thread is done or not: the pass waits for
    // the thread, so that the actions and renders of a seed go as they went, whatever the
    // machine's speed. Actions still arrive in the middle of the preparation: they are
    // delivered before the step that would start the rows.
    Renderer& r = m_program->renderer();
    const auto start = std::chrono::steady_clock::now();
    while (r.preparingDeep() && !r.deepPrepared() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(50))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void TestSoak::idlePass() {
    keepBandBusy();
    waitForDeepPreparation();
    const int before = m_program->rendersRun();
    const Ausschnitt region = m_program->state.ausschnitt;
    const long long actions = m_actions;
    m_program->idlePass();
    m_current = Action::Count;
    const KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    // Actions delivered inside the pass have been checked already; this checks the render.
    check(region, std::nullopt, false);
    if (s.tief && m_program->rendersRun() != before && m_actions == actions)
        checkDrawnDoubles();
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
    if (s.tief) {
        fresh.window().menus().MenuParaTiefenzoom->trigger();
        tief::SetCurrent(f, tief::Current(s));
    }
    f.Rechentiefe = s.Rechentiefe;
    f.FarbOffset = s.FarbOffset;
    f.FarbGlaettung = s.FarbGlaettung;
    const dialogs::KurboParameterForm& a = m_program->paraForm();
    dialogs::KurboParameterForm& b = fresh.paraForm();
    b.OptionSW->setChecked(a.OptionSW->isChecked());
    b.Option16Farben->setChecked(a.Option16Farben->isChecked());
    b.Option256Farben->setChecked(a.Option256Farben->isChecked());
    b.OptionMehrFarben->setChecked(a.OptionMehrFarben->isChecked());
    fresh.control().requestRestart(FillMode::KeepWindow);
    settle(fresh);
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
    if (f.ausschnitt.ImagMin != s.ausschnitt.ImagMin)
        fail(QStringLiteral("bottom edge %1, fresh render %2")
                 .arg(s.ausschnitt.ImagMin)
                 .arg(f.ausschnitt.ImagMin));
    if (s.tief && !(f.tief->ausschnitt == s.tief->ausschnitt))
        fail(QStringLiteral("the deep region differs from the fresh render's"));
}

void TestSoak::randomUserActions() {
    m_seed = std::uint64_t(envInt("KURBO_SOAK_SEED", int(std::random_device{}() & 0x7fffffff)));
    const long long seconds = envInt("KURBO_SOAK_SECONDS", kDefaultSoakSeconds);
    // No limit unless one is asked for: the run lasts its time.
    const long long maxActions = envInt("KURBO_SOAK_ACTIONS", 0);
    std::printf("soak: seed %llu (replay with KURBO_SOAK_SEED=%llu), %lld s",
                static_cast<unsigned long long>(m_seed), static_cast<unsigned long long>(m_seed),
                seconds);
    if (maxActions > 0)
        std::printf(", at most %lld actions", maxActions);
    std::printf("\n");
    std::fflush(stdout);
    m_rng.seed(m_seed);
    writeFiles();

    KurboProgram::Options options;
    options.clock = racingClock();
    m_program = std::make_unique<KurboProgram>(std::move(options));
    m_program->startUp();
    m_program->paraForm().setMessageDisplay([this](const QString& text) { m_messages << text; });
    m_program->window().setClientSize(160, 120);

    // A hang shows as no progress at all; abort with what is needed to replay it.
    m_running = true;
    std::thread watchdog([this] {
        long long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (m_running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long long now = m_progress;
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                std::fprintf(stderr,
                             "soak: no progress for 60 s after action %lld (%s), seed %llu\n",
                             m_actions.load(), actionName(m_current.load()),
                             static_cast<unsigned long long>(m_seed));
                std::abort();
            }
        }
    });

    const auto start = std::chrono::steady_clock::now();
    double slowest = 0;
    QString slowestAction;
    while ((maxActions <= 0 || m_actions < maxActions) && m_error.isEmpty() &&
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
        if (m_program->window().band().active())
            perform(Action::RightClick);
        perform(Action::Restore);
        if (m_program->state.Rechentiefe > 2000) {
            // Keep the final picture, and the fresh one it is compared with, quick to draw.
            m_program->window().menus().MenuParaZeigen->trigger();
            m_program->paraForm().TextPara(4)->setText(QStringLiteral("200"));
            m_program->paraForm().OKButton->click();
        }
        // A picture stopped last ("&Stoppen", or the run's own stop of a deep picture) stays
        // empty until a command asks for a new one, and neither a restore of a window that is
        // in the normal state nor a dialog that refuses its region asks for one: "&neu
        // Starten" draws the state as it stands.
        perform(Action::Restart);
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
    m_running = false;
    watchdog.join();

    std::printf("soak: seed %llu, %lld actions (%lld in the middle of a render), %d renders, "
                "%lld messages\n",
                static_cast<unsigned long long>(m_seed), m_actions.load(), m_duringRender,
                m_program->rendersRun(), static_cast<long long>(m_messages.size()));
    std::printf("soak: by kind:");
    for (std::size_t k = 0; k < m_byKind.size(); ++k)
        std::printf("%s %s %lld", k == 0 ? "" : ",", actionName(Action(k)), m_byKind[k]);
    std::printf("\nsoak: %lld actions with Tiefenzoom on, %lld of them past the resolution of "
                "doubles (deepest width 1E%.0f of the left edge); %lld saves read back, %lld deep "
                "dialog edits accepted\n",
                m_deepOn, m_pastWall, m_deepestWidth, m_readBack, m_dialogAccepted);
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

// Qt Test aborts a test function after QTEST_FUNCTION_TIMEOUT (five minutes unless set), which
// would cut a long run short with a false failure: the limit is raised to the run's length and
// ten minutes more for the last picture and the comparison, unless it is higher already.
int main(int argc, char** argv) {
    const long long seconds = envInt("KURBO_SOAK_SECONDS", kDefaultSoakSeconds);
    const long long needed =
        std::min<long long>((std::max(0LL, seconds) + 600) * 1000, std::numeric_limits<int>::max());
    if (qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT") < needed)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(needed));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
