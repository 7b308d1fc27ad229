#include "DeepKernel.h"

#include <cassert>

namespace kurbo::render::deep {

bool DeepCellKernel::compute(std::int32_t y, std::span<const std::int32_t> xs,
                             std::span<std::int32_t> out, std::int32_t rechentiefe,
                             const std::atomic<bool>& cancel) {
    assert(rechentiefe == (m_picture ? m_picture->view() : m_early->view()).depth);
    (void)rechentiefe;
    PerturbationCounters local;
    const bool done = m_picture ? m_picture->computeCells(y, xs, out.data(), &cancel, local)
                                : m_early->computeCells(y, xs, out.data(), &cancel, local);
    const std::lock_guard lock(m_mutex);
    m_counters += local;
    return done;
}

PerturbationCounters DeepCellKernel::counters() const {
    const std::lock_guard lock(m_mutex);
    return m_counters;
}

} // namespace kurbo::render::deep
