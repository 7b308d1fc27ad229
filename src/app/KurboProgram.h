#pragma once
#include "KurboMainModul.h"
#include "RenderControl.h"

#include <functional>
#include <memory>

namespace kurbo {

namespace platform {
class DeviceCaps;
}
namespace dialogs {
class KurboParameterForm;
class KurboInfo;
} // namespace dialogs
namespace io {
struct ParameterSet;
}
class AnsichtCommands;
class FileCommands;
class KurboHauptForm;
class OutputCommands;
class Renderer;

// The running program: the shared state and the owner of its render rules, its windows and
// command units, and the idle loop that starts every render. It wires the windows' events and
// menu items to the commands. A QApplication must exist before it is created.
class KurboProgram {
public:
    struct Options {
        // Answers the display queries; the real screen when empty.
        std::unique_ptr<platform::DeviceCaps> screenCaps;
        // Seconds on a monotonic clock, for the renderer's event check; steady_clock if empty.
        std::function<double()> clock;
        // Worker threads of the render engine; 0 uses every hardware thread.
        unsigned renderThreads = 0;
    };

    KurboProgram();
    explicit KurboProgram(Options options);
    ~KurboProgram();
    KurboProgram(const KurboProgram&) = delete;
    KurboProgram& operator=(const KurboProgram&) = delete;

    // Start-up and the idle loop; returns when the program has ended.
    void Main();
    // Start-up alone: the window loaded, the display classified, the defaults set, the window
    // shown and the first render requested.
    void startUp();
    // The idle loop: delivers events and runs a render whenever one is requested, until the
    // program ends. Waits for events while nothing is requested, so an idle program sleeps.
    void runIdleLoop();
    // One pass of the idle loop that never blocks: pending events, then a requested render.
    void idlePass();

    // Draws the current region into the picture, row by row; returns when the picture is
    // complete or an event check stopped it.
    void CalcGrafik();

    // Ends the program at once, also from a handler nested in a render.
    void endProgram();
    bool ended() const { return m_ended; }

    KurboMainModul state;
    RenderControl& control() { return m_control; }
    const RenderControl& control() const { return m_control; }

    KurboHauptForm& window() { return *m_window; }
    dialogs::KurboParameterForm& paraForm() { return *m_paraForm; }
    dialogs::KurboInfo& info();
    platform::DeviceCaps& screenCaps() { return *m_screenCaps; }
    Renderer& renderer() { return *m_renderer; }
    FileCommands& files() { return *m_files; }
    // Renders completed or stopped since start; for tests and the bench's start-up timing.
    int rendersRun() const;

private:
    enum class IdleWait { Never, UntilEvent };
    // One pass of the idle loop: pending events (waiting for one if allowed and nothing is
    // requested), then a requested render.
    void idleStep(IdleWait wait);
    void connectWindow();
    void connectMenus();
    void connectParaForm();
    // The window's Resize event and "&neu Starten".
    void Resize();
    void MenuCalcStopClick();
    void MenuParaZeigenClick();
    // A region the rubber band selected: it refills the open parameter dialog, or becomes the
    // current region.
    void applySelection(const Ausschnitt& region);
    // What the parameter dialog's OK accepted.
    void applyParameters(const io::ParameterSet& values);

    RenderControl m_control;
    std::unique_ptr<platform::DeviceCaps> m_screenCaps;
    std::function<double()> m_clock;
    std::unique_ptr<KurboHauptForm> m_window;
    std::unique_ptr<dialogs::KurboParameterForm> m_paraForm;
    std::unique_ptr<dialogs::KurboInfo> m_info;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<AnsichtCommands> m_ansicht;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<OutputCommands> m_output;
    unsigned m_renderThreads = 0;
    bool m_ended = false;
};

} // namespace kurbo
