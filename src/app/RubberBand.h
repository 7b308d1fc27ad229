#pragma once
#include "base/Ausschnitt.h"
#include "view/RubberGeometry.h"

#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>

namespace kurbo {

namespace platform {
class Grafik;
}

// The rubber band: two clicks (button releases) on the picture mark a box in the proportions
// of the window's client area, which becomes a region of the plane. The band is drawn with an
// XOR pen on the screen only, so drawing it again removes it and the picture need not be
// redrawn. Owns everything about a band in progress, the flag the renderer waits on included,
// and ends a band in one way only.
//
// It does not decide what a selected region is for: released() hands it back, and whether it
// becomes the current region or only refills the parameter dialog is the caller's business.
class RubberBand {
public:
    // Tells the user that the selected box is too small to compute; returns once they have
    // read it. The box stays drawn meanwhile.
    using Notice = std::function<void()>;
    // Called whenever a band ends, however it ends.
    using Closed = std::function<void()>;

    // Turns the second click into a box and a region in place of view::SelectRegion, with the
    // same arguments but the region (the deep zoom computes it in arbitrary precision).
    using Selector = std::function<view::RubberSelection(double startX, double startY, double x,
                                                         double y, double clientWidth,
                                                         double clientHeight, double pictureWidth)>;

    RubberBand(platform::Grafik& grafik, Notice tooSmall);
    void setClosedHandler(Closed closed) { m_closed = std::move(closed); }
    // An empty selector (the default) selects with view::SelectRegion on the region given.
    void setSelector(Selector selector) { m_selector = std::move(selector); }

    // The first click has been made and the band follows the mouse. A render waits while it
    // is true (RubberActive).
    bool active() const { return m_active; }
    // The band is open (RubberOn). Differs from active() only inside the second click.
    bool on() const { return m_on; }
    std::uint32_t color() const { return m_color; }
    double RubberStartX() const { return m_startX; }
    double RubberStartY() const { return m_startY; }
    double RubberStopX() const { return m_stopX; }
    double RubberStopY() const { return m_stopY; }
    double RubberEndX() const { return m_endX; }
    double RubberEndY() const { return m_endY; }

    // A mouse button released over the picture at (x, y), with the client area and the region
    // of the last render. The right button cancels; any other opens the band or, when it is
    // open, selects. Returns the selected region, with the band already ended; nothing when
    // no region was selected.
    std::optional<Ausschnitt> released(Qt::MouseButton button, float x, float y, double clientWidth,
                                       double clientHeight, const Ausschnitt& current);
    // The pointer moved to (x, y); the band follows it while it is active.
    void moved(float x, float y, double clientWidth, double clientHeight);
    // Ends a band in progress without selecting anything (DelRubberbox); sets the default
    // pointer in any case.
    void cancel();

private:
    void open(float x, float y);
    std::optional<Ausschnitt> select(float x, float y, double clientWidth, double clientHeight,
                                     const Ausschnitt& current);
    // Takes the band off the screen as last drawn.
    void drawBand();
    // The one ending: the picture back to copy pen, width 1, persistent drawing and the
    // default pointer, and the band closed.
    void end();

    platform::Grafik& m_grafik;
    Notice m_tooSmall;
    Closed m_closed;
    Selector m_selector;
    double m_startX = 0.0;
    double m_startY = 0.0;
    double m_stopX = 0.0;
    double m_stopY = 0.0;
    double m_endX = 0.0;
    double m_endY = 0.0;
    std::uint32_t m_color = 0xffffff; // white
    bool m_on = false;
    bool m_active = false;
};

} // namespace kurbo
