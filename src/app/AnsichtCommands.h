#pragma once
#include "view/Navigation.h"

namespace kurbo {

struct KurboMainModul;
class RenderControl;

// The commands of the "&Ansicht" menu that change the region: return to the original region,
// step back, zoom and pan. Each changes the region, records it in the history and requests a
// new picture; none draws. Cancelling the rubber band first is the caller's business.
class AnsichtCommands {
public:
    AnsichtCommands(KurboMainModul& state, RenderControl& control);

    void navigate(view::Navigation command);
    // A zoom about the point (x, y) of the picture, pictureWidth pixels wide, which stays
    // under the pointer: the mouse wheel.
    void zoomAt(view::Navigation zoom, double x, double y, int pictureWidth);
    void MenuAnsichtOriginalClick();
    void MenuAnsichtLetztenClick();

private:
    KurboMainModul& m_state;
    RenderControl& m_control;
};

} // namespace kurbo
