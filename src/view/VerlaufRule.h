#pragma once
#include <cstdint>
#include <optional>

namespace kurbo::view {

// Number of history slots, 0 to 1000. The ordinary push keeps at most 998 entries; only
// SetOriginal fills the last three slots.
inline constexpr int VerlaufSlots = 1001;

// A push lets the count grow to this many entries and no further.
inline constexpr std::int32_t VerlaufPushLimit = 998;

// The slot rule of the history, apart from what a slot holds: store(slot) records the region
// being recorded in a slot, copy(from, to) moves one slot's region to another. The double
// history and the arbitrary-precision one beside it follow the same rule through these.

// Appends without dropping anything; with all slots in use nothing is appended.
template <class Store>
void SetOriginalSlots(std::int32_t& verlaufTop, Store store) {
    if (verlaufTop >= VerlaufSlots)
        return;
    store(verlaufTop);
    ++verlaufTop;
}

// Records the newest entry. Once the count would pass the push limit the oldest entry is
// dropped and every other one moves down a slot; with all slots in use room is made first.
template <class Store, class Copy>
void PushSlots(std::int32_t& verlaufTop, Store store, Copy copy) {
    if (verlaufTop >= VerlaufSlots) {
        for (std::int32_t i = 1; i < VerlaufSlots; ++i)
            copy(i, i - 1);
        store(VerlaufSlots - 1);
        verlaufTop = VerlaufSlots;
        return;
    }
    store(verlaufTop);
    ++verlaufTop;
    if (verlaufTop > VerlaufPushLimit) {
        for (std::int32_t i = 1; i < verlaufTop; ++i)
            copy(i, i - 1);
        --verlaufTop;
    }
}

// The slot to step back to, which becomes the newest entry; nothing with fewer than two.
inline std::optional<std::int32_t> PopSlots(std::int32_t& verlaufTop) {
    if (verlaufTop < 2)
        return std::nullopt;
    --verlaufTop;
    return verlaufTop - 1;
}

} // namespace kurbo::view
