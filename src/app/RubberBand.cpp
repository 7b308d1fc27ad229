/*
 * Two button releases become a region: the first opens an XOR-drawn band, pointer moves redraw it,
 * and the second erases it and converts its corners. Opening switches the shared drawing surface
 * to XOR pen, width 2 and non-persistent drawing, and each way out of an open band passes through
 * end(), which resets these. Erasing works only while the stored end corner is exactly the one
 * last drawn.
 */
#include "RubberBand.h"

#include "platform/Grafik.h"
#include "view/RubberGeometry.h"

namespace kurbo {

RubberBand::RubberBand(platform::Grafik& grafik, Notice tooSmall)
    : m_grafik(grafik), m_tooSmall(std::move(tooSmall)) {}

std::optional<Ausschnitt> RubberBand::released(Qt::MouseButton button, float x, float y,
                                               double clientWidth, double clientHeight,
                                               const Ausschnitt& current) {
    if (button == Qt::RightButton) {
        cancel();
        return std::nullopt;
    }
    if (!m_on) {
        open(x, y);
        return std::nullopt;
    }
    return select(x, y, clientWidth, clientHeight, current);
}

void RubberBand::open(float x, float y) {
    platform::Grafik& g = m_grafik;
    m_active = true;
    m_startX = m_endX = x;
    m_startY = m_endY = y;
    g.setDrawMode(platform::DrawMode::XorPen);
    g.setPenWidth(2);
    g.setPointer(platform::Pointer::Crosshair);
    g.setPersistentDrawing(false);
    // A box without extent, so that the first moved() or select() has a drawn band to cancel out.
    g.drawBox(x, y, x, y, m_color);
    m_on = true;
    g.update();
}

std::optional<Ausschnitt> RubberBand::select(float x, float y, double clientWidth,
                                             double clientHeight, const Ausschnitt& current) {
    platform::Grafik& g = m_grafik;
    // Erases at the stored end corner, not at (x, y): the click may lie elsewhere, and XOR cancels
    // only over the same pixels.
    drawBand();
    g.setPersistentDrawing(true);
    m_active = false;
    m_stopX = x;

    const view::RubberSelection sel =
        m_selector ? m_selector(m_startX, m_startY, x, y, clientWidth, clientHeight, g.scaleWidth())
                   : view::SelectRegion(m_startX, m_startY, x, y, clientWidth, clientHeight,
                                        g.scaleWidth(), current);
    if (sel.outcome == view::SelectionOutcome::TooSmallSilent) {
        end();
        return std::nullopt;
    }
    m_stopY = sel.stopY;
    // The selected box goes into the stored image for as long as the decision takes.
    g.drawBoxSized(sel.left, sel.top, sel.c, sel.d, m_color);
    if (sel.outcome == view::SelectionOutcome::TooSmallMessage) {
        // The box stays in the stored image until the next render clears the picture.
        g.update();
        if (m_tooSmall)
            m_tooSmall();
        end();
        return std::nullopt;
    }
    // The same box again under the XOR pen, which takes it back out of the stored image.
    g.drawBoxSized(sel.left, sel.top, sel.c, sel.d, m_color);
    end();
    return sel.region;
}

void RubberBand::moved(float x, float y, double clientWidth, double clientHeight) {
    if (!m_active)
        return;
    // Storing the new corner before this call would leave the old band on the screen.
    drawBand();
    m_endX = x;
    m_endY = view::RubberCornerY(m_startX, m_startY, x, y, clientWidth, clientHeight);
    drawBand();
    m_grafik.update();
}

void RubberBand::cancel() {
    m_grafik.setPointer(platform::Pointer::Arrow);
    // Inside the second click the band is already erased, and drawing it here would put it back.
    if (m_on && m_active) {
        drawBand();
        end();
    }
}

void RubberBand::drawBand() {
    m_grafik.drawBox(m_startX, m_startY, m_endX, m_endY, m_color);
}

void RubberBand::end() {
    platform::Grafik& g = m_grafik;
    g.setDrawMode(platform::DrawMode::CopyPen);
    g.setPenWidth(1);
    g.setPointer(platform::Pointer::Arrow);
    g.setPersistentDrawing(true);
    m_active = false;
    m_on = false;
    g.update();
    // Both flags are down by now, so the handler finds the band closed.
    if (m_closed)
        m_closed();
}

} // namespace kurbo
