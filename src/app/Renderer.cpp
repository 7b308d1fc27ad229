#include "Renderer.h"

#include "KurboHauptForm.h"
#include "KurboMainModul.h"
#include "RenderControl.h"
#include "base/Rounding.h"
#include "base/deep/ApReal.h"
#include "colour/Bitmap256.h"
#include "colour/FarbTabelle.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "render/RenderEngine.h"
#include "render/deep/DeepKernel.h"
#include "render/deep/DeepMemory.h"
#include "render/deep/DeepPicture.h"
#include "render/deep/ReferenceOrbit.h"
#include "render/deep/RegionView.h"
#include "view/deep/DeepAusschnitt.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace kurbo {

namespace {

// How often a deep render looks for a stop while its reference orbit is computed.
constexpr int kPreparationPollMilliseconds = 10;

} // namespace

// Connects the row scheme to the picture and the event check.
class Renderer::Sink final : public render::RowSink {
public:
    explicit Sink(Renderer& renderer) : m_renderer(renderer) {}
    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        m_renderer.DrawZeile(y, cells.data());
    }
    render::CheckAnswer checkEvents() override { return m_renderer.CheckEvents(); }

private:
    Renderer& m_renderer;
};

struct Renderer::DeepRender {
    // The orbit depends on the centre, the depth and the precision its width asks for: a
    // restart, a resize or a change of colours keeps it.
    std::string re;
    std::string im;
    std::int32_t depth = 0;
    std::int64_t precision = 0;
    std::shared_ptr<render::deep::DeepReference> reference;
    std::unique_ptr<render::deep::DeepPicture> picture;
    std::unique_ptr<render::deep::DeepCellKernel> cells;
};

// Computes the reference orbit of a deep view (unless it is given) and the picture with its
// tables on a thread of its own. A cancelled preparation stops within a few hundred orbit
// steps, or once the tables it is building are done; its results are never taken. The tables live
// in the reference's cache, which only one preparation may write at a time: a preparation first
// waits for the one it follows.
class Renderer::DeepPreparation {
public:
    // finished is called on the worker thread once the results can be taken, unless the
    // preparation was cancelled by then.
    DeepPreparation(render::deep::DeepView view,
                    std::shared_ptr<render::deep::DeepReference> reference,
                    std::unique_ptr<DeepPreparation> previous, std::function<void()> finished)
        : m_view(std::move(view)), m_reference(std::move(reference)),
          m_previous(std::move(previous)), m_finished(std::move(finished)),
          m_thread([this] { run(); }) {}
    ~DeepPreparation() {
        cancel();
        m_thread.join();
    }
    DeepPreparation(const DeepPreparation&) = delete;
    DeepPreparation& operator=(const DeepPreparation&) = delete;

    void cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool done() const { return m_done.load(std::memory_order_acquire); }
    const render::deep::DeepView& view() const { return m_view; }
    // Once done: the reference (the one given, or a new one) and the picture.
    std::shared_ptr<render::deep::DeepReference>& reference() { return m_reference; }
    std::unique_ptr<render::deep::DeepPicture>& picture() { return m_picture; }

private:
    void run() {
        m_previous.reset();
        if (!m_reference && !cancelled()) {
            auto orbit = render::deep::ComputeReferenceOrbit(
                m_view.re, m_view.im, m_view.depth, render::deep::OrbitPrecision(m_view.width),
                [this](double) { return !cancelled(); });
            if (orbit)
                m_reference = std::make_shared<render::deep::DeepReference>(std::move(*orbit));
        }
        if (m_reference && !cancelled())
            m_picture = std::make_unique<render::deep::DeepPicture>(
                *m_reference, m_view, render::deep::BlaUse::On,
                render::RenderEngine::DefaultThreads());
        // MPFR keeps caches for each thread; they would outlive this one.
        deep::ReleaseNumberCaches();
        m_done.store(true, std::memory_order_release);
        if (!cancelled())
            m_finished();
    }
    bool cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

    const render::deep::DeepView m_view;
    std::shared_ptr<render::deep::DeepReference> m_reference;
    std::unique_ptr<render::deep::DeepPicture> m_picture;
    std::unique_ptr<DeepPreparation> m_previous;
    std::function<void()> m_finished;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    // Last: the thread starts once everything it reads is in place.
    std::thread m_thread;
};

void Renderer::prepareDeep(const render::RenderJob& job) {
    KurboMainModul& s = m_ctx.state;
    // No worker may still read the picture that is replaced.
    engine().cancel();
    if (!m_deep)
        m_deep = std::make_unique<DeepRender>();
    DeepRender& d = *m_deep;
    d.cells.reset();
    d.picture.reset();
    const render::deep::DeepView view =
        render::deep::DeepViewOf(s.tief->ausschnitt, job.w, job.h, job.rechentiefe);
    std::shared_ptr<render::deep::DeepReference> reference;
    if (d.reference && d.re == view.re.text && d.im == view.im.text && d.depth == view.depth &&
        d.precision == render::deep::OrbitPrecision(view.width))
        reference = d.reference;
    // An orbit whose tables would not fit is not begun: the system would swap, or end the
    // program. The picture stays empty and a message says why.
    if (const auto refusal = render::deep::DeepMemoryRefusal(
            reference ? 0 : render::deep::DeepJobBytes(view, 1), view.depth)) {
        finish();
        const QString text = QString::fromStdString(*refusal);
        QMetaObject::invokeMethod(
            &m_wake,
            [this, text] {
                platform::ShowMessage(&m_ctx.window, text, platform::ProgramTitle,
                                      QMessageBox::Warning);
            },
            Qt::QueuedConnection);
        return;
    }
    m_deepJob = job;
    m_phase = Phase::PreparingDeep;
    Q_ASSERT(!m_preparation);
    m_preparation = std::make_unique<DeepPreparation>(
        view, std::move(reference), std::move(m_cancelled), [this] {
            // Posted to the user-interface thread; dropped with m_wake, which outlives every
            // preparation's thread.
            QMetaObject::invokeMethod(
                &m_wake, [this] { m_ctx.stepLater(0); }, Qt::QueuedConnection);
        });
    // Until it is done the step looks now and then for a stop, which asks for no step itself.
    m_ctx.stepLater(kPreparationPollMilliseconds);
}

bool Renderer::deepPrepared() const {
    return m_phase == Phase::PreparingDeep && m_preparation && m_preparation->done();
}

void Renderer::startDeepRows() {
    DeepRender& d = *m_deep;
    DeepPreparation& p = *m_preparation;
    if (p.reference() != d.reference) {
        d.reference = p.reference();
        d.re = p.view().re.text;
        d.im = p.view().im.text;
        d.depth = p.view().depth;
        d.precision = d.reference->orbit().precisionBits;
    }
    d.picture = std::move(p.picture());
    Q_ASSERT(d.picture);
    m_preparation.reset();
    d.cells = std::make_unique<render::deep::DeepCellKernel>(*d.picture);
    startEngine(m_deepJob, d.cells.get());
}

void Renderer::dropPreparation() {
    if (!m_preparation)
        return;
    m_preparation->cancel();
    Q_ASSERT(!m_cancelled);
    m_cancelled = std::move(m_preparation);
}

Ausschnitt Renderer::fitRegion() const {
    const KurboMainModul& s = m_ctx.state;
    // Deep regions whose doubles cannot be divided any more give their shape in arbitrary
    // precision; everywhere else the doubles, as without deep zoom.
    if (s.tief && !view::deep::DoublePathFits(s.tief->ausschnitt, m_ctx.window.clientWidth(),
                                              m_ctx.window.clientHeight()))
        return view::deep::AspectStandIn(s.tief->ausschnitt);
    return s.ausschnitt;
}

Renderer::Renderer(Context context)
    : m_ctx(std::move(context)), m_sink(std::make_unique<Sink>(*this)) {}

Renderer::~Renderer() {
    // The workers must be done with the deep picture before it goes, and the preparations'
    // threads with the reference.
    if (m_engine)
        m_engine->cancel();
    m_preparation.reset();
    m_cancelled.reset();
}

void Renderer::CalcGrafik() {
    KurboMainModul& s = m_ctx.state;
    RenderControl& control = m_ctx.control;
    KurboHauptForm& window = m_ctx.window;
    platform::Grafik& grafik = window.grafik();

    m_nextCheck = RoundHalfEven(m_ctx.clock());
    control.renderStarted();

    // The colour table follows the colour-mode option as it stands at the start.
    m_farbTabelle = colour::MakeFarbTabelle(s.Rechentiefe, colour::ModusFromOption(s.farbOption),
                                            s.FarbOffset, s.FarbGlaettung);
    m_farbTabelleRgb.resize(m_farbTabelle.size());
    std::transform(m_farbTabelle.begin(), m_farbTabelle.end(), m_farbTabelleRgb.begin(),
                   platform::ToQRgb);

    grafik.clear();
    if (m_ctx.screenCaps.GetDeviceCaps(platform::Cap::SIZEPALETTE) == 256) {
        const auto palette = colour::Bitmap256Palette();
        grafik.setPalettePicture(palette);
    }
    // The rows are shown as they are drawn, a few at a time; the ones not drawn yet must
    // show the background, not the previous picture, which a picture of the same size would
    // otherwise keep on the screen until its rows arrive. One repaint of the surface.
    grafik.refresh();

    if (control.takeFillWindow()) {
        if (window.isMinimized()) {
            // A minimized window has no client area; restoring it requests the next render.
            control.renderFinished();
            return;
        }
        const QSize fill = window.fillPictureSize();
        grafik.setPictureSize(fill.width(), fill.height());
    } else if (window.FitWindow(fitRegion()) == KurboHauptForm::Fit::AwaitWindowManager) {
        m_phase = Phase::WaitingForWindow;
        m_ctx.stepLater(0);
        return;
    }
    startRows();
}

void Renderer::startRows() {
    KurboMainModul& s = m_ctx.state;
    platform::Grafik& grafik = m_ctx.window.grafik();
    const std::int32_t w = std::int32_t(RoundHalfEven(grafik.scaleWidth()));
    const std::int32_t h = std::int32_t(RoundHalfEven(grafik.scaleHeight()));
    m_pictureWidth = w;
    m_dirtyFirst = m_dirtyLast = -1;
    if (w <= 0) {
        finish();
        return;
    }

    // Deep zoom: doubles that went their own way beyond their resolution are brought back to
    // the deep region before they draw it.
    if (s.tief)
        s.ausschnitt = tief::DrawnDoubles(s, w, h);
    const render::RenderJob job{s.ausschnitt, w, h, s.Rechentiefe};
    // Pixels are square: the bottom edge follows from the top edge and the picture's size.
    // Where the picture has no rows, or its height lies below the resolution of a double at
    // the top edge (a tiny real extent far from zero), that bottom edge would be the top edge
    // itself, and near the end of the range it would be infinite; the region then keeps the
    // bottom edge it had, so that it stays one with two different, finite edges.
    const double imagMin = render::MakeGeometry(job).imagMin;
    if (imagMin != s.ausschnitt.ImagMax && std::isfinite(s.ausschnitt.ImagMax - imagMin))
        s.ausschnitt.ImagMin = imagMin;
    if (s.tief) {
        // Deep zoom: the specified picture as long as doubles resolve the region at this
        // size, the deep renderer through the same engine and checks where they do not.
        tief::RenderStarted(s, w, h);
        // A region whose left edge lies right of its right edge is left to the doubles.
        const deep::ApAusschnitt& r = s.tief->ausschnitt;
        if (!view::deep::DoublePathFits(r, w, h) && r.RealMin < r.RealMax) {
            prepareDeep(job);
            return;
        }
    }
    startEngine(job, nullptr);
}

void Renderer::startEngine(const render::RenderJob& job, render::CellKernel* cells) {
    ++m_rendersRun;
    engine().start(job, m_zeilen, *m_sink, cells);
    advance();
}

void Renderer::advance() {
    switch (engine().advance()) {
    case render::RenderEngine::Step::Paused:
        m_phase = Phase::AtCheck;
        m_ctx.stepLater(0);
        return;
    case render::RenderEngine::Step::Finished:
        finish();
        return;
    case render::RenderEngine::Step::Stopped:
        m_phase = Phase::Idle;
        return;
    }
}

void Renderer::resume() {
    // While a rubber band is open the render waits; the band's end steps it on.
    if (m_phase == Phase::Idle || m_ctx.holdAtCheck())
        return;
    if (m_phase == Phase::WaitingForWindow) {
        // The window manager answers within a few frames; the window looks again soon.
        if (!m_ctx.window.continueFit()) {
            m_ctx.stepLater(10);
            return;
        }
        // Events were delivered while the window manager answered: the window's own Resize
        // events, and any command the user gave meanwhile. One that asked for a new picture
        // ends this render here, as a check that acts would, before a row is computed with a
        // depth or a region its colour table was not built for.
        if (!m_ctx.control.stopAtCheck()) {
            m_phase = Phase::Idle;
            return;
        }
        startRows();
        return;
    }
    if (m_phase == Phase::PreparingDeep) {
        // The events delivered meanwhile may have asked for a stop: it ends the render as a
        // check would, and the preparation is cancelled.
        if (!m_ctx.control.stopAtCheck()) {
            dropPreparation();
            m_phase = Phase::Idle;
            return;
        }
        if (!m_preparation->done()) {
            m_ctx.stepLater(kPreparationPollMilliseconds);
            return;
        }
        startDeepRows();
        return;
    }
    if (!m_ctx.control.stopAtCheck()) {
        // A stop was requested: the picture keeps the rows drawn so far, without a refresh.
        engine().cancel();
        m_phase = Phase::Idle;
        return;
    }
    advance();
}

void Renderer::abandon() {
    if (m_phase == Phase::AtCheck)
        engine().cancel();
    dropPreparation();
    m_phase = Phase::Idle;
}

void Renderer::finish() {
    KurboHauptForm& window = m_ctx.window;
    m_phase = Phase::Idle;
    window.grafik().refresh();
    if (window.isMinimized())
        window.showNormal();
    m_zeilen.ZeileAlt.assign(1, 0);
    m_zeilen.ZeileMitte.assign(1, 0);
    m_zeilen.ZeileNeu.assign(1, 0);
    m_ctx.control.renderFinished();
}

render::CheckAnswer Renderer::CheckEvents() {
    const double now = m_ctx.clock();
    if (now <= m_nextCheck)
        return render::CheckAnswer::Continue;
    // The next check acts in the next whole second: events are delivered about once a second.
    m_nextCheck = RoundHalfEven(m_ctx.clock() + 0.5);
    return render::CheckAnswer::Pause;
}

void Renderer::DrawZeile(std::int32_t y, const std::int32_t* row) {
    KurboHauptForm& window = m_ctx.window;
    platform::Grafik& grafik = window.grafik();
    const int width = std::min<int>(m_pictureWidth, grafik.pixelWidth());
    const bool inside = y >= 0 && y < grafik.pixelHeight();

    if (m_ctx.state.farbOption == colour::FarbOption::Option256Farben) {
        // Through the picture's palette, point by point; no counting and no refresh.
        if (inside)
            for (int x = 0; x < width; ++x)
                grafik.pset(x, y, m_farbTabelle[row[x]]);
        return;
    }

    if (inside) {
        QRgb* line = grafik.scanLine(y);
        const QRgb* table = m_farbTabelleRgb.data();
        for (int x = 0; x < width; ++x)
            line[x] = table[row[x]];
        m_dirtyFirst = m_dirtyFirst < 0 ? y : std::min(m_dirtyFirst, int(y));
        m_dirtyLast = std::max(m_dirtyLast, int(y));
    }
    ++m_zeilenZaehler;
    if (window.isMinimized())
        return;
    if (m_zeilenZaehler >= 4) {
        m_zeilenZaehler = 0;
        if (m_dirtyFirst >= 0)
            grafik.refreshRows(m_dirtyFirst, m_dirtyLast);
        m_dirtyFirst = m_dirtyLast = -1;
    }
}

render::RenderEngine& Renderer::engine() {
    // Made once, at the first render, and sized to the machine's hardware threads.
    if (!m_engine)
        m_engine = std::make_unique<render::RenderEngine>(m_ctx.threads);
    return *m_engine;
}

} // namespace kurbo
