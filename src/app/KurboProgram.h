#pragma once
#include "KurboMainModul.h"

#include <functional>
#include <memory>

namespace kurbo {

namespace platform {
class DeviceCaps;
}
namespace render {
class RenderEngine;
}
namespace dialogs {
class KurboParameterForm;
class KurboInfo;
} // namespace dialogs
class KurboHauptForm;

// The running program: the shared state, its windows, the idle loop that starts every render
// and the renderer's driver. A QApplication must exist before it is created.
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
    // The renderer's event check: about once a second it delivers pending events (and waits
    // while a rubber band is open); returns false when the render is to end.
    bool CheckEvents();

    // Ends the program at once, also from a handler nested in a render.
    void endProgram();
    bool ended() const { return m_ended; }

    KurboMainModul state;

    KurboHauptForm& window() { return *m_window; }
    dialogs::KurboParameterForm& paraForm() { return *m_paraForm; }
    dialogs::KurboInfo& info();
    platform::DeviceCaps& screenCaps() { return *m_screenCaps; }
    // Renders completed or stopped since start; for tests and the bench's start-up timing.
    int rendersRun() const { return m_rendersRun; }

private:
    enum class IdleWait { Never, UntilEvent };
    // One pass of the idle loop: pending events (waiting for one if allowed and nothing is
    // requested), then a requested render.
    void idleStep(IdleWait wait);
    void DrawZeile(std::int32_t y, const std::int32_t* row);
    double clock() const;
    render::RenderEngine& engine();

    std::unique_ptr<platform::DeviceCaps> m_screenCaps;
    std::function<double()> m_clock;
    std::unique_ptr<KurboHauptForm> m_window;
    std::unique_ptr<dialogs::KurboParameterForm> m_paraForm;
    std::unique_ptr<dialogs::KurboInfo> m_info;
    std::unique_ptr<render::RenderEngine> m_engine;
    unsigned m_renderThreads = 0;
    bool m_ended = false;
    int m_rendersRun = 0;
    std::vector<unsigned int> m_farbTabelleRgb; // FarbTabelle as the picture's pixel words
    std::int32_t m_pictureWidth = 0;
    std::int32_t m_pictureHeight = 0;
    int m_dirtyFirst = -1; // rows drawn since the last refresh of the picture
    int m_dirtyLast = -1;
    friend class CalcGrafikSink;
};

} // namespace kurbo
