#pragma once
#include "render/RowScheme.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kurbo {

namespace platform {
class DeviceCaps;
}
namespace render {
class RenderEngine;
}
struct KurboMainModul;
class KurboHauptForm;
class RenderControl;

// The picture renderer: prepares the picture, lets the render engine compute the rows and
// draws them through the colour table, handing control to the user interface at the engine's
// event checks. Keeps the working state of a render (the colour table, the row buffers, the
// check's clock and the row counter); the rules of when a render runs are RenderControl's,
// the region and parameters the program state's.
class Renderer {
public:
    struct Context {
        KurboMainModul& state;
        RenderControl& control;
        KurboHauptForm& window;
        platform::DeviceCaps& screenCaps;
        // Seconds on a monotonic clock, for the event check.
        std::function<double()> clock;
        // Lets the window system deliver its pending events; with wait, sleeps until one came.
        std::function<void(bool wait)> deliverEvents;
        // True while the render is to wait at its event check (a rubber band is open).
        std::function<bool()> holdAtCheck;
        // Worker threads of the render engine; 0 uses every hardware thread.
        unsigned threads = 0;
    };

    explicit Renderer(Context context);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the current region into the picture, row by row; returns when the picture is
    // complete or an event check stopped it.
    void CalcGrafik();
    // The event check: about once a second it delivers pending events (and waits while a
    // rubber band is open); returns false when the render is to end.
    bool CheckEvents();

    // Renders completed or stopped since start; for tests and the bench's start-up timing.
    int rendersRun() const { return m_rendersRun; }
    // The colour table of the last render.
    const std::vector<std::uint32_t>& FarbTabelle() const { return m_farbTabelle; }
    const render::RowBuffers& Zeilen() const { return m_zeilen; }

private:
    class Sink;
    void DrawZeile(std::int32_t y, const std::int32_t* row);
    render::RenderEngine& engine();

    Context m_ctx;
    std::unique_ptr<render::RenderEngine> m_engine;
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
