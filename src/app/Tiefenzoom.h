#pragma once
#include "base/Ausschnitt.h"
#include "base/deep/ApReal.h"
#include "view/deep/DeepAusschnitt.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kurbo {

struct KurboMainModul;

// The regions of the program state in arbitrary precision, kept while "&Tiefenzoom" is on:
// the current region, the original one, every history entry (slot for slot beside the double
// history, with its count) and the pending region of ParaNeu. Each stands beside its doubles in
// KurboMainModul, which every other part of the program reads as before.
struct TiefState {
    deep::ApAusschnitt ausschnitt;
    deep::ApAusschnitt OriginalAusschnitt;
    deep::ApAusschnitt ParaNeu;
    view::deep::DeepVerlauf Verlauf;
};

// The arbitrary-precision regions kept while the switch is off, with the doubles that the
// current region, the Original region and ParaNeu had when they were last in step.
struct KeptTief {
    TiefState deep;
    Ausschnitt current;
    Ausschnitt original;
    Ausschnitt paraNeu;
};

// The deep zoom's operations on the program state. With the switch off every command runs its
// double code alone, exactly as without deep zoom; the history's operations then also move the
// kept regions along (the *Doubles functions below), so that switching on again finds them.
namespace tief {

// Switching on gives every region its arbitrary-precision value: the one it had when the
// switch went off, as long as its doubles are still the ones it had then, and otherwise its
// doubles themselves (exactly: every double is a value of it). In detail:
// - history entries made while the switch was on keep every digit, wherever the history's
//   moves have taken them; entries made while it was off are their doubles;
// - "&Original" keeps its digits unless a file was loaded while off;
// - the current region keeps its digits unless a command changed its left, right or top edge
//   while off (a render's new bottom edge changes nothing; "Let&zten Ausschnitt" and
//   "&Original" bring the digits of the region they go to);
// - ParaNeu keeps its digits unless it changed.
// Switching off keeps the arbitrary-precision regions aside and leaves the doubles, which are
// always a region the double code can draw. Neither changes a region or requests a picture.
void Switch(KurboMainModul& state, bool on);

// The history's operations while the switch is off: the double operation exactly as without
// deep zoom, and the same move of the kept regions, if any.
void PushDoubles(KurboMainModul& state);
void LetztenDoubles(KurboMainModul& state);
void OriginalDoubles(KurboMainModul& state);
void SetOriginalDoubles(KurboMainModul& state);

view::deep::DeepAusschnitt Current(const KurboMainModul& state);
void SetCurrent(KurboMainModul& state, const view::deep::DeepAusschnitt& region);

// The commands of the view menu on both halves; false when the step is refused.
bool Navigate(KurboMainModul& state, view::Navigation command);
// The mouse wheel's zoom about pixel (x, y); false when refused.
bool ZoomAt(KurboMainModul& state, view::Navigation zoom, double x, double y, int pictureWidth);
void Original(KurboMainModul& state);
void Letzten(KurboMainModul& state);
// After a parameter file was read into both halves.
void SetOriginal(KurboMainModul& state);
// A region the rubber band or the parameter dialog made current.
void Push(KurboMainModul& state);

// The doubles a picture of w x h pixels is drawn from. Where the double path draws the deep
// region, the doubles as they are while every pixel they draw lies within half a pixel of the
// deep region's: the left, right and top edges, and the bottom edge that the render derives from
// each half's own step (they are then the region of the program without deep zoom); and its
// nearest doubles where they lie further off: they stood in for a region beyond the resolution of
// doubles and went their own way. A bottom edge within a pixel of the top one, where the deep
// region's lies further off, is the nearest double of the deep one (it draws nothing, but a file
// holds it). Where the deep renderer draws, the doubles as they are.
Ausschnitt DrawnDoubles(const KurboMainModul& state, std::int32_t w, std::int32_t h);

// The bottom edge of the arbitrary-precision region for a picture of w x h pixels.
void RenderStarted(KurboMainModul& state, std::int32_t w, std::int32_t h);

// The four edges of ParaNeu as the parameter dialog is to show them, with their decimals, or
// nothing where the display form in 12 decimals resolves the pixels of a picture w wide.
struct EdgeTexts {
    std::array<std::string, 4> texts;
    int decimals = 12;
};
std::optional<EdgeTexts> ParaNeuTexts(const KurboMainModul& state, std::int32_t w);

// The region the parameter dialog's OK accepted. An edge whose text is the one the dialog was
// shown with keeps the value it was shown for, in both halves, so OK without an edit changes
// nothing; an edited edge is read with every digit from its text, its double as the dialog
// read it. Doubles the double code cannot draw (a pair that coincides, an extent beyond the range
// of a double) give way to the nearest doubles of the edges. Nothing where
// arbitrary precision would refuse the region too.
struct DialogEdges {
    std::array<std::string, 4> accepted;    // the texts OK took
    std::array<std::string, 4> shown;       // the texts the dialog was filled with
    Ausschnitt read;                        // the doubles the dialog read from accepted
    view::deep::DeepAusschnitt shownRegion; // the region the shown texts stand for
};
std::optional<view::deep::DeepAusschnitt> AcceptedRegion(const DialogEdges& edges);

// The location of a region as the parameter dialog's deep section shows it: the centre's real
// and imaginary part (the middle of the edges) and the width, in scientific notation, the
// centre with the digits that resolve a hundredth of a pixel of a picture w wide (at least
// 17), the width with 20.
std::array<std::string, 3> LocationTexts(const deep::ApAusschnitt& region, std::int32_t w);

// The region of an edited location: the centre and width read with every digit, the height
// in the proportions of the region shown; a text that is still the one shown stands for the
// shown region's own value, every digit of it. Nothing where the width is not above zero or
// the region could not be computed.
std::optional<view::deep::DeepAusschnitt> LocationRegion(const std::array<std::string, 3>& texts,
                                                         const std::array<std::string, 3>& shown,
                                                         const deep::ApAusschnitt& region);

} // namespace tief
} // namespace kurbo
