// The commands of the "&Ansicht" menu: return to the original region, step back, zoom and
// pan. Each changes the region, records it in the history and requests a new picture.
#include "KurboHauptForm.h"
#include "KurboProgram.h"
#include "platform/Grafik.h"
#include "view/Verlauf.h"

namespace kurbo {

void KurboHauptForm::connectNavigation() {
    using view::Navigation;
    const std::pair<QAction*, Navigation> commands[] = {
        {m_menus.MenuAnsichtZoomIn, Navigation::ZoomIn},
        {m_menus.MenuAnsichtZoomOut, Navigation::ZoomOut},
        {m_menus.MenuAnsichtZoomOutStark, Navigation::ZoomOutStark},
        {m_menus.MenuAnsichtOben, Navigation::Oben},
        {m_menus.MenuAnsichtLinks, Navigation::Links},
        {m_menus.MenuAnsichtRechts, Navigation::Rechts},
        {m_menus.MenuAnsichtUnten, Navigation::Unten},
    };
    for (const auto& [action, command] : commands)
        connect(action, &QAction::triggered, this,
                [this, command = command] { navigate(command); });
}

void KurboHauptForm::navigate(view::Navigation command) {
    DelRubberbox();
    KurboMainModul& s = m_program.state;
    // A step that would leave the range of a double, or make two bounds of an axis equal, is
    // refused: the view and the history stay and nothing is recomputed.
    const std::optional<Ausschnitt> next = view::Navigate(command, s.ausschnitt());
    if (!next)
        return;
    s.setAusschnitt(*next);
    view::PushAusschnitt(s.Verlauf, s.VerlaufTop, s.ausschnitt());
    const bool zoom = command == view::Navigation::ZoomIn || command == view::Navigation::ZoomOut ||
                      command == view::Navigation::ZoomOutStark;
    // Zooms reshape the window to the new region; pans keep the window and fill it.
    RestartRequest(s, zoom ? FillMode::FitToRegion : FillMode::KeepWindow);
}

void KurboHauptForm::MenuAnsichtOriginalClick() {
    DelRubberbox();
    KurboMainModul& s = m_program.state;
    s.setAusschnitt(s.OriginalAusschnitt);
    view::PushAusschnitt(s.Verlauf, s.VerlaufTop, s.ausschnitt());
    RestartRequest(s, FillMode::KeepWindow);
}

void KurboHauptForm::MenuAnsichtLetztenClick() {
    DelRubberbox();
    KurboMainModul& s = m_program.state;
    Ausschnitt current = s.ausschnitt();
    view::PopAusschnitt(s.Verlauf, s.VerlaufTop, current);
    s.setAusschnitt(current);
    RestartRequest(s, FillMode::KeepWindow);
}

void KurboHauptForm::MenuAnsichtAusschnittClick() {
    // Only a hint that a region can be marked at any time: it neither ends a band nor
    // requests a picture.
    m_grafik->setPointer(platform::Pointer::Crosshair);
}

} // namespace kurbo
