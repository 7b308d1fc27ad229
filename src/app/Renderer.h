#pragma once
#include "render/RenderEngine.h"
#include "render/RowScheme.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kurbo {

namespace platform {
class DeviceCaps;
}
struct KurboMainModul;
class KurboHauptForm;
class RenderControl;

// The picture renderer: prepares the picture, lets the render engine compute the rows and
// draws them through the colour table. It never waits for events itself: at an event check
// that acts it pauses and asks to be stepped again once the pending events have been
// delivered, so commands run from the program's one event loop, between two steps of a
// render, never inside one. Keeps the working state of a render (the colour table, the row
// buffers, the check's clock and the row counter); the rules of when a render runs are
// RenderControl's, the region and parameters the program state's.
//
// With deep zoom, the reference orbit and its tables are computed on a thread of their own
// before the first row, while the event loop goes on; the render counts as running meanwhile,
// and a stop or restart requested then ends it as a check would and cancels the computation.
class Renderer {
public:
    struct Context {
        KurboMainModul& state;
        RenderControl& control;
        KurboHauptForm& window;
        platform::DeviceCaps& screenCaps;
        // Seconds on a monotonic clock, for the event check.
        std::function<double()> clock;
        // True while a paused render is to wait on at its check (a rubber band is open).
        std::function<bool()> holdAtCheck;
        // Asks for resume() to be called once the pending events have been delivered, and
        // at least the given number of milliseconds from now.
        std::function<void(int milliseconds)> stepLater;
        // Worker threads of the render engine; 0 uses every hardware thread.
        unsigned threads = 0;
    };

    explicit Renderer(Context context);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts a render of the current region: prepares and sizes the picture and draws rows up
    // to the first event check that acts, where it pauses (or to the end, when none acts).
    void CalcGrafik();
    // A render has started and not yet ended: it is paused at an event check, or waits for
    // the window system to confirm the window's size.
    bool busy() const { return m_phase != Phase::Idle; }
    // A render that waits for the window manager's answers to the fitting of the window.
    bool waitingForWindow() const { return m_phase == Phase::WaitingForWindow; }
    // A deep render whose reference orbit and tables are still being computed.
    bool preparingDeep() const { return m_phase == Phase::PreparingDeep; }
    // A deep render whose reference orbit and tables are done: its rows start at the next step,
    // unless the events delivered before it stop the render. For tests that wait for the
    // preparation, so that what a step does depends on the events alone, not on the clock.
    bool deepPrepared() const;
    // The second half of the check at which the render paused, once the pending events have
    // been delivered: it waits on while a rubber band is open, ends the render when a stop was
    // requested, and otherwise draws on to the next check that acts. A deep render still
    // preparing starts its rows once the preparation is done. Does nothing while no render is
    // busy.
    void resume();
    // Ends a busy render at once, without its normal end.
    void abandon();

    // The event check, asked for after every drawn row and after the even columns of every
    // even row: about once a second it pauses the render, so that the pending events are
    // delivered.
    render::CheckAnswer CheckEvents();

    // Renders that reached their rows since start (completed, or stopped at a check); for tests
    // and the bench's start-up timing.
    int rendersRun() const { return m_rendersRun; }
    // The colour table of the last render.
    const std::vector<std::uint32_t>& FarbTabelle() const { return m_farbTabelle; }

private:
    enum class Phase { Idle, WaitingForWindow, PreparingDeep, AtCheck };
    class Sink;
    // The deep renderer's picture of the current region, while deep zoom draws it.
    struct DeepRender;
    // The reference orbit and the picture of one deep render, computed on a worker thread.
    class DeepPreparation;
    // Starts the preparation of the deep picture of the arbitrary-precision region at the size
    // of job; the rows of job start once it is done.
    void prepareDeep(const render::RenderJob& job);
    // The preparation is done: takes its picture and starts the rows.
    void startDeepRows();
    // Cancels the preparation under way; nothing it computed is used.
    void dropPreparation();
    void startEngine(const render::RenderJob& job, render::CellKernel* cells);
    // The region FitWindow takes the picture's shape from.
    Ausschnitt fitRegion() const;
    // The start of a render from the sizing on: reads the picture's size and starts the rows.
    void startRows();
    // Draws rows until the next check that acts or the end.
    void advance();
    // The normal end, after the last row.
    void finish();
    void DrawZeile(std::int32_t y, const std::int32_t* row);
    render::RenderEngine& engine();

    Context m_ctx;
    std::unique_ptr<render::RenderEngine> m_engine;
    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<DeepRender> m_deep;
    // Receives the preparation's word that it is done, on the user-interface thread; made
    // before the preparations, so that it outlives their threads.
    QObject m_wake;
    std::unique_ptr<DeepPreparation> m_preparation;
    // A cancelled preparation whose thread may still run; the next one waits for it on its
    // own thread, so that the user-interface thread never does.
    std::unique_ptr<DeepPreparation> m_cancelled;
    // The job whose rows start once the preparation is done.
    render::RenderJob m_deepJob;
    Phase m_phase = Phase::Idle;
    int m_rendersRun = 0;
    // Seconds on the monotonic clock after which the next check acts.
    double m_nextCheck = 0.0;
    // Rows drawn by the direct path since the picture was last refreshed; not reset at the
    // start of a render.
    std::int32_t m_zeilenZaehler = 0;
    render::RowBuffers m_zeilen; // ZeileAlt, ZeileMitte, ZeileNeu
    std::vector<std::uint32_t> m_farbTabelle;
    std::vector<unsigned int> m_farbTabelleRgb; // the table as the picture's pixel words
    std::int32_t m_pictureWidth = 0;
    int m_dirtyFirst = -1; // rows drawn since the last refresh of the picture
    int m_dirtyLast = -1;
};

} // namespace kurbo
