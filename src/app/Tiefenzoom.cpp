#include "Tiefenzoom.h"

#include "KurboMainModul.h"
#include "io/deep/DeepText.h"
#include "render/RowScheme.h"

#include <algorithm>
#include <cmath>

namespace kurbo::tief {

namespace {

bool sameEdges(const Ausschnitt& a, const Ausschnitt& b) {
    // The bottom edge follows from the others at every render.
    return a.RealMin == b.RealMin && a.RealMax == b.RealMax && a.ImagMax == b.ImagMax;
}

// The current region of the kept state in both halves: its digits while its doubles are the
// ones it had, otherwise its doubles.
view::deep::DeepAusschnitt keptCurrent(const KurboMainModul& s) {
    const KeptTief& k = *s.tiefKept;
    if (sameEdges(s.ausschnitt, k.current))
        return {s.ausschnitt, k.deep.ausschnitt};
    return view::deep::DeepAusschnitt::fromDoubles(s.ausschnitt);
}

void keepCurrent(KurboMainModul& s, const view::deep::DeepAusschnitt& region) {
    s.ausschnitt = region.doubles;
    s.tiefKept->current = region.doubles;
    s.tiefKept->deep.ausschnitt = region.ap;
}

} // namespace

void Switch(KurboMainModul& s, bool on) {
    if (!on) {
        if (s.tief)
            s.tiefKept =
                KeptTief{std::move(*s.tief), s.ausschnitt, s.OriginalAusschnitt, s.ParaNeu.region};
        s.tief.reset();
        return;
    }
    TiefState t;
    t.OriginalAusschnitt = deep::ApAusschnitt::fromDoubles(s.OriginalAusschnitt);
    t.ParaNeu = deep::ApAusschnitt::fromDoubles(s.ParaNeu.region);
    for (std::int32_t slot = 0; slot < s.VerlaufTop && slot < view::VerlaufSlots; ++slot)
        t.Verlauf.entries[std::size_t(slot)] =
            deep::ApAusschnitt::fromDoubles(view::VerlaufEntry(s.Verlauf, slot));
    if (s.tiefKept) {
        KeptTief& k = *s.tiefKept;
        // The kept history went through every move of the double one while off.
        t.Verlauf = std::move(k.deep.Verlauf);
        t.ausschnitt = keptCurrent(s).ap;
        if (s.OriginalAusschnitt == k.original)
            t.OriginalAusschnitt = std::move(k.deep.OriginalAusschnitt);
        if (s.ParaNeu.region == k.paraNeu)
            t.ParaNeu = std::move(k.deep.ParaNeu);
        s.tiefKept.reset();
    } else {
        t.ausschnitt = deep::ApAusschnitt::fromDoubles(s.ausschnitt);
    }
    s.tief = std::move(t);
}

void PushDoubles(KurboMainModul& s) {
    if (!s.tiefKept) {
        view::PushAusschnitt(s.Verlauf, s.VerlaufTop, s.ausschnitt);
        return;
    }
    const view::deep::DeepAusschnitt current = keptCurrent(s);
    keepCurrent(s, current);
    view::deep::PushAusschnittDeep(s.Verlauf, s.tiefKept->deep.Verlauf, s.VerlaufTop, current);
}

void LetztenDoubles(KurboMainModul& s) {
    if (!s.tiefKept) {
        view::PopAusschnitt(s.Verlauf, s.VerlaufTop, s.ausschnitt);
        return;
    }
    view::deep::DeepAusschnitt current = keptCurrent(s);
    view::deep::PopAusschnittDeep(s.Verlauf, s.tiefKept->deep.Verlauf, s.VerlaufTop, current);
    keepCurrent(s, current);
}

void OriginalDoubles(KurboMainModul& s) {
    if (!s.tiefKept) {
        s.ausschnitt = s.OriginalAusschnitt;
        view::PushAusschnitt(s.Verlauf, s.VerlaufTop, s.ausschnitt);
        return;
    }
    const KeptTief& k = *s.tiefKept;
    keepCurrent(s, s.OriginalAusschnitt == k.original
                       ? view::deep::DeepAusschnitt{s.OriginalAusschnitt, k.deep.OriginalAusschnitt}
                       : view::deep::DeepAusschnitt::fromDoubles(s.OriginalAusschnitt));
    PushDoubles(s);
}

void SetOriginalDoubles(KurboMainModul& s) {
    if (!s.tiefKept) {
        view::SetOriginal(s.Verlauf, s.VerlaufTop, s.OriginalAusschnitt, s.ausschnitt);
        return;
    }
    KeptTief& k = *s.tiefKept;
    const view::deep::DeepAusschnitt current = keptCurrent(s);
    keepCurrent(s, current);
    view::deep::DeepAusschnitt original{s.OriginalAusschnitt, k.deep.OriginalAusschnitt};
    view::deep::SetOriginalDeep(s.Verlauf, k.deep.Verlauf, s.VerlaufTop, original, current);
    s.OriginalAusschnitt = original.doubles;
    k.original = original.doubles;
    k.deep.OriginalAusschnitt = original.ap;
}

view::deep::DeepAusschnitt Current(const KurboMainModul& s) {
    return {s.ausschnitt, s.tief->ausschnitt};
}

void SetCurrent(KurboMainModul& s, const view::deep::DeepAusschnitt& region) {
    s.ausschnitt = region.doubles;
    s.tief->ausschnitt = region.ap;
}

void Push(KurboMainModul& s) {
    view::deep::PushAusschnittDeep(s.Verlauf, s.tief->Verlauf, s.VerlaufTop, Current(s));
}

bool Navigate(KurboMainModul& s, view::Navigation command) {
    const std::optional<view::deep::DeepAusschnitt> next =
        view::deep::NavigateDeep(command, Current(s));
    if (!next)
        return false;
    SetCurrent(s, *next);
    Push(s);
    return true;
}

bool ZoomAt(KurboMainModul& s, view::Navigation zoom, double x, double y, int pictureWidth) {
    const std::optional<view::deep::DeepAusschnitt> next =
        view::deep::ZoomAtDeep(zoom, Current(s), x, y, pictureWidth);
    if (!next)
        return false;
    SetCurrent(s, *next);
    Push(s);
    return true;
}

void Original(KurboMainModul& s) {
    SetCurrent(s, {s.OriginalAusschnitt, s.tief->OriginalAusschnitt});
    Push(s);
}

void Letzten(KurboMainModul& s) {
    view::deep::DeepAusschnitt current = Current(s);
    view::deep::PopAusschnittDeep(s.Verlauf, s.tief->Verlauf, s.VerlaufTop, current);
    SetCurrent(s, current);
}

void SetOriginal(KurboMainModul& s) {
    view::deep::DeepAusschnitt original{s.OriginalAusschnitt, s.tief->OriginalAusschnitt};
    view::deep::SetOriginalDeep(s.Verlauf, s.tief->Verlauf, s.VerlaufTop, original, Current(s));
    s.OriginalAusschnitt = original.doubles;
    s.tief->OriginalAusschnitt = original.ap;
}

Ausschnitt DrawnDoubles(const KurboMainModul& s, std::int32_t w, std::int32_t h) {
    const deep::ApAusschnitt& ap = s.tief->ausschnitt;
    if (!view::deep::DoublePathFits(ap, w, h))
        return s.ausschnitt;
    const double pixel = std::abs((ap.RealMax - ap.RealMin).toDouble()) / double(std::max(1, w));
    const auto near = [pixel](double edge, const deep::ApReal& value) {
        return std::abs(edge - value.toDouble()) <= 0.5 * pixel;
    };
    const Ausschnitt& d = s.ausschnitt;
    // Every row too: the render derives the bottom edge from each half's own step, so a
    // difference of the real extents comes back h times along the picture's height. In a
    // picture one pixel wide and 174 high, doubles 1.4 % wider than the deep region have every
    // edge within half a pixel, and their bottom row lies 2.4 rows away from the deep one.
    const auto rowsNear = [&] {
        if (w <= 0 || h <= 0)
            return true; // no rows below the top one
        deep::ApAusschnitt bottom = ap;
        view::deep::RewriteImagMin(bottom, w, h);
        return near(render::MakeGeometry({d, w, h}).imagMin, bottom.ImagMin);
    };
    const Ausschnitt nearest = deep::NearestDoubles(ap);
    if (!(near(d.RealMin, ap.RealMin) && near(d.RealMax, ap.RealMax) &&
          near(d.ImagMax, ap.ImagMax) && rowsNear()))
        return nearest;
    // The bottom edge as it stands draws nothing (the render derives it), but a file holds it,
    // and a loaded file's window is fitted to it. Doubles that went their own way can have one
    // within a pixel of their top edge where the deep region's lies further off: the two are
    // then one number text of 15 digits, which reading throws away as a pair of equal edges,
    // and the deep region's bottom edge takes its place.
    Ausschnitt drawn = d;
    const bool pairApart = !(abs(ap.ImagMax - ap.ImagMin).toDouble() < pixel);
    if (std::abs(d.ImagMax - d.ImagMin) < pixel && pairApart && nearest.ImagMin != d.ImagMax)
        drawn.ImagMin = nearest.ImagMin;
    return drawn;
}

void RenderStarted(KurboMainModul& s, std::int32_t w, std::int32_t h) {
    view::deep::RewriteImagMin(s.tief->ausschnitt, w, h);
}

std::optional<EdgeTexts> ParaNeuTexts(const KurboMainModul& s, std::int32_t w) {
    const deep::ApAusschnitt& r = s.tief->ParaNeu;
    const int decimals = view::deep::DisplayDecimals(r, w);
    if (decimals <= 12)
        return std::nullopt;
    return EdgeTexts{{ExactDecimalText(r.RealMin), ExactDecimalText(r.RealMax),
                      ExactDecimalText(r.ImagMin), ExactDecimalText(r.ImagMax)},
                     decimals};
}

std::optional<view::deep::DeepAusschnitt> AcceptedRegion(const DialogEdges& edges) {
    const deep::ApAusschnitt& shownAp = edges.shownRegion.ap;
    const Ausschnitt& shownDoubles = edges.shownRegion.doubles;
    const std::array<const deep::ApReal*, 4> shownEdges{&shownAp.RealMin, &shownAp.RealMax,
                                                        &shownAp.ImagMin, &shownAp.ImagMax};
    const std::array<double, 4> shownDouble{shownDoubles.RealMin, shownDoubles.RealMax,
                                            shownDoubles.ImagMin, shownDoubles.ImagMax};
    const std::array<double, 4> readDouble{edges.read.RealMin, edges.read.RealMax,
                                           edges.read.ImagMin, edges.read.ImagMax};
    std::array<deep::ApReal, 4> ap;
    std::array<double, 4> doubles{};
    for (std::size_t k = 0; k < 4; ++k) {
        const bool unchanged = edges.accepted[k] == edges.shown[k];
        ap[k] = unchanged ? *shownEdges[k] : io::deep::ReadNumberAp(edges.accepted[k]);
        doubles[k] = unchanged ? shownDouble[k] : readDouble[k];
    }
    deep::ApAusschnitt region{ap[0], ap[1], ap[2], ap[3]};
    if (!view::deep::Acceptable(region))
        return std::nullopt;
    // The doubles of boxes left as shown may have stood in beyond their resolution and gone
    // their own way, far from the edges just read beside them: such a mix can have a pair that
    // coincides, or an extent beyond the range of a double (a shown bottom edge of 7.7E307
    // beside a top edge read as -1.7E308), which the double code cannot draw.
    const Ausschnitt both{doubles[0], doubles[1], doubles[2], doubles[3]};
    const bool drawable = both.RealMin != both.RealMax && both.ImagMin != both.ImagMax &&
                          std::isfinite(both.RealMax - both.RealMin) &&
                          std::isfinite(both.ImagMax - both.ImagMin);
    return view::deep::DeepAusschnitt{drawable ? both : NearestDoubles(region), std::move(region)};
}

std::array<std::string, 3> LocationTexts(const deep::ApAusschnitt& r, std::int32_t w) {
    const deep::ApReal re = (r.RealMin + r.RealMax) / 2.0;
    const deep::ApReal im = (r.ImagMin + r.ImagMax) / 2.0;
    const deep::ApReal width = r.RealMax - r.RealMin;
    int digits = 17;
    if (!width.isZero() && width.isFinite()) {
        const deep::ApReal& larger = abs(re) < abs(im) ? im : re;
        // The last digit is a hundredth of a pixel or finer.
        const double step = deep::Log10Abs(width) - std::log10(double(std::max(w, 1)));
        if (!larger.isZero())
            digits = std::max(digits,
                              int(std::floor(deep::Log10Abs(larger)) - std::floor(step - 2.0)) + 1);
    }
    return {deep::ScientificText(re, digits), deep::ScientificText(im, digits),
            deep::ScientificText(width, 20)};
}

std::optional<view::deep::DeepAusschnitt>
LocationRegion(const std::array<std::string, 3>& texts,
               const std::array<std::string, 3>& shownTexts, const deep::ApAusschnitt& shown) {
    const auto value = [&](std::size_t k, const deep::ApReal& exact) {
        return texts[k] == shownTexts[k] ? exact : io::deep::ReadNumberAp(texts[k]);
    };
    const deep::ApReal re = value(0, (shown.RealMin + shown.RealMax) / 2.0);
    const deep::ApReal im = value(1, (shown.ImagMin + shown.ImagMax) / 2.0);
    const deep::ApReal width = value(2, shown.RealMax - shown.RealMin);
    const deep::ApReal shownWidth = shown.RealMax - shown.RealMin;
    if (width.sign() <= 0 || shownWidth.isZero())
        return std::nullopt;
    const deep::ApReal height = width * abs((shown.ImagMax - shown.ImagMin) / shownWidth);
    // Enough bits for the centre's digits and for the width's depth beside it.
    const long bits = std::max({re.precision(), im.precision(), width.precision(),
                                view::deep::WorkingPrecision(shown)}) +
                      std::max(0L, shown.RealMin.exponent2() - width.exponent2());
    const deep::ApReal halfWidth = width.withPrecision(bits) / 2.0;
    const deep::ApReal halfHeight = height.withPrecision(bits) / 2.0;
    const deep::ApReal centreRe = re.withPrecision(bits);
    const deep::ApReal centreIm = im.withPrecision(bits);
    deep::ApAusschnitt region{centreRe - halfWidth, centreRe + halfWidth, centreIm - halfHeight,
                              centreIm + halfHeight};
    if (!view::deep::Acceptable(region))
        return std::nullopt;
    return view::deep::DeepAusschnitt{NearestDoubles(region), std::move(region)};
}

} // namespace kurbo::tief
