#pragma once
// What the widget tests of the program share: a started program, a clock that makes every
// event check act, idle passes until the pictures are done, and readable regions.
#include "app/KurboProgram.h"
#include "app/Renderer.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "support/AusschnittText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace kurbo {

namespace testing {

// A clock that moves on a whole second at every reading, so every event check acts.
inline std::function<double()> racingClock() {
    auto t = std::make_shared<double>(0.0);
    return [t] { return *t += 1.0; };
}

// From now on the texts of the program's message boxes go into texts, emptied first, instead of
// boxes on the screen; platform::SetMessageHook({}) ends it.
inline void collectMessages(QStringList& texts) {
    texts.clear();
    platform::SetMessageHook(
        [&texts](const QString& text, const QString&, QMessageBox::Icon) { texts << text; });
}

inline std::unique_ptr<KurboProgram> startedProgram(KurboProgram::Options options = {}) {
    auto program = std::make_unique<KurboProgram>(std::move(options));
    program->startUp();
    return program;
}

// A started program whose event checks all act when racing is true.
inline std::unique_ptr<KurboProgram> startedProgram(bool racing) {
    KurboProgram::Options options;
    if (racing)
        options.clock = racingClock();
    return startedProgram(std::move(options));
}

// Runs idle passes until no render is requested or running any more.
inline void settle(KurboProgram& p) {
    for (int i = 0; i < 100000 && (p.control().CalcStartRequest() || p.renderer().busy() || i < 2);
         ++i) {
        p.idlePass();
        // The window manager's answers to a fit take their time, which the passes give it, and
        // so does a deep render's reference orbit.
        if (p.renderer().waitingForWindow())
            QTest::qWait(5);
        else if (p.renderer().preparingDeep())
            QTest::qWait(1);
    }
}

// Starts a render as the idle step does and steps it on, with the pending events delivered
// at every check that acts, until it has ended; the next render is not started.
inline void renderToEnd(KurboProgram& p) {
    p.CalcGrafik();
    while (p.renderer().busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        p.renderer().resume();
    }
}

// The render flags at rest, as after a completed render with nothing requested; ends a
// render that a test only pretended was running.
inline void clearFlags(KurboProgram& p) {
    RenderControl& c = p.control();
    c.renderFinished();
    c.takeStartRequest();
    c.takeFillWindow();
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The colour of a pixel of the stored picture, packed as the program packs colours.
inline std::uint32_t pixelAt(const platform::Grafik& g, int x, int y) {
    return platform::FromQRgb(g.image().pixel(x, y));
}

} // namespace testing
} // namespace kurbo
