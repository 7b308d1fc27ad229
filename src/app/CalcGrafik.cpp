// The renderer's driver: it prepares the picture, lets the row scheme compute the rows and
// draws them through the colour table, yielding to the user interface at the scheme's checks.
#include "KurboHauptForm.h"
#include "KurboProgram.h"
#include "base/Rounding.h"
#include "colour/Bitmap256.h"
#include "colour/FarbTabelle.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"
#include "render/RenderEngine.h"

#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace kurbo {

// Connects the row scheme to the picture and the event check.
class CalcGrafikSink final : public render::RowSink {
public:
    explicit CalcGrafikSink(KurboProgram& program) : m_program(program) {}
    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        m_program.DrawZeile(y, cells.data());
    }
    render::CheckAnswer checkEvents() override {
        return m_program.CheckEvents() ? render::CheckAnswer::Continue : render::CheckAnswer::Stop;
    }

private:
    KurboProgram& m_program;
};

void KurboProgram::CalcGrafik() {
    KurboMainModul& s = state;
    KurboHauptForm& window = *m_window;
    platform::Grafik& grafik = window.grafik();
    const MenuBar& menus = window.menus();

    s.NextCheck = RoundHalfEven(clock());
    s.CalcRunning = true;
    menus.MenuCalcStop->setEnabled(true);

    // The colour table follows the colour-mode options as they stand at the start.
    const dialogs::KurboParameterForm& form = *m_paraForm;
    s.FarbTabelle = colour::MakeFarbTabelle(
        s.Rechentiefe,
        colour::ModusFromOptions(form.OptionSW->isChecked(), form.Option16Farben->isChecked()),
        s.FarbOffset, s.FarbGlaettung);
    m_farbTabelleRgb.resize(s.FarbTabelle.size());
    std::transform(s.FarbTabelle.begin(), s.FarbTabelle.end(), m_farbTabelleRgb.begin(),
                   platform::ToQRgb);

    grafik.clear();
    if (m_screenCaps->GetDeviceCaps(platform::Cap::SIZEPALETTE) == 256) {
        const auto palette = colour::Bitmap256Palette();
        grafik.setPalettePicture(palette);
    }

    if (s.FillWindow) {
        s.FillWindow = false;
        if (window.isMinimized()) {
            // A minimized window has no client area; restoring it requests the next render.
            s.CalcRunning = false;
            menus.MenuCalcStop->setEnabled(false);
            return;
        }
        grafik.setPictureSize(window.clientWidth(), window.clientHeight());
    } else {
        window.FitWindow();
    }

    const std::int32_t w = std::int32_t(RoundHalfEven(grafik.scaleWidth()));
    const std::int32_t h = std::int32_t(RoundHalfEven(grafik.scaleHeight()));
    m_pictureWidth = w;
    m_pictureHeight = h;
    m_dirtyFirst = m_dirtyLast = -1;

    if (w > 0) {
        const render::RenderJob job{s.ausschnitt(), w, h, s.Rechentiefe};
        // Pixels are square: the bottom edge follows from the top edge and the picture's size.
        // Where the picture has no rows, or its height lies below the resolution of a double
        // at the top edge (a tiny real extent far from zero), that bottom edge would be the
        // top edge itself, and near the end of the range it would be infinite; the region
        // then keeps the bottom edge it had, so that it stays one with two different, finite
        // edges.
        const double imagMin = render::MakeGeometry(job).imagMin;
        if (imagMin != s.ImagMax && std::isfinite(s.ImagMax - imagMin))
            s.ImagMin = imagMin;
        CalcGrafikSink sink(*this);
        ++m_rendersRun;
        if (!engine().run(job, s.Zeilen, sink))
            return; // an event check ended the render; it has cleared CalcRunning
    }

    grafik.refresh();
    if (window.isMinimized())
        window.showNormal();
    s.Zeilen.ZeileAlt.assign(1, 0);
    s.Zeilen.ZeileMitte.assign(1, 0);
    s.Zeilen.ZeileNeu.assign(1, 0);
    s.CalcRunning = false;
    // A stop request raised during this render (by a resize from the sizing, say) that no
    // check acted on must not cut the next render short.
    s.CalcStopRequest = false;
    menus.MenuCalcStop->setEnabled(false);
}

void KurboProgram::DrawZeile(std::int32_t y, const std::int32_t* row) {
    KurboMainModul& s = state;
    platform::Grafik& grafik = m_window->grafik();
    const int width = std::min<int>(m_pictureWidth, grafik.pixelWidth());
    const bool inside = y >= 0 && y < grafik.pixelHeight();

    if (m_paraForm->Option256Farben->isChecked()) {
        // Through the picture's palette, point by point; no counting and no refresh.
        if (inside)
            for (int x = 0; x < width; ++x)
                grafik.pset(x, y, s.FarbTabelle[row[x]]);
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
    ++s.ZeilenZaehler;
    if (m_window->isMinimized())
        return;
    if (s.ZeilenZaehler >= 4) {
        s.ZeilenZaehler = 0;
        if (m_dirtyFirst >= 0)
            grafik.refreshRows(m_dirtyFirst, m_dirtyLast);
        m_dirtyFirst = m_dirtyLast = -1;
    }
}

render::RenderEngine& KurboProgram::engine() {
    // Made once, at the first render, and sized to the machine's hardware threads.
    if (!m_engine)
        m_engine = std::make_unique<render::RenderEngine>(m_renderThreads);
    return *m_engine;
}

} // namespace kurbo
