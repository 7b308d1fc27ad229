/*
 * Applies the slot rule of VerlaufRule.h to four arrays of doubles: the rule picks the slots and
 * changes the caller's count, while the code here moves the bounds.
 */
#include "view/Verlauf.h"

#include <cassert>

namespace kurbo::view {

namespace {

void store(Verlauf& verlauf, std::int32_t slot, const Ausschnitt& region) {
    assert(slot >= 0 && slot < VerlaufSlots);
    verlauf.RealMin[slot] = region.RealMin;
    verlauf.RealMax[slot] = region.RealMax;
    verlauf.ImagMin[slot] = region.ImagMin;
    verlauf.ImagMax[slot] = region.ImagMax;
}

} // namespace

void SetOriginal(Verlauf& verlauf, std::int32_t& verlaufTop, Ausschnitt& originalAusschnitt,
                 const Ausschnitt& current) {
    originalAusschnitt = current;
    SetOriginalSlots(verlaufTop, [&](std::int32_t slot) { store(verlauf, slot, current); });
}

void PushAusschnitt(Verlauf& verlauf, std::int32_t& verlaufTop, const Ausschnitt& current) {
    PushSlots(
        verlaufTop, [&](std::int32_t slot) { store(verlauf, slot, current); },
        [&](std::int32_t from, std::int32_t to) {
            // The rule calls this with rising from and to = from - 1, so a slot is read before it
            // is overwritten. From a count of 998, a push stores in slot 998, moves slots 1 to 998
            // down by one and leaves the count at 998.
            store(verlauf, to, VerlaufEntry(verlauf, from));
        });
}

void PopAusschnitt(const Verlauf& verlauf, std::int32_t& verlaufTop, Ausschnitt& current) {
    if (const std::optional<std::int32_t> slot = PopSlots(verlaufTop))
        current = VerlaufEntry(verlauf, *slot);
}

Ausschnitt VerlaufEntry(const Verlauf& verlauf, std::int32_t slot) {
    assert(slot >= 0 && slot < VerlaufSlots);
    return Ausschnitt{verlauf.RealMin[slot], verlauf.RealMax[slot], verlauf.ImagMin[slot],
                      verlauf.ImagMax[slot]};
}

} // namespace kurbo::view
