// Memory over a long session: a thousand small renders, completed and stopped, must not make
// the heap grow, and under LeakSanitizer the process must end without a leak. The peak
// memory of a render filling the largest window is printed for the record.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "app/Renderer.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"

#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

using namespace kurbo;
using namespace kurbo::testing;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long peakKilobytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT
private slots:
    void thousandRendersKeepTheHeap();
    void largestWindowPeak();
};

void TestMemory::thousandRendersKeepTheHeap() {
    KurboProgram::Options options;
    options.clock = racingClock();
    KurboProgram program(std::move(options));
    program.startUp();
    program.idlePass();
    KurboHauptForm& w = program.window();
    KurboMainModul& s = program.state;
    RenderControl& c = program.control();
    const MenuBar& m = w.menus();
    dialogs::KurboParameterForm& form = program.paraForm();
    QRadioButton* modes[] = {form.OptionSW, form.Option16Farben, form.OptionMehrFarben};

    std::size_t afterWarmUp = 0;
    const int renders = 1000;
    for (int i = 0; i < renders; ++i) {
        if (i == 100)
            afterWarmUp = heapInUse();
        // Sizes, depths, modes and regions vary, so that every buffer is rebuilt in other
        // sizes; every fifth render is stopped by a command in the middle of it.
        w.setClientSize(32 + i % 7 * 8, 24 + i % 5 * 6);
        s.Rechentiefe = 20 + i % 13 * 10;
        modes[i % 3]->setChecked(true);
        (i % 2 ? m.MenuAnsichtZoomIn : m.MenuAnsichtZoomOut)->trigger();
        if (i % 5 == 4)
            QTimer::singleShot(0, &w, [&] {
                if (c.CalcRunning())
                    m.MenuAnsichtOben->trigger();
                else
                    QTimer::singleShot(0, &w, [&] { m.MenuAnsichtOben->trigger(); });
            });
        settle(program);
    }
    QVERIFY(program.rendersRun() >= renders);
    QCOMPARE(program.renderer().FarbTabelle().size(), std::size_t(s.Rechentiefe) + 1);
    const std::size_t atEnd = heapInUse();
    std::printf("memory: %d renders, heap %zu KB after 100, %zu KB after %d, peak RSS %ld KB\n",
                program.rendersRun(), afterWarmUp / 1024, atEnd / 1024, renders, peakKilobytes());
    // Under AddressSanitizer the allocator is its own and LeakSanitizer checks at the end.
    if (!kSanitized)
        QVERIFY2(atEnd < afterWarmUp + 512 * 1024,
                 qPrintable(QStringLiteral("the heap grew from %1 KB to %2 KB")
                                .arg(afterWarmUp / 1024)
                                .arg(atEnd / 1024)));
}

void TestMemory::largestWindowPeak() {
    KurboProgram program;
    program.startUp();
    program.idlePass();
    const long before = peakKilobytes();
    program.window().showMaximized();
    settle(program);
    const platform::Grafik& g = program.window().grafik();
    QVERIFY(!program.control().CalcRunning());
    QVERIFY(g.width() > 408);
    std::printf("memory: maximized window %dx%d (screen %dx%d), peak RSS %ld KB (%ld KB before)\n",
                g.width(), g.height(), program.window().screen()->geometry().width(),
                program.window().screen()->geometry().height(), peakKilobytes(), before);

    // A window filling a 4K screen, the largest a user is likely to give it.
    program.window().showNormal();
    program.window().setClientSize(3840, 2160);
    settle(program);
    QCOMPARE(g.width(), 3840);
    std::printf("memory: window %dx%d, peak RSS %ld KB\n", g.width(), g.height(), peakKilobytes());
}

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
