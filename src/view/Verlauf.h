#pragma once
#include "base/Ausschnitt.h"
#include "view/VerlaufRule.h"

#include <array>
#include <cstdint>

namespace kurbo::view {

// The history of viewed regions, held as four parallel arrays: slot i of the history is element
// i of each array. Slot 0 is the oldest entry. The arrays are never resized; which slots are in
// use is told by the count kept beside them (VerlaufTop), not by the arrays themselves.
struct Verlauf {
    std::array<double, VerlaufSlots> RealMin{}, RealMax{}, ImagMin{}, ImagMax{};
};

// Makes the current region the Original region and appends it to the history. Unlike a push it
// drops nothing, so the count can reach 1001; with all slots in use the Original region is still
// set but nothing is appended.
void SetOriginal(Verlauf& verlauf, std::int32_t& verlaufTop, Ausschnitt& originalAusschnitt,
                 const Ausschnitt& current);

// Records the current region as the newest entry. Once the count would pass 998 the oldest entry
// is dropped and every other one moves down a slot, so the count never grows beyond 998 (nor
// falls when SetOriginal has already taken it higher). With all 1001 slots in use the oldest
// entry is dropped too; no slot beyond 1000 is ever written.
void PushAusschnitt(Verlauf& verlauf, std::int32_t& verlaufTop, const Ausschnitt& current);

// Steps back to the entry before the newest, taking all four bounds, and makes it the newest.
// With fewer than two entries the region and the history stay as they are.
void PopAusschnitt(const Verlauf& verlauf, std::int32_t& verlaufTop, Ausschnitt& current);

// The region held in one slot, 0 to 1000.
Ausschnitt VerlaufEntry(const Verlauf& verlauf, std::int32_t slot);

} // namespace kurbo::view
