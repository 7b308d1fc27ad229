#pragma once
#include "base/Ausschnitt.h"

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

// Receives the rows in drawing order (0, 2, 1, 4, 3, ...) and is asked for an event check at
// each point where the renderer yields. Row h may arrive when h is even: it lies below the
// picture and serves only as a neighbour.
class RowSink {
public:
    virtual ~RowSink() = default;
    // cells has w + 1 entries; the last one lies right of the picture.
    virtual void drawRow(std::int32_t y, std::span<const std::int32_t> cells) = 0;
    // Returns false when the render is to end here.
    virtual bool checkEvents() = 0;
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

// The row scheme on the calling thread: the even rows at their even columns, the other cells
// copied where their two neighbours agree and computed where they differ. Points are reached
// by adding step, 2 * step and 3 * step, never by multiplying out a pixel number. Returns true
// when the picture is complete and false when a check ended it. A job with no columns
// computes nothing and returns true.
bool RunRowScheme(const RenderJob& job, RowBuffers& buffers, RowSink& sink,
                  PixelKernel& kernel = ScalarKernel());

} // namespace kurbo::render
