#include "view/Verlauf.h"

#include <cassert>

namespace kurbo::view {

namespace {

// A push lets the count grow to this many entries and no further.
constexpr std::int32_t pushLimit = 998;

void store(Verlauf& verlauf, std::int32_t slot, const Ausschnitt& region) {
    assert(slot >= 0 && slot < VerlaufSlots);
    verlauf.RealMin[slot] = region.RealMin;
    verlauf.RealMax[slot] = region.RealMax;
    verlauf.ImagMin[slot] = region.ImagMin;
    verlauf.ImagMax[slot] = region.ImagMax;
}

// Moves slots 1 to count - 1 down by one, in rising order, which discards slot 0.
void dropOldest(Verlauf& verlauf, std::int32_t count) {
    for (std::int32_t i = 1; i < count; ++i)
        store(verlauf, i - 1, VerlaufEntry(verlauf, i));
}

} // namespace

void SetOriginal(Verlauf& verlauf, std::int32_t& verlaufTop, Ausschnitt& originalAusschnitt,
                 const Ausschnitt& current) {
    originalAusschnitt = current;
    if (verlaufTop >= VerlaufSlots)
        return;
    store(verlauf, verlaufTop, current);
    ++verlaufTop;
}

void PushAusschnitt(Verlauf& verlauf, std::int32_t& verlaufTop, const Ausschnitt& current) {
    if (verlaufTop >= VerlaufSlots) {
        // There is no free slot to store into first, so make room before storing. The outcome is
        // the one the ordinary path gives below the capacity: the oldest entry is gone, the count
        // is unchanged and the newest entry is the region just recorded.
        dropOldest(verlauf, VerlaufSlots);
        store(verlauf, VerlaufSlots - 1, current);
        verlaufTop = VerlaufSlots;
        return;
    }
    store(verlauf, verlaufTop, current);
    ++verlaufTop;
    if (verlaufTop > pushLimit) {
        dropOldest(verlauf, verlaufTop);
        --verlaufTop;
    }
}

void PopAusschnitt(const Verlauf& verlauf, std::int32_t& verlaufTop, Ausschnitt& current) {
    if (verlaufTop < 2)
        return;
    current = VerlaufEntry(verlauf, verlaufTop - 2);
    --verlaufTop;
}

Ausschnitt VerlaufEntry(const Verlauf& verlauf, std::int32_t slot) {
    assert(slot >= 0 && slot < VerlaufSlots);
    return Ausschnitt{verlauf.RealMin[slot], verlauf.RealMax[slot], verlauf.ImagMin[slot],
                      verlauf.ImagMax[slot]};
}

} // namespace kurbo::view
