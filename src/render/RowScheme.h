#pragma once
#include "base/Ausschnitt.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace kurbo::render {

// What one render computes: the region (its ImagMin is ignored and derived from the picture's
// size), the picture's size in pixels and the iteration limit.
struct RenderJob {
    Ausschnitt region;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t rechentiefe = 100;
};

// The pixel step and the constants the row scheme adds. Pixels are square, so the same step
// serves for both axes; ImagMin is ImagMax - h * step, which is not the same double as the
// algebraically equal ImagMax - h * (RealMax - RealMin) / w.
struct RenderGeometry {
    double step = 0.0;
    double step2 = 0.0; // formed as step + step
    double step3 = 0.0; // formed as 3 * step
    double imagMin = 0.0;
};
RenderGeometry MakeGeometry(const RenderJob& job);

// The three row buffers of w + 1 colour indexes. ZeileAlt holds the last even row drawn,
// ZeileNeu the even row being built and ZeileMitte the odd row between them.
struct RowBuffers {
    std::vector<std::int32_t> ZeileAlt;
    std::vector<std::int32_t> ZeileMitte;
    std::vector<std::int32_t> ZeileNeu;
};

// What an event check tells the renderer: go on, end the render here, or (for a render driven
// step by step, see RenderEngine::advance) return to the caller and go on from this very
// point at the next step. A renderer that is not stepped treats Pause as Continue.
enum class CheckAnswer { Continue, Pause, Stop };

// Receives the rows in drawing order (0, 2, 1, 4, 3, ...) and is asked for an event check at
// each point where the renderer yields. Row h may arrive when h is even: it lies below the
// picture and serves only as a neighbour.
class RowSink {
public:
    virtual ~RowSink() = default;
    // cells has w + 1 entries; the last one lies right of the picture.
    virtual void drawRow(std::int32_t y, std::span<const std::int32_t> cells) = 0;
    virtual CheckAnswer checkEvents() = 0;
};

// Computes colour indexes for a batch of points of one row (one imaginary part).
class PixelKernel {
public:
    virtual ~PixelKernel() = default;
    virtual void compute(double imag, std::span<const double> reals, std::span<std::int32_t> out,
                         std::int32_t rechentiefe) = 0;
};

// The plain one-point-after-another loop over CalcPixel.
PixelKernel& ScalarKernel();

// Computes colour indexes for cells named by their column and row instead of by the doubles
// of the row scheme's chains of additions: a computation that places its points in its own
// way (a deep zoom, say) runs through the same scheme, the same cells and the same drawing
// order. The render engine calls it from several threads at once, for different cells.
class CellKernel {
public:
    virtual ~CellKernel() = default;
    // out[k] gets the colour index of the cell (xs[k], y); xs is ascending, y runs from 0 to
    // h and every x from 0 to w (row h and column w lie just outside the picture). Returns
    // false, leaving out unspecified, when it gave up because cancel became true.
    virtual bool compute(std::int32_t y, std::span<const std::int32_t> xs,
                         std::span<std::int32_t> out, std::int32_t rechentiefe,
                         const std::atomic<bool>& cancel) = 0;
    // Whether the render engine may compute a piece of a row a second time, when a worker
    // holding it has been paused by the system for long, and keep whichever result comes
    // first. A kernel that counts its work says no, and then every cell is asked for once,
    // except the first even column of each piece of an even row after the first (pieces are
    // up to 4096 columns wide), which the piece before it asks for too.
    virtual bool mayRepeat() const { return false; }
};

// The row scheme on the calling thread: the even rows at their even columns, the other cells
// copied where their two neighbours agree and computed where they differ. Points are reached
// by adding step, 2 * step and 3 * step, never by multiplying out a pixel number. Returns true
// when the picture is complete and false when a check ended it. A job with no columns
// computes nothing and returns true.
bool RunRowScheme(const RenderJob& job, RowBuffers& buffers, RowSink& sink,
                  PixelKernel& kernel = ScalarKernel());
// The same scheme with the cells computed by a cell kernel.
bool RunRowScheme(const RenderJob& job, RowBuffers& buffers, RowSink& sink, CellKernel& cells);

} // namespace kurbo::render
