// The rubber band: two clicks (button releases) mark a box in the proportions of the client
// area, which becomes the new region. The band is drawn with an XOR pen on the screen only,
// so drawing it again removes it and the picture need not be redrawn.
#include "KurboHauptForm.h"
#include "KurboProgram.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "view/RubberGeometry.h"
#include "view/Verlauf.h"

namespace kurbo {

void KurboHauptForm::grafikMouseReleased(Qt::MouseButton button, float x, float y) {
    if (button == Qt::RightButton) {
        DelRubberbox();
        return;
    }
    KurboMainModul& s = m_program.state;
    platform::Grafik& g = *m_grafik;
    if (!RubberOn) {
        s.RubberActive = true;
        RubberStartX = x;
        RubberStartY = y;
        RubberEndX = x;
        RubberEndY = y;
        g.setDrawMode(platform::DrawMode::XorPen);
        g.setPenWidth(2);
        g.setPointer(platform::Pointer::Crosshair);
        g.setPersistentDrawing(false);
        g.drawBox(x, y, x, y, RubberColor);
        RubberOn = true;
        g.update();
        return;
    }

    g.drawBox(RubberStartX, RubberStartY, RubberEndX, RubberEndY, RubberColor);
    g.setPersistentDrawing(true);
    s.RubberActive = false;
    RubberStopX = x;

    const view::RubberSelection sel =
        view::SelectRegion(RubberStartX, RubberStartY, x, y, clientWidth(), clientHeight(),
                           g.scaleWidth(), s.ausschnitt());
    auto endBand = [&] {
        g.setDrawMode(platform::DrawMode::CopyPen);
        g.setPointer(platform::Pointer::Arrow);
        g.setPenWidth(1);
        g.setPersistentDrawing(true);
        s.RubberActive = false;
        RubberOn = false;
        g.update();
    };
    if (sel.outcome == view::SelectionOutcome::TooSmallSilent) {
        endBand();
        return;
    }
    RubberStopY = sel.stopY;
    // The selected box goes into the stored image for as long as the decision takes.
    g.drawBoxSized(sel.left, sel.top, sel.c, sel.d, RubberColor);
    if (sel.outcome == view::SelectionOutcome::TooSmallMessage) {
        g.update();
        platform::ShowMessage(this, QStringLiteral("Ausschnitt zur Berechnung zu klein"));
        endBand();
        return;
    }

    s.ParaNeu = {sel.region.RealMin, sel.region.RealMax, sel.region.ImagMin, sel.region.ImagMax,
                 s.Rechentiefe};
    dialogs::KurboParameterForm& form = m_program.paraForm();
    if (form.isVisible()) {
        form.ShowParameter();
    } else {
        RestartRequest(s, FillMode::FitToRegion);
        s.setAusschnitt(sel.region);
        view::PushAusschnitt(s.Verlauf, s.VerlaufTop, s.ausschnitt());
    }
    g.drawBoxSized(sel.left, sel.top, sel.c, sel.d, RubberColor);
    g.setDrawMode(platform::DrawMode::CopyPen);
    g.setPenWidth(1);
    g.setPointer(platform::Pointer::Arrow);
    RubberOn = false;
    g.update();
}

void KurboHauptForm::grafikMouseMoved(float x, float y) {
    if (!m_program.state.RubberActive)
        return;
    platform::Grafik& g = *m_grafik;
    g.drawBox(RubberStartX, RubberStartY, RubberEndX, RubberEndY, RubberColor);
    RubberEndX = x;
    RubberEndY =
        view::RubberCornerY(RubberStartX, RubberStartY, x, y, clientWidth(), clientHeight());
    g.drawBox(RubberStartX, RubberStartY, RubberEndX, RubberEndY, RubberColor);
    g.update();
}

void KurboHauptForm::DelRubberbox() {
    platform::Grafik& g = *m_grafik;
    g.setPointer(platform::Pointer::Arrow);
    KurboMainModul& s = m_program.state;
    if (RubberOn && s.RubberActive) {
        g.drawBox(RubberStartX, RubberStartY, RubberEndX, RubberEndY, RubberColor);
        g.setPersistentDrawing(true);
        s.RubberActive = false;
        g.setDrawMode(platform::DrawMode::CopyPen);
        g.setPenWidth(1);
        RubberOn = false;
        g.update();
    }
}

} // namespace kurbo
