#include "KurboProgram.h"

#include "AnsichtCommands.h"
#include "FileCommands.h"
#include "KurboHauptForm.h"
#include "MinibrotSearchJob.h"
#include "OutputCommands.h"
#include "Renderer.h"
#include "colour/ColorDepth.h"
#include "dialogs/KurboInfo.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "view/Verlauf.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>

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

dialogs::KurboInfo& KurboProgram::info() {
    if (!m_info)
        m_info = std::make_unique<dialogs::KurboInfo>(m_window.get());
    return *m_info;
}

int KurboProgram::rendersRun() const {
    return m_renderer ? m_renderer->rendersRun() : 0;
}

bool KurboProgram::minibrotSearchRunning() const {
    return m_minibrot && m_minibrot->running();
}

void KurboProgram::Main() {
    startUp();
    runIdleLoop();
}

void KurboProgram::startUp() {
    // 1. Load the main window, hidden; the band starts closed and white.
    m_window = std::make_unique<KurboHauptForm>();
    m_window->setClock(m_clock);
    if (!m_screenCaps)
        m_screenCaps = platform::MakeScreenCaps(m_window.get());
    m_control.setStopCommandDisplay(
        [stop = m_window->menus().MenuCalcStop](bool enabled) { stop->setEnabled(enabled); });
    // A zero timer runs once every pending event has been delivered.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    QObject::connect(&m_stepTimer, &QTimer::timeout, &m_stepTimer, [this] { idleStep(); });
    m_control.setStartRequestedHandler([this] { stepLater(); });
    m_window->band().setClosedHandler([this] { stepLater(); });

    // 2. Classify the display and set the colour-mode options; this loads the dialog.
    state.ColorDepth = colour::GetColorDepth(m_screenCaps->GetDeviceCaps(platform::Cap::NUMCOLORS));
    const colour::OptionSetup options = colour::OptionsForColorDepth(state.ColorDepth);
    m_paraForm = std::make_unique<dialogs::KurboParameterForm>(m_window.get());
    m_paraForm->setupColourOptions(options);
    state.farbOption = options.selected;

    // 3.-5. The default region, recorded as the original one, and the default parameters.
    state.ausschnitt = {-2.0, 1.2, -1.25, 1.25};
    view::SetOriginal(state.Verlauf, state.VerlaufTop, state.OriginalAusschnitt, state.ausschnitt);
    state.Rechentiefe = 100;
    state.FarbOffset = 3;
    state.FarbGlaettung = 10;

    m_renderer = std::make_unique<Renderer>(
        Renderer::Context{state, m_control, *m_window, *m_screenCaps, m_clock,
                          [this] { return m_window->band().active(); },
                          [this](int milliseconds) { stepLater(milliseconds); }, m_renderThreads});
    m_ansicht = std::make_unique<AnsichtCommands>(state, m_control);
    m_files = std::make_unique<FileCommands>(state, m_control, *m_window);
    m_output = std::make_unique<OutputCommands>(*m_window);
    m_minibrot = std::make_unique<MinibrotSearchJob>();
    connectWindow();
    connectMenus();
    connectParaForm();

    // 6. Show the window; its first display raises the Resize event.
    m_window->show();
    // Without a window manager a window never becomes active by itself, and no shortcut
    // would reach it.
    m_window->activateWindow();
    m_window->raise();

    // 7. The first render is requested.
    m_control.requestRestart(FillMode::FitToRegion);
}

void KurboProgram::connectWindow() {
    KurboHauptForm& w = *m_window;
    QObject::connect(&w, &KurboHauptForm::resized, &w, [this] { Resize(); });
    QObject::connect(&w, &KurboHauptForm::closed, &w, [this] { endProgram(); });
    platform::Grafik& g = w.grafik();
    QObject::connect(&g, &platform::Grafik::mouseReleased, &w,
                     [this](Qt::MouseButton button, Qt::KeyboardModifiers, float x, float y) {
                         KurboHauptForm& window = *m_window;
                         const std::optional<Ausschnitt> region =
                             window.band().released(button, x, y, window.clientWidth(),
                                                    window.clientHeight(), state.ausschnitt);
                         if (region) {
                             stopMinibrotSearch();
                             applySelection(*region);
                         }
                     });
    QObject::connect(&g, &platform::Grafik::mouseMoved, &w,
                     [this](Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y) {
                         KurboHauptForm& window = *m_window;
                         window.band().moved(x, y, window.clientWidth(), window.clientHeight());
                     });
    // The mouse wheel is a navigation command like the menu's zooms: it cancels an open band,
    // and each notch is one zoom, recorded in the history, forward in and backward out.
    QObject::connect(&g, &platform::Grafik::wheelTurned, &w, [this](int notches, float x, float y) {
        for (int n = 0; n < std::abs(notches); ++n) {
            m_window->DelRubberbox();
            stopMinibrotSearch();
            m_ansicht->zoomAt(notches > 0 ? view::Navigation::ZoomIn : view::Navigation::ZoomOut, x,
                              y, m_window->grafik().pixelWidth());
        }
    });
}

void KurboProgram::connectMenus() {
    KurboHauptForm& w = *m_window;
    const MenuBar& m = w.menus();
    // Every command but the region hint cancels an open rubber band before anything else.
    const auto on = [this, &w](QAction* action, std::function<void()> command) {
        QObject::connect(action, &QAction::triggered, &w, [this, command = std::move(command)] {
            m_window->DelRubberbox();
            // A command stops a running minibrot search as it stops a render.
            stopMinibrotSearch();
            command();
        });
    };
    on(m.MenuFileLoad, [this] { m_files->MenuFileLoadClick(); });
    on(m.MenuFileSave, [this] { m_files->MenuFileSaveClick(); });
    on(m.MenuParaSave, [this] { m_files->MenuParaSaveClick(); });
    on(m.MenuCopyBild, [this] { m_output->MenuCopyBildClick(); });
    on(m.MenuPrint, [this] { m_output->MenuPrintClick(); });
    on(m.MenuProgrammEnde, [this] { endProgram(); });
    on(m.MenuAnsichtOriginal, [this] { m_ansicht->MenuAnsichtOriginalClick(); });
    on(m.MenuAnsichtLetzten, [this] { m_ansicht->MenuAnsichtLetztenClick(); });
    using view::Navigation;
    const std::pair<QAction*, Navigation> navigation[] = {
        {m.MenuAnsichtZoomIn, Navigation::ZoomIn},
        {m.MenuAnsichtZoomOut, Navigation::ZoomOut},
        {m.MenuAnsichtZoomOutStark, Navigation::ZoomOutStark},
        {m.MenuAnsichtOben, Navigation::Oben},
        {m.MenuAnsichtLinks, Navigation::Links},
        {m.MenuAnsichtRechts, Navigation::Rechts},
        {m.MenuAnsichtUnten, Navigation::Unten},
    };
    for (const auto& [action, command] : navigation)
        on(action, [this, command = command] { m_ansicht->navigate(command); });
    on(m.MenuCalcStart, [this] { Resize(); });
    on(m.MenuCalcStop, [this] { MenuCalcStopClick(); });
    on(m.MenuParaZeigen, [this] { MenuParaZeigenClick(); });
    on(m.MenuParaTiefenzoom, [this] { switchTiefenzoom(); });
    on(m.MenuParaMinibrot, [this] { MenuParaMinibrotClick(); });
    // Modeless and one instance: choosing the command again brings the same dialog forward.
    on(m.MenuAbout, [this] { info().showInfo(); });
    // Only a hint that a region can be marked at any time: it neither ends a band nor
    // requests a picture.
    QObject::connect(m.MenuAnsichtAusschnitt, &QAction::triggered, &w,
                     [this] { m_window->grafik().setPointer(platform::Pointer::Crosshair); });
}

void KurboProgram::connectParaForm() {
    dialogs::KurboParameterForm& form = *m_paraForm;
    QObject::connect(&form, &dialogs::KurboParameterForm::accepted, &form,
                     [this](const io::ParameterSet& values) { applyParameters(values); });
    QObject::connect(&form, &dialogs::KurboParameterForm::farbOptionPicked, &form,
                     [this](colour::FarbOption option) { state.farbOption = option; });
}

void KurboProgram::Resize() {
    // Clearing the picture also takes an open band off the screen; the band must end with it,
    // or its next move would draw the old box back as a ghost.
    m_window->DelRubberbox();
    if (m_control.resized())
        m_window->clearPicture();
}

void KurboProgram::MenuCalcStopClick() {
    // A running minibrot search was stopped before, as every menu command stops it.
    if (m_control.stop())
        m_window->clearPicture();
}

void KurboProgram::MenuParaZeigenClick() {
    state.ParaNeu = {state.ausschnitt, state.Rechentiefe};
    if (state.tief)
        state.tief->ParaNeu = state.tief->ausschnitt;
    showParaNeu();
}

void KurboProgram::showParaNeu() {
    const io::ParameterSet shown{state.ParaNeu.region, state.ParaNeu.Rechentiefe, state.FarbOffset,
                                 state.FarbGlaettung};
    // What the boxes stand for, also with the switch off: switched on while the dialog is
    // open, OK takes an edge that was not edited as it was shown.
    m_shownParaNeu = state.tief
                         ? view::deep::DeepAusschnitt{state.ParaNeu.region, state.tief->ParaNeu}
                         : view::deep::DeepAusschnitt::fromDoubles(state.ParaNeu.region);
    if (state.tief) {
        // Deep zoom: the edges in as many decimals as the pixels of the picture need.
        const auto texts = tief::ParaNeuTexts(state, m_window->grafik().pixelWidth());
        if (texts)
            m_paraForm->ShowParameter(shown, texts->texts, texts->decimals);
        else
            m_paraForm->ShowParameter(shown);
        m_paraForm->showDeepLocation(
            tief::LocationTexts(state.tief->ParaNeu, m_window->grafik().pixelWidth()));
        return;
    }
    m_paraForm->ShowParameter(shown);
}

void KurboProgram::switchTiefenzoom() {
    const bool on = m_window->menus().MenuParaTiefenzoom->isChecked();
    tief::Switch(state, on);
    m_window->menus().MenuParaMinibrot->setEnabled(on);
    m_paraForm->setCompareInArbitraryPrecision(on);
    // An open dialog's location section shows the region its boxes were filled with.
    if (on && m_paraForm->isVisible())
        m_paraForm->showDeepLocation(
            tief::LocationTexts(m_shownParaNeu.ap, m_window->grafik().pixelWidth()));
    m_paraForm->setLocationCheck([this](const std::array<std::string, 3>& texts) {
        return tief::LocationRegion(texts, m_paraForm->shownLocationTexts(), m_shownParaNeu.ap)
            .has_value();
    });
    if (!on) {
        m_window->band().setSelector({});
        return;
    }
    // The band's second click computes the region in arbitrary precision beside the doubles.
    m_window->band().setSelector([this](double startX, double startY, double x, double y,
                                        double clientWidth, double clientHeight,
                                        double pictureWidth) {
        view::deep::DeepSelection selection = view::deep::SelectRegionDeep(
            startX, startY, x, y, clientWidth, clientHeight, pictureWidth, tief::Current(state));
        m_tiefSelection = std::move(selection.region);
        return selection.box;
    });
}

void KurboProgram::MenuParaMinibrotClick() {
    if (!state.tief)
        return;
    const platform::Grafik& grafik = m_window->grafik();
    const std::int32_t w = std::max(grafik.pixelWidth(), 1);
    const std::int32_t h = std::max(grafik.pixelHeight(), 1);
    // The disc of the picture's width around its centre, the periods up to the depth: a
    // minibrot of a higher period would not show at this depth.
    const render::deep::DeepCentre view = render::deep::CentreOf(state.tief->ausschnitt, w, h);
    m_control.searchStarted();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_minibrot->start(view, state.Rechentiefe,
                      [this, w, h](std::optional<render::deep::DeepCentre> found) {
                          QApplication::restoreOverrideCursor();
                          m_control.searchEnded();
                          minibrotFound(found, w, h);
                      });
}

bool KurboProgram::stopMinibrotSearch() {
    if (!m_minibrot || !m_minibrot->cancel())
        return false;
    QApplication::restoreOverrideCursor();
    m_control.searchEnded();
    return true;
}

void KurboProgram::minibrotFound(const std::optional<render::deep::DeepCentre>& view,
                                 std::int32_t w, std::int32_t h) {
    if (!state.tief)
        return;
    // The answer acts as a command of its own: a band opened meanwhile ends first.
    m_window->DelRubberbox();
    if (!view) {
        platform::ShowMessage(m_window.get(),
                              QStringLiteral("Kein Minibrot im Ausschnitt gefunden"));
        return;
    }
    // A navigation command: the region of the minibrot in the picture's shape, recorded in the
    // history, and a picture that fits the window to it.
    const deep::ApAusschnitt region = render::deep::RegionOf(*view, w, h);
    if (!view::deep::Acceptable(region)) {
        platform::ShowMessage(m_window.get(), QStringLiteral("Ausschnitt zur Berechnung zu klein"));
        return;
    }
    tief::SetCurrent(state, {deep::NearestDoubles(region), region});
    tief::Push(state);
    m_control.requestRestart(FillMode::FitToRegion);
}

void KurboProgram::applySelection(const Ausschnitt& region) {
    state.ParaNeu = {region, state.Rechentiefe};
    if (state.tief)
        state.tief->ParaNeu = m_tiefSelection.ap;
    if (m_paraForm->isVisible()) {
        // The user applies the region from the dialog; region and history stay as they are.
        showParaNeu();
        return;
    }
    m_control.requestRestart(FillMode::FitToRegion);
    if (state.tief) {
        tief::SetCurrent(state, m_tiefSelection);
        tief::Push(state);
        return;
    }
    state.ausschnitt = region;
    tief::PushDoubles(state);
}

void KurboProgram::applyParameters(const io::ParameterSet& values) {
    stopMinibrotSearch();
    if (state.tief) {
        const std::optional<view::deep::DeepAusschnitt> region =
            m_paraForm->acceptedLocationEdited()
                ? tief::LocationRegion(m_paraForm->acceptedLocationTexts(),
                                       m_paraForm->shownLocationTexts(), m_shownParaNeu.ap)
                : tief::AcceptedRegion({m_paraForm->acceptedEdgeTexts(),
                                        m_paraForm->shownEdgeTexts(), values.region,
                                        m_shownParaNeu});
        if (!region) {
            // Beyond the deepest extent the deep zoom computes: refused like equal edges.
            platform::ShowMessage(m_window.get(),
                                  QStringLiteral("Ausschnitt zur Berechnung zu klein"));
            return;
        }
        tief::SetCurrent(state, *region);
    }
    // A region applied from the dialog is not recorded in the history.
    state.ausschnitt = state.tief ? state.ausschnitt : values.region;
    state.Rechentiefe = values.Rechentiefe;
    state.FarbOffset = values.FarbOffset;
    state.FarbGlaettung = values.FarbGlaettung;
    m_control.requestRestart(FillMode::FitToRegion);
}

void KurboProgram::runIdleLoop() {
    if (!m_ended)
        QCoreApplication::exec();
}

void KurboProgram::idlePass() {
    // The events may include the due step itself; then it has run, and the one it asked for
    // waits for the next pass, after the events that come meanwhile.
    const int steps = m_steps;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (m_steps == steps && m_stepTimer.isActive()) {
        m_stepTimer.stop();
        idleStep();
    }
}

void KurboProgram::stepLater(int milliseconds) {
    // An earlier step already asked for stays as it is.
    if (m_ended || (m_stepTimer.isActive() && m_stepTimer.interval() <= milliseconds))
        return;
    m_stepTimer.start(milliseconds);
}

void KurboProgram::idleStep() {
    ++m_steps;
    if (m_ended)
        return;
    // A modal dialog (a message, a file or the printer dialog) runs its own loop for as long
    // as the handler that opened it waits for the answer; the render waits with the handler,
    // as it would at its check, and the step looks again a little later.
    if (QApplication::activeModalWidget() != nullptr) {
        m_stepTimer.start(50);
        return;
    }
    if (m_renderer->busy())
        m_renderer->resume();
    else if (m_control.takeStartRequest())
        CalcGrafik();
    // A render that has ended leaves a request it did not act on to the next step, after the
    // events that came meanwhile.
    if (!m_renderer->busy() && m_control.CalcStartRequest())
        stepLater();
}

void KurboProgram::CalcGrafik() {
    m_renderer->CalcGrafik();
}

void KurboProgram::endProgram() {
    if (m_ended)
        return;
    m_ended = true;
    m_stepTimer.stop();
    stopMinibrotSearch();
    // A render in progress is abandoned: no further row is drawn.
    if (m_renderer)
        m_renderer->abandon();
    m_control.end();
    if (m_paraForm)
        m_paraForm->hide();
    if (m_info)
        m_info->hide();
    if (m_window)
        m_window->hide();
    QCoreApplication::exit(0);
}

} // namespace kurbo
