#include "KurboProgram.h"

#include "KurboHauptForm.h"
#include "base/Rounding.h"
#include "colour/ColorDepth.h"
#include "dialogs/KurboInfo.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"
#include "render/RenderEngine.h"
#include "view/Verlauf.h"

#include <QApplication>

#include <chrono>

namespace kurbo {

KurboProgram::KurboProgram() : KurboProgram(Options{}) {}

KurboProgram::KurboProgram(Options options)
    : m_screenCaps(std::move(options.screenCaps)), m_clock(std::move(options.clock)),
      m_renderThreads(options.renderThreads) {
    if (!m_clock) {
        const auto start = std::chrono::steady_clock::now();
        m_clock = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
}

KurboProgram::~KurboProgram() = default;

double KurboProgram::clock() const {
    return m_clock();
}

dialogs::KurboInfo& KurboProgram::info() {
    if (!m_info)
        m_info = std::make_unique<dialogs::KurboInfo>(m_window.get());
    return *m_info;
}

void KurboProgram::Main() {
    startUp();
    runIdleLoop();
}

void KurboProgram::startUp() {
    // 1. Load the main window, hidden; its Load event sets the first flags.
    m_window = std::make_unique<KurboHauptForm>(*this);
    m_window->Load();
    if (!m_screenCaps)
        m_screenCaps = platform::MakeScreenCaps(m_window.get());

    // 2. Classify the display and set the colour-mode options; this loads the dialog.
    state.ColorDepth = colour::GetColorDepth(m_screenCaps->GetDeviceCaps(platform::Cap::NUMCOLORS));
    m_paraForm = std::make_unique<dialogs::KurboParameterForm>(state, m_window.get());
    m_paraForm->setupColourOptions(state.ColorDepth);

    // 3.-5. The default region, recorded as the original one, and the default parameters.
    state.setAusschnitt({-2.0, 1.2, -1.25, 1.25});
    view::SetOriginal(state.Verlauf, state.VerlaufTop, state.OriginalAusschnitt,
                      state.ausschnitt());
    state.Rechentiefe = 100;
    state.FarbOffset = 3;
    state.FarbGlaettung = 10;

    // 6. Show the window; its first display raises the Resize event.
    m_window->show();
    // Without a window manager a window never becomes active by itself, and no shortcut
    // would reach it.
    m_window->activateWindow();
    m_window->raise();

    // 7. The first render is requested.
    state.CalcStartRequest = true;
}

void KurboProgram::runIdleLoop() {
    while (!m_ended)
        idleStep(IdleWait::UntilEvent);
}

void KurboProgram::idlePass() {
    idleStep(IdleWait::Never);
}

void KurboProgram::idleStep(IdleWait wait) {
    // Look at the request before blocking: one set by a handler nested in the last render
    // must not wait for some unrelated event.
    const bool mayBlock = wait == IdleWait::UntilEvent && !state.CalcStartRequest;
    QCoreApplication::processEvents(mayBlock ? QEventLoop::WaitForMoreEvents
                                             : QEventLoop::AllEvents);
    if (!m_ended && state.CalcStartRequest) {
        state.CalcStartRequest = false;
        CalcGrafik();
    }
}

void KurboProgram::endProgram() {
    if (m_ended)
        return;
    m_ended = true;
    // A render in progress stops at its next event check, which sees the end at once.
    state.CalcStopRequest = state.CalcRunning;
    if (m_paraForm)
        m_paraForm->hide();
    if (m_info)
        m_info->hide();
    if (m_window)
        m_window->hide();
}

bool KurboProgram::CheckEvents() {
    const double now = clock();
    if (now <= state.NextCheck)
        return state.CalcRunning;
    // The next check acts in the next whole second: events are delivered about once a second.
    state.NextCheck = RoundHalfEven(clock() + 0.5);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // While a rubber band is open the render waits here, sleeping until the next event.
    while (state.RubberActive && !m_ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (state.CalcStopRequest || m_ended) {
        state.CalcRunning = false;
        state.CalcStopRequest = false;
    }
    return state.CalcRunning;
}

} // namespace kurbo
