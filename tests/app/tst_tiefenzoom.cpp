// "&Tiefenzoom" in the running program: the switch, zooming with the band past the resolution
// of doubles, the deep picture against an MPFR reference, Ctrl+Z and Original in arbitrary
// precision, and parameter files with every digit.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboMainModul.h"
#include "app/KurboProgram.h"
#include "app/MenuBar.h"
#include "app/Renderer.h"
#include "app/Tiefenzoom.h"
#include "dialogs/KurboParameterForm.h"
#include "io/ParameterFile.h"
#include "io/deep/DeepText.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "render/deep/ExactPixel.h"
#include "render/deep/RegionView.h"
#include "view/Navigation.h"
#include "view/deep/DeepAusschnitt.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace kurbo;
using namespace kurbo::deep;
using namespace kurbo::testing;

namespace {

QAction* tiefenzoom(KurboProgram& p) {
    return p.window().menus().MenuParaTiefenzoom;
}

// A program showing the region at width 1E-12 in a 320 x 256 client area, deep zoom on.
std::unique_ptr<KurboProgram> deepProgram() {
    auto p = startedProgram(true);
    settle(*p);
    p->window().setClientSize(320, 256);
    settle(*p);
    tiefenzoom(*p)->trigger();
    // A Misiurewicz point: structure at every width.
    const ApReal re = io::deep::ReadNumberAp("-0.1010963638456221610240554457386225654638");
    const ApReal im = io::deep::ReadNumberAp("0.9562865108091415007704860577299774358098");
    const ApReal half = io::deep::ReadNumberAp("0.5e-12");
    const ApAusschnitt region{re - half, re + half, im - half * 0.8, im + half * 0.8};
    tief::SetCurrent(p->state, {NearestDoubles(region), region});
    tief::Push(p->state);
    p->state.Rechentiefe = 600;
    p->control().requestRestart(FillMode::FitToRegion);
    settle(*p);
    return p;
}

// The band from (x0, y0) to (x1, y1), then the picture it asks for.
void band(KurboProgram& p, QPoint from, QPoint to) {
    platform::Grafik& g = p.window().grafik();
    QTest::mouseRelease(&g, Qt::LeftButton, {}, from);
    QTest::mouseMove(&g, to);
    QTest::mouseRelease(&g, Qt::LeftButton, {}, to);
    settle(p);
}

// Turns the wheel over the picture by `angle` eighths of a degree (120 is one notch forward).
void wheel(KurboProgram& p, QPoint at, int angle) {
    platform::Grafik& g = p.window().grafik();
    QWheelEvent event(at, g.mapToGlobal(at), {}, {0, angle}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&g, &event);
}

double edgeOf(const Ausschnitt& r, int k) {
    const double edges[] = {r.RealMin, r.RealMax, r.ImagMin, r.ImagMax};
    return edges[k];
}

const ApReal& edgeOf(const ApAusschnitt& r, int k) {
    const ApReal* edges[] = {&r.RealMin, &r.RealMax, &r.ImagMin, &r.ImagMax};
    return *edges[k];
}

double width(const KurboProgram& p) {
    return std::abs(
        (p.state.tief->ausschnitt.RealMax - p.state.tief->ausschnitt.RealMin).toDouble());
}

} // namespace

class TestTiefenzoom : public QObject {
    Q_OBJECT
private slots:
    void init() { testing::collectMessages(m_messages); }
    void cleanup() { platform::SetMessageHook({}); }

    void switchFollowsEditInTheParameterMenuAndIsOff();
    void switchingChangesNoPicture();
    void shallowCommandsGiveTheDoubleRegions();
    void bandZoomsPastTheWall();
    void deepPictureMatchesTheReference();
    void deepRegionSavesAndLoadsEveryDigit();
    void dialogShowsAndReadsEveryDigit();
    void saveLoadAndOkAreExact_data();
    void saveLoadAndOkAreExact();
    void switchingOffAndOnKeepsTheDigits_data();
    void switchingOffAndOnKeepsTheDigits();
    void locationSectionIsAppliedByOk_data();
    void locationSectionIsAppliedByOk();
    void dialogIsTheDesignsWithTheSwitchOff();
    void switchingOnWithTheDialogOpenChangesNothing();
    void doublesThatDrawShowTheDeepRegion_data();
    void doublesThatDrawShowTheDeepRegion();
    void okBesideDoublesThatStoodInKeepsThemDrawable();
    void fileOfTheDoublesReadsBackToTheDeepRegion_data();
    void fileOfTheDoublesReadsBackToTheDeepRegion();

private:
    QStringList m_messages;
};

void TestTiefenzoom::switchFollowsEditInTheParameterMenuAndIsOff() {
    auto p = startedProgram();
    QMenu* parameter = p->window().menus().MenuMain[4];
    QStringList items;
    for (QAction* a : parameter->actions())
        items << a->text();
    QCOMPARE(items, QStringList({"&editieren", "&Tiefenzoom", "&Minibrot suchen"}));
    QVERIFY(tiefenzoom(*p)->isCheckable());
    QVERIFY(!tiefenzoom(*p)->isChecked());
    QVERIFY(!p->state.tief.has_value());
}

void TestTiefenzoom::switchingChangesNoPicture() {
    auto p = startedProgram(true);
    settle(*p);
    const QImage before = p->window().grafik().image();
    const int renders = p->rendersRun();
    tiefenzoom(*p)->trigger();
    QVERIFY(p->state.tief.has_value());
    settle(*p);
    QCOMPARE(p->rendersRun(), renders);
    QCOMPARE(p->window().grafik().image(), before);
    tiefenzoom(*p)->trigger();
    QVERIFY(!p->state.tief.has_value());
    settle(*p);
    QCOMPARE(p->rendersRun(), renders);
}

void TestTiefenzoom::shallowCommandsGiveTheDoubleRegions() {
    // While doubles resolve the region, the commands give the regions and pictures of the
    // program without deep zoom.
    auto plain = startedProgram(true);
    auto deep = startedProgram(true);
    settle(*plain);
    settle(*deep);
    tiefenzoom(*deep)->trigger();
    for (KurboProgram* p : {plain.get(), deep.get()}) {
        const MenuBar& m = p->window().menus();
        for (QAction* a : {m.MenuAnsichtZoomIn, m.MenuAnsichtZoomIn, m.MenuAnsichtLinks,
                           m.MenuAnsichtZoomOutStark, m.MenuAnsichtLetzten, m.MenuAnsichtOben}) {
            a->trigger();
            settle(*p);
        }
        band(*p, {40, 30}, {200, 100});
        wheel(*p, {120, 90}, 120);
        settle(*p);
        wheel(*p, {30, 200}, -120);
        settle(*p);
    }
    QCOMPARE(deep->state.ausschnitt, plain->state.ausschnitt);
    QCOMPARE(deep->state.VerlaufTop, plain->state.VerlaufTop);
    QCOMPARE(deep->window().grafik().image(), plain->window().grafik().image());
}

void TestTiefenzoom::bandZoomsPastTheWall() {
    auto p = deepProgram();
    const ApAusschnitt start = p->state.tief->ausschnitt;
    std::vector<ApAusschnitt> seen{start};
    // Ten bands of an eighth of the width each, centred: from 1E-12 to 1E-21.
    for (int k = 0; k < 10; ++k) {
        band(*p, {140, 112}, {180, 140});
        seen.push_back(p->state.tief->ausschnitt);
    }
    // The wheel zooms on past the wall as well.
    const double before = width(*p);
    wheel(*p, {100, 100}, 120);
    settle(*p);
    QVERIFY(std::abs(width(*p) / before - 0.81) < 1e-6);
    seen.push_back(p->state.tief->ausschnitt);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    QVERIFY2(width(*p) < 1e-20, qPrintable(QString::number(width(*p))));
    QVERIFY(width(*p) > 1e-22);
    // The doubles are two different edges on each axis, as the double code needs.
    QVERIFY(p->state.ausschnitt.RealMin < p->state.ausschnitt.RealMax);
    // Ctrl+Z steps back through the same regions in arbitrary precision (up to the bottom
    // edge, which every render derives afresh).
    for (int k = 10; k >= 0; --k) {
        p->window().menus().MenuAnsichtLetzten->trigger();
        settle(*p);
        QVERIFY(p->state.tief->ausschnitt.RealMin == seen[std::size_t(k)].RealMin);
        QVERIFY(p->state.tief->ausschnitt.RealMax == seen[std::size_t(k)].RealMax);
        QVERIFY(p->state.tief->ausschnitt.ImagMax == seen[std::size_t(k)].ImagMax);
    }
    p->window().menus().MenuAnsichtOriginal->trigger();
    settle(*p);
    QCOMPARE(p->state.ausschnitt.RealMin, -2.0);
    QVERIFY(p->state.tief->ausschnitt.RealMin == ApReal(-2.0));
}

void TestTiefenzoom::deepPictureMatchesTheReference() {
    auto p = deepProgram();
    for (int k = 0; k < 10; ++k)
        band(*p, {140, 112}, {180, 140});
    QVERIFY(width(*p) < 1e-20);
    const platform::Grafik& g = p->window().grafik();
    const int w = g.pixelWidth(), h = g.pixelHeight();
    const render::deep::DeepView view =
        render::deep::DeepViewOf(p->state.tief->ausschnitt, w, h, p->state.Rechentiefe);
    // The cells the row scheme always computes: the even columns of the even rows.
    int total = 0, equal = 0;
    QSet<std::uint32_t> colours;
    for (int y = 0; y < h; y += 14)
        for (int x = 0; x < w; x += 14) {
            const std::int32_t count = render::deep::IterateExact(view, x, y, 256);
            const std::uint32_t expected =
                p->renderer().FarbTabelle()[std::size_t(view.depth - count)];
            ++total;
            equal += pixelAt(g, x, y) == expected ? 1 : 0;
            colours.insert(pixelAt(g, x, y));
        }
    QVERIFY2(equal >= total * 99 / 100, qPrintable(QString("%1 of %2").arg(equal).arg(total)));
    // The picture has structure at this depth.
    QVERIFY2(colours.size() >= 8, qPrintable(QString::number(colours.size())));
}

void TestTiefenzoom::deepRegionSavesAndLoadsEveryDigit() {
    auto p = deepProgram();
    for (int k = 0; k < 10; ++k)
        band(*p, {140, 112}, {180, 140});
    const ApAusschnitt saved = p->state.tief->ausschnitt;
    QTemporaryDir dir;
    const QString name = dir.filePath("tief.kbo");
    platform::SetFileDialogHook([name](const QString&, const QString&) { return name; });
    p->window().menus().MenuParaSave->trigger();
    const QByteArray bytes = readAll(name);
    // An edge needs some 24 digits at this depth.
    QVERIFY2(bytes.indexOf(',') > 23, bytes.constData());
    p->window().menus().MenuAnsichtOriginal->trigger();
    settle(*p);
    p->window().menus().MenuFileLoad->trigger();
    platform::SetFileDialogHook({});
    const ApReal unit = (saved.RealMax - saved.RealMin) / double(p->window().grafik().pixelWidth());
    const ApAusschnitt& loaded = p->state.tief->ausschnitt;
    QVERIFY(abs((loaded.RealMin - saved.RealMin) / unit).toDouble() < 0.01);
    QVERIFY(abs((loaded.RealMax - saved.RealMax) / unit).toDouble() < 0.01);
    QVERIFY(abs((loaded.ImagMax - saved.ImagMax) / unit).toDouble() < 0.01);
    // The loaded region is the original one now.
    QVERIFY(p->state.tief->OriginalAusschnitt.RealMin == loaded.RealMin);
    settle(*p);
    QVERIFY(m_messages.isEmpty());
}

void TestTiefenzoom::dialogShowsAndReadsEveryDigit() {
    auto p = deepProgram();
    for (int k = 0; k < 10; ++k)
        band(*p, {140, 112}, {180, 140});
    const ApAusschnitt before = p->state.tief->ausschnitt;
    p->window().menus().MenuParaZeigen->trigger();
    dialogs::KurboParameterForm& form = p->paraForm();
    const QString left = form.TextPara(0)->text();
    // Groups of three beyond the twelfth decimal.
    QVERIFY2(left.size() > 30, qPrintable(left));
    QVERIFY(left.count(' ') >= 8);
    // OK takes the edges as displayed: within a hundredth of a pixel of the region.
    form.OKButton->click();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    settle(*p);
    const ApReal unit =
        (before.RealMax - before.RealMin) / double(p->window().grafik().pixelWidth());
    QVERIFY(abs((p->state.tief->ausschnitt.RealMin - before.RealMin) / unit).toDouble() < 0.01);
    // Two edges that differ only in the 25th decimal are not equal for OK.
    p->window().menus().MenuParaZeigen->trigger();
    form.TextPara(1)->setText(form.TextPara(0)->text());
    form.OKButton->click();
    QCOMPARE(m_messages, QStringList({"Ausschnitt zur Berechnung zu klein"}));
}

void TestTiefenzoom::saveLoadAndOkAreExact_data() {
    QTest::addColumn<QString>("halfWidth");
    QTest::newRow("1e-20") << "0.5e-20";
    QTest::newRow("1e-300, the extended type") << "0.5e-300";
    QTest::newRow("1e-1500") << "0.5e-1500";
}

void TestTiefenzoom::saveLoadAndOkAreExact() {
    // Save, load and save again, and OK in the dialog without an edit: the very same region in
    // every digit, the same picture bit for bit and the same file byte for byte.
    QFETCH(QString, halfWidth);
    auto p = startedProgram(true);
    settle(*p);
    p->window().setClientSize(96, 80);
    settle(*p);
    tiefenzoom(*p)->trigger();
    // Beside -2, a Misiurewicz point with structure at every width, where a pixel escapes
    // after some 1.7 steps per factor 10 of the width. Enough bits for every width here.
    const long bits = 5200;
    const ApReal half = io::deep::ReadNumberAp(halfWidth.toStdString());
    const ApReal re = ApReal(-2.0, bits) + half * 0.5;
    const ApReal im = ApReal(0.0, bits) + half * 0.1;
    QTemporaryDir dir;
    const QString start = dir.filePath("start.kbo");
    QFile file(start);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        QByteArray::fromStdString(ExactDecimalText(re - half) + "," + ExactDecimalText(re + half) +
                                  "\r\n" + ExactDecimalText(im - half * 0.8) + "," +
                                  ExactDecimalText(im + half * 0.8) + "\r\n3000\r\n3,10\r\n"));
    file.close();
    QString chosen = start;
    platform::SetFileDialogHook([&chosen](const QString&, const QString&) { return chosen; });
    const MenuBar& m = p->window().menus();
    m.MenuFileLoad->trigger();
    settle(*p);
    // A region made by a command, its edges using all their bits.
    m.MenuAnsichtZoomIn->trigger();
    settle(*p);
    const ApAusschnitt region = p->state.tief->ausschnitt;
    const QImage picture = p->window().grafik().image();
    QVERIFY(!view::deep::DoublePathFits(region, picture.width(), picture.height()));
    // A picture with structure, not one of a single colour.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() > 10, qPrintable(QString::number(colours.size())));

    chosen = dir.filePath("eins.kbo");
    m.MenuParaSave->trigger();
    const QByteArray first = readAll(chosen);
    QVERIFY2(first.indexOf(',') > 20, first.left(200).constData());
    m.MenuAnsichtZoomOutStark->trigger();
    settle(*p);
    m.MenuFileLoad->trigger();
    settle(*p);
    // The doubles are those of the file's edges now, not those the double commands had
    // made; the deep renderer does not read them.
    QVERIFY(p->state.tief->ausschnitt == region);
    QCOMPARE(p->window().grafik().image(), picture);
    const Ausschnitt loadedDoubles = p->state.ausschnitt;
    chosen = dir.filePath("zwei.kbo");
    m.MenuParaSave->trigger();
    QCOMPARE(readAll(chosen), first);

    m.MenuParaZeigen->trigger();
    p->paraForm().OKButton->click();
    settle(*p);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(p->state.tief->ausschnitt == region);
    QCOMPARE(p->state.ausschnitt, loadedDoubles);
    QCOMPARE(p->window().grafik().image(), picture);
    platform::SetFileDialogHook({});
}

void TestTiefenzoom::switchingOffAndOnKeepsTheDigits_data() {
    // The commands between "off" and "on": new (Ctrl+N), back (Ctrl+Z), original, right (a pan),
    // load (a file of doubles) and ok (the dialog's OK with an edited left edge).
    QTest::addColumn<QString>("whileOff");
    QTest::newRow("nothing") << "";
    QTest::newRow("Ctrl+N, as in the report") << "new";
    QTest::newRow("Ctrl+Z twice") << "back back";
    QTest::newRow("Original") << "original";
    QTest::newRow("a file loaded") << "load";
    QTest::newRow("a file, a pan, then Ctrl+Z twice") << "load right new back back";
    QTest::newRow("a file, two pans, Original") << "load right right original";
    QTest::newRow("a file, the dialog's OK with an edit") << "load ok";
    QTest::newRow("off and on again in between") << "back on off right";
}

void TestTiefenzoom::switchingOffAndOnKeepsTheDigits() {
    // Against a model of the history: every region made while the switch was on keeps its
    // digits, wherever the history's moves take it; a region made while it was off is its
    // doubles.
    QFETCH(QString, whileOff);
    auto p = deepProgram();
    for (int k = 0; k < 6; ++k)
        band(*p, {140, 112}, {180, 140});
    QVERIFY(width(*p) < 1e-15);
    struct Model {
        std::vector<ApAusschnitt> history;
        ApAusschnitt original, current;
    } model;
    const auto fromState = [&] {
        const TiefState& t = *p->state.tief;
        model.history.assign(t.Verlauf.entries.begin(),
                             t.Verlauf.entries.begin() + p->state.VerlaufTop);
        model.original = t.OriginalAusschnitt;
        model.current = t.ausschnitt;
    };
    fromState();
    const MenuBar& m = p->window().menus();
    QTemporaryDir dir;
    const QString file = dir.filePath("flach.kbo");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("-0.75,-0.7\r\n0.1,0.15\r\n600\r\n3,10\r\n");
    out.close();
    platform::SetFileDialogHook([file](const QString&, const QString&) { return file; });

    bool on = true;
    const auto doubles = [&] { return ApAusschnitt::fromDoubles(p->state.ausschnitt); };
    tiefenzoom(*p)->trigger();
    on = false;
    for (const QString& step : whileOff.split(' ', Qt::SkipEmptyParts)) {
        if (step == "on" || step == "off") {
            tiefenzoom(*p)->trigger();
            on = step == "on";
            if (on)
                fromState();
        } else if (step == "new") {
            m.MenuCalcStart->trigger();
        } else if (step == "back") {
            m.MenuAnsichtLetzten->trigger();
            if (!on && model.history.size() >= 2) {
                model.history.pop_back();
                model.current = model.history.back();
            }
        } else if (step == "original") {
            m.MenuAnsichtOriginal->trigger();
            model.current = model.original;
            model.history.push_back(model.current);
        } else if (step == "right") {
            // A pan that the doubles take; a region of a few units in their last place they
            // may refuse.
            const std::int32_t top = p->state.VerlaufTop;
            m.MenuAnsichtRechts->trigger();
            QCOMPARE(p->state.VerlaufTop, top + 1);
            model.current = doubles();
            model.history.push_back(model.current);
        } else if (step == "load") {
            m.MenuFileLoad->trigger();
            model.current = model.original = doubles();
            model.history.push_back(model.current);
        } else if (step == "ok") {
            m.MenuParaZeigen->trigger();
            p->paraForm().TextPara(0)->setText(
                QString::number(p->state.ausschnitt.RealMin - 1e-3, 'g', 17));
            p->paraForm().OKButton->click();
            model.current = doubles();
        }
        settle(*p);
    }
    tiefenzoom(*p)->trigger();
    const TiefState& t = *p->state.tief;
    QCOMPARE(std::size_t(p->state.VerlaufTop), model.history.size());
    for (std::size_t k = 0; k < model.history.size(); ++k)
        QVERIFY2(t.Verlauf.entries[k] == model.history[k], qPrintable(QString::number(k)));
    QVERIFY(t.OriginalAusschnitt == model.original);
    // The bottom edge is the one of the last render in either half.
    QVERIFY(t.ausschnitt.RealMin == model.current.RealMin);
    QVERIFY(t.ausschnitt.RealMax == model.current.RealMax);
    QVERIFY(t.ausschnitt.ImagMax == model.current.ImagMax);
    // And back through the history with every digit.
    m.MenuAnsichtLetzten->trigger();
    settle(*p);
    if (model.history.size() >= 2)
        QVERIFY(p->state.tief->ausschnitt.RealMin ==
                model.history[model.history.size() - 2].RealMin);
    QVERIFY(m_messages.isEmpty());
    platform::SetFileDialogHook({});
}

void TestTiefenzoom::locationSectionIsAppliedByOk_data() {
    QTest::addColumn<int>("box"); // 0 real part, 1 imaginary part, 2 width
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("a new width") << 2 << "3e-18"
                                 << "";
    QTest::newRow("a pasted centre with blanks and line breaks")
        << 0 << "-0.10109636384562216 102405544573\n86225654638"
        << "";
    QTest::newRow("a width of zero") << 2 << "0"
                                     << "Ausschnitt zur Berechnung zu klein";
    QTest::newRow("a negative width") << 2 << "-1e-18"
                                      << "Ausschnitt zur Berechnung zu klein";
    QTest::newRow("beyond the deepest width") << 2 << "1e-2100"
                                              << "Ausschnitt zur Berechnung zu klein";
}

void TestTiefenzoom::locationSectionIsAppliedByOk() {
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto p = deepProgram();
    for (int k = 0; k < 6; ++k)
        band(*p, {140, 112}, {180, 140});
    const ApAusschnitt before = p->state.tief->ausschnitt;
    p->window().menus().MenuParaZeigen->trigger();
    dialogs::KurboParameterForm& form = p->paraForm();
    QVERIFY(form.FrameTiefenzoom->isVisible());
    const QString shownWidth = form.TextOrt(2)->toPlainText();
    QVERIFY2(shownWidth.contains('e'), qPrintable(shownWidth));
    form.TextOrt(box)->setPlainText(text);
    form.OKButton->click();
    if (!message.isEmpty()) {
        QCOMPARE(m_messages, QStringList({message}));
        QVERIFY(form.isVisible());
        QVERIFY(p->state.tief->ausschnitt == before);
        return;
    }
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    QVERIFY(!form.isVisible());
    settle(*p);
    const ApAusschnitt& after = p->state.tief->ausschnitt;
    const ApReal width = after.RealMax - after.RealMin;
    const ApReal centre = (after.RealMin + after.RealMax) / 2.0;
    const ApReal unit = abs(width) * 1e-6;
    if (box == 2) {
        QVERIFY(abs(width - io::deep::ReadNumberAp(text.toStdString())) < unit);
        QVERIFY(abs(centre - (before.RealMin + before.RealMax) / 2.0) < unit);
    } else {
        QVERIFY(abs(centre - io::deep::ReadNumberAp(text.toStdString())) < unit);
        QVERIFY(abs(width - (before.RealMax - before.RealMin)) < unit);
    }
}

void TestTiefenzoom::dialogIsTheDesignsWithTheSwitchOff() {
    auto p = startedProgram(true);
    settle(*p);
    p->window().menus().MenuParaZeigen->trigger();
    dialogs::KurboParameterForm& form = p->paraForm();
    const QSize design = form.size();
    form.AbbruchButton->click();
    tiefenzoom(*p)->trigger();
    p->window().menus().MenuParaZeigen->trigger();
    QVERIFY(form.FrameTiefenzoom->isVisible());
    QCOMPARE(form.width(), design.width());
    QVERIFY(form.height() > design.height());
    form.AbbruchButton->click();
    tiefenzoom(*p)->trigger();
    p->window().menus().MenuParaZeigen->trigger();
    QCOMPARE(form.size(), design);
    QVERIFY(!form.FrameTiefenzoom->isVisible());
}

void TestTiefenzoom::switchingOnWithTheDialogOpenChangesNothing() {
    // The dialog was filled with the switch off; switched on while it is open, OK without an
    // edit keeps the region it shows, and its location section shows that region.
    auto p = startedProgram(true);
    settle(*p);
    const MenuBar& m = p->window().menus();
    m.MenuAnsichtZoomIn->trigger();
    settle(*p);
    const Ausschnitt before = p->state.ausschnitt;
    m.MenuParaZeigen->trigger();
    tiefenzoom(*p)->trigger();
    dialogs::KurboParameterForm& form = p->paraForm();
    QVERIFY(form.isVisible());
    QVERIFY(!form.TextOrt(2)->toPlainText().isEmpty());
    form.OKButton->click();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    QCOMPARE(p->state.ausschnitt, before);
    QVERIFY(p->state.tief->ausschnitt == ApAusschnitt::fromDoubles(before));
}

void TestTiefenzoom::doublesThatDrawShowTheDeepRegion_data() {
    // A region 174 times as high as wide in a client area 174 pixels high: the fit gives a
    // picture one pixel wide, the window keeping the width of its menu bar. The doubles beside
    // the deep region went their own way (as they do beyond their resolution) by the factor on
    // the real extent, about the centre, and by the shift of the top edge in pixels.
    QTest::addColumn<double>("wider");
    QTest::addColumn<double>("topShift");
    QTest::addColumn<bool>("kept");
    QTest::newRow("1.4 % wider: every edge within half a pixel, the bottom row 2.4 rows off")
        << 1.014 << 0.0 << false;
    QTest::newRow("0.2 % wider: the bottom row within half a row") << 1.002 << 0.0 << true;
    QTest::newRow("the top edge 0.4 pixels higher") << 1.0 << 0.4 << true;
    QTest::newRow("the top edge 0.6 pixels higher") << 1.0 << 0.6 << false;
    QTest::newRow("in step: the program's own doubles") << 1.0 << 0.0 << true;
}

void TestTiefenzoom::doublesThatDrawShowTheDeepRegion() {
    QFETCH(double, wider);
    QFETCH(double, topShift);
    QFETCH(bool, kept);
    auto p = startedProgram(true);
    settle(*p);
    tiefenzoom(*p)->trigger();
    p->window().setClientSize(100, 174);
    settle(*p);
    const double width = 1e-3;
    const ApReal re = io::deep::ReadNumberAp("-0.75");
    const ApReal top = io::deep::ReadNumberAp("0.187");
    const ApReal half = io::deep::ReadNumberAp("0.5e-3");
    const ApAusschnitt region{re - half, re + half, top - half * 348.0, top};
    const Ausschnitt near = NearestDoubles(region);
    const Ausschnitt doubles{-0.75 - wider * width / 2, -0.75 + wider * width / 2, near.ImagMin,
                             near.ImagMax + topShift * width};
    tief::SetCurrent(p->state, {doubles, region});
    tief::Push(p->state);
    p->control().requestRestart(FillMode::FitToRegion);
    settle(*p);

    const platform::Grafik& g = p->window().grafik();
    QCOMPARE(QSize(g.pixelWidth(), g.pixelHeight()), QSize(1, 174));
    const KurboMainModul& s = p->state;
    const ApAusschnitt& shown = s.tief->ausschnitt;
    // Every row the doubles drew lies within half a pixel of the deep region's: the top one
    // and, the step being the same for every row, the bottom one.
    const double pixel = width;
    for (int k = 0; k < 4; ++k)
        QVERIFY2(
            std::abs(edgeOf(s.ausschnitt, k) - edgeOf(shown, k).toDouble()) <= 0.5 * pixel,
            qPrintable(
                QStringLiteral("edge %1 %2 pixels off")
                    .arg(k)
                    .arg(std::abs(edgeOf(s.ausschnitt, k) - edgeOf(shown, k).toDouble()) / pixel)));

    // The doubles draw as they are while that is the deep region within half a pixel (with deep
    // zoom on the program then draws what it draws without), and otherwise the nearest doubles
    // of the deep region; the bottom edge is the render's own.
    const Ausschnitt drawn = kept ? doubles : NearestDoubles(shown);
    QVERIFY(s.ausschnitt.RealMin == drawn.RealMin);
    QVERIFY(s.ausschnitt.RealMax == drawn.RealMax);
    QVERIFY(s.ausschnitt.ImagMax == drawn.ImagMax);

    // The saved file loads to the same picture.
    const QImage picture = g.image().convertToFormat(QImage::Format_RGB32);
    QTemporaryDir dir;
    const QString name = dir.filePath("schmal.kbo");
    platform::SetFileDialogHook([name](const QString&, const QString&) { return name; });
    p->window().menus().MenuParaSave->trigger();
    p->window().menus().MenuAnsichtOriginal->trigger();
    settle(*p);
    p->window().menus().MenuFileLoad->trigger();
    platform::SetFileDialogHook({});
    settle(*p);
    QCOMPARE(QSize(g.pixelWidth(), g.pixelHeight()), QSize(1, 174));
    QVERIFY(g.image().convertToFormat(QImage::Format_RGB32) == picture);
    QVERIFY(m_messages.isEmpty());
}

void TestTiefenzoom::okBesideDoublesThatStoodInKeepsThemDrawable() {
    // A deep region at the bottom of the range of doubles, 1E-20 high, beside doubles that
    // stood in for it and went their own way. OK with only the top edge edited must not put
    // the doubles of the bottom edge as shown beside the top edge as read: their extent would
    // lie beyond the range of a double, and the region would be one the program cannot draw.
    auto p = startedProgram(true);
    settle(*p);
    tiefenzoom(*p)->trigger();
    const ApReal re = io::deep::ReadNumberAp("-0.1010963638456221648824748517471404633814");
    const ApReal im = io::deep::ReadNumberAp("-1.7000000000000000000000152321309210345898445e308")
                          .withPrecision(1536);
    const ApReal half = io::deep::ReadNumberAp("1.5e-17").withPrecision(1536);
    const ApReal tall = io::deep::ReadNumberAp("0.5e-20").withPrecision(1536);
    const ApAusschnitt region{re - half, re + half, im - tall, im + tall};
    const Ausschnitt near = NearestDoubles(region);
    tief::SetCurrent(p->state, {{near.RealMin, near.RealMax, 7.735e307, 1.6e308}, region});
    tief::Push(p->state);
    p->window().menus().MenuParaZeigen->trigger();
    dialogs::KurboParameterForm& form = p->paraForm();
    const std::string typed = io::deep::NumberTextAp(im + tall * 0.5, 60, io::Blank::Without);
    form.TextPara(3)->setText(QString::fromStdString(typed));
    form.OKButton->click();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    const KurboMainModul& s = p->state;
    QVERIFY(s.tief->ausschnitt.ImagMax == io::deep::ReadNumberAp(typed));
    QVERIFY(std::isfinite(s.ausschnitt.RealMax - s.ausschnitt.RealMin));
    QVERIFY2(std::isfinite(s.ausschnitt.ImagMax - s.ausschnitt.ImagMin),
             qPrintable(QStringLiteral("%1 .. %2")
                            .arg(s.ausschnitt.ImagMin, 0, 'g', 17)
                            .arg(s.ausschnitt.ImagMax, 0, 'g', 17)));
    QVERIFY(s.ausschnitt.ImagMin != s.ausschnitt.ImagMax);
    settle(*p);
    QVERIFY(std::isfinite(s.ausschnitt.ImagMax - s.ausschnitt.ImagMin));
}

void TestTiefenzoom::fileOfTheDoublesReadsBackToTheDeepRegion_data() {
    // Regions the soak reached, not yet drawn: the doubles draw them, but went their own way on
    // the bottom edge, which lies within a pixel of their top edge, while the deep region's lies
    // far below it. Written as the doubles' number texts of 15 digits, the two imaginary edges
    // were one text, and reading threw the pair away.
    QTest::addColumn<Ausschnitt>("doubles");
    QTest::addColumn<QStringList>("deep");
    QTest::newRow("a deep file's pair the doubles kept")
        << Ausschnitt{-2, -0.10109636384562215, -0.10109636384562228, -0.10109636384562216}
        << QStringList{"-2", "-0.101096363845622150279", "0.956286510809141510059",
                       "-0.101096363845622164157"};
    QTest::newRow("left of right, the bottom edge above the top one")
        << Ausschnitt{1.2345678901229999, -0.10109636384562215, -7.139868434280598,
                      -7.1398684342805971}
        << QStringList{"1.234567890123", "-0.101096363845622150279", "8.85497426051765401667",
                       "-7.13986843428059714256"};
}

void TestTiefenzoom::fileOfTheDoublesReadsBackToTheDeepRegion() {
    QFETCH(Ausschnitt, doubles);
    QFETCH(QStringList, deep);
    auto p = startedProgram(true);
    settle(*p);
    tiefenzoom(*p)->trigger();
    const auto edge = [&](int k) { return io::deep::ReadNumberAp(deep[k].toStdString()); };
    const ApAusschnitt region{edge(0), edge(1), edge(2), edge(3)};
    tief::SetCurrent(p->state, {doubles, region});
    QTemporaryDir dir;
    const QString name = dir.filePath("paar.kbo");
    platform::SetFileDialogHook([name](const QString&, const QString&) { return name; });
    p->window().menus().MenuParaSave->trigger();
    platform::SetFileDialogHook({});
    const QByteArray bytes = readAll(name);
    const io::deep::ParameterReadingAp back = io::deep::ReadParameterTextAp(
        bytes.toStdString(), {{-1, 1, -1, 1}, 1, 0, 1}, ApAusschnitt::fromDoubles({-1, 1, -1, 1}));
    const ApReal pixel =
        abs(region.RealMax - region.RealMin) / double(p->window().grafik().pixelWidth());
    for (int k = 0; k < 4; ++k)
        QVERIFY2((abs(edgeOf(back.region, k) - edgeOf(region, k)) / pixel).toDouble() <= 0.5,
                 qPrintable(QStringLiteral("edge %1 of %2").arg(k).arg(bytes)));
    QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(TestTiefenzoom)
#include "tst_tiefenzoom.moc"
