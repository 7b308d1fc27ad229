#include "RowScheme.h"

#include "Iteration.h"

namespace kurbo::render {

RenderGeometry MakeGeometry(const RenderJob& job) {
    RenderGeometry g;
    g.step = (job.region.RealMax - job.region.RealMin) / job.w;
    g.imagMin = job.region.ImagMax - job.h * g.step;
    g.step2 = g.step + g.step;
    g.step3 = 3 * g.step;
    return g;
}

namespace {

class Scalar final : public PixelKernel {
public:
    void compute(double imag, std::span<const double> reals, std::span<std::int32_t> out,
                 std::int32_t rechentiefe) override {
        for (std::size_t k = 0; k < reals.size(); ++k)
            out[k] = CalcPixel(reals[k], imag, rechentiefe);
    }
};

// Collects the cells of one row that need computing, so the kernel sees them as one batch.
class Batch {
public:
    explicit Batch(std::size_t capacity) {
        m_reals.reserve(capacity);
        m_cells.reserve(capacity);
        m_results.resize(capacity);
    }
    void add(double real, std::int32_t cell) {
        m_reals.push_back(real);
        m_cells.push_back(cell);
    }
    void run(PixelKernel& kernel, std::int32_t, double imag, std::int32_t rechentiefe,
             std::vector<std::int32_t>& row) {
        if (!m_reals.empty())
            kernel.compute(imag, m_reals, out(), rechentiefe);
        store(row);
    }
    void run(CellKernel& kernel, std::int32_t y, double, std::int32_t rechentiefe,
             std::vector<std::int32_t>& row) {
        static const std::atomic<bool> never{false};
        if (!m_cells.empty())
            kernel.compute(y, m_cells, out(), rechentiefe, never);
        store(row);
    }

private:
    std::span<std::int32_t> out() { return {m_results.data(), m_cells.size()}; }
    void store(std::vector<std::int32_t>& row) {
        for (std::size_t k = 0; k < m_cells.size(); ++k)
            row[m_cells[k]] = m_results[k];
        m_reals.clear();
        m_cells.clear();
    }

    std::vector<double> m_reals;
    std::vector<std::int32_t> m_cells;
    std::vector<std::int32_t> m_results;
};

bool Stops(RowSink& sink) {
    return sink.checkEvents() == CheckAnswer::Stop;
}

// The scheme itself, for either kind of kernel: both see the same cells in the same order.
template <class Kernel>
bool Scheme(const RenderJob& job, RowBuffers& b, RowSink& sink, Kernel& kernel) {
    const std::int32_t w = job.w;
    const std::int32_t h = job.h;
    if (w <= 0)
        return true;
    const RenderGeometry g = MakeGeometry(job);
    const double realMin = job.region.RealMin;
    const std::int32_t n = job.rechentiefe;

    b.ZeileAlt.assign(w + 1, 0);
    b.ZeileMitte.assign(w + 1, 0);
    b.ZeileNeu.assign(w + 1, 0);
    Batch batch(w + 1);

    // Row 0.
    double punktImag = job.region.ImagMax;
    double punktReal = realMin;
    for (std::int32_t j = 0; j <= w; ++j) {
        batch.add(punktReal, j);
        punktReal = punktReal + g.step;
    }
    batch.run(kernel, 0, punktImag, n, b.ZeileAlt);
    sink.drawRow(0, b.ZeileAlt);
    if (Stops(sink))
        return false;
    punktImag = punktImag - g.step2;

    for (std::int32_t i = 2; i <= h; i += 2) {
        // Even columns of row i.
        punktReal = realMin;
        for (std::int32_t j = 0; j <= w; j += 2) {
            batch.add(punktReal, j);
            punktReal = punktReal + g.step2;
        }
        batch.run(kernel, i, punktImag, n, b.ZeileNeu);
        if (Stops(sink))
            return false;

        // Odd columns of row i, copied where the left and right neighbours agree.
        punktReal = realMin + g.step;
        for (std::int32_t j = 1; j <= w - 1; j += 2) {
            if (b.ZeileNeu[j - 1] == b.ZeileNeu[j + 1])
                b.ZeileNeu[j] = b.ZeileNeu[j - 1];
            else
                batch.add(punktReal, j);
            punktReal = punktReal + g.step2;
        }
        batch.run(kernel, i, punktImag, n, b.ZeileNeu);
        sink.drawRow(i, b.ZeileNeu);
        if (Stops(sink))
            return false;

        // Row i - 1, copied where the rows above and below agree.
        punktImag = punktImag + g.step;
        punktReal = realMin;
        for (std::int32_t j = 0; j <= w; ++j) {
            if (b.ZeileAlt[j] == b.ZeileNeu[j])
                b.ZeileMitte[j] = b.ZeileAlt[j];
            else
                batch.add(punktReal, j);
            punktReal = punktReal + g.step;
        }
        batch.run(kernel, i - 1, punktImag, n, b.ZeileMitte);
        sink.drawRow(i - 1, b.ZeileMitte);
        if (Stops(sink))
            return false;

        punktImag = punktImag - g.step3;
        b.ZeileAlt = b.ZeileNeu;
    }
    return true;
}

} // namespace

PixelKernel& ScalarKernel() {
    static Scalar scalar;
    return scalar;
}

bool RunRowScheme(const RenderJob& job, RowBuffers& b, RowSink& sink, PixelKernel& kernel) {
    return Scheme(job, b, sink, kernel);
}

bool RunRowScheme(const RenderJob& job, RowBuffers& b, RowSink& sink, CellKernel& cells) {
    return Scheme(job, b, sink, cells);
}

} // namespace kurbo::render
