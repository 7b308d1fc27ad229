#pragma once
// What the vector loops share about their lanes: while work is waiting every lane is kept
// busy; after that, as lanes fall idle, the remaining ones are moved to the front and run on
// fewer vectors, since an idle lane costs as much as a busy one.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace kurbo::render {

// Moves the busy slots among the first slots to the front, keeping their order: move(from, to)
// takes slot from's state to slot to and leaves from idle.
template <class Busy, class Move>
void PackSlots(std::size_t slots, Busy busy, Move move) {
    std::size_t to = 0;
    for (std::size_t from = 0; from < slots; ++from) {
        if (!busy(from))
            continue;
        if (from != to)
            move(from, to);
        ++to;
    }
}

// Runs run(std::integral_constant<std::size_t, V>{}) with V the vectors the busy lanes fill,
// from kVectors down, until it returns false (cancelled) or busyLanes() is 0. run returns
// true when its lanes are done or when the busy ones would fit fewer vectors, which pack()
// then moves to the front.
template <std::size_t kVectors, class Run, class BusyLanes, class Pack>
bool RunOnFewerVectors(std::size_t lanesPerVector, Run run, BusyLanes busyLanes, Pack pack) {
    std::size_t vectors = kVectors;
    for (;;) {
        const bool going = [&]<std::size_t... I>(std::index_sequence<I...>) {
            bool result = true;
            // Exactly one of the vector counts 1 .. kVectors matches.
            ((vectors == I + 1 ? (result = run(std::integral_constant<std::size_t, I + 1>{}), true)
                               : false) ||
             ...);
            return result;
        }
        (std::make_index_sequence<kVectors>{});
        if (!going)
            return false;
        const std::size_t busy = busyLanes();
        if (busy == 0)
            return true;
        pack();
        vectors = (busy + lanesPerVector - 1) / lanesPerVector;
    }
}

} // namespace kurbo::render
