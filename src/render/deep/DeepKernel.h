#pragma once
#include "DeepPicture.h"
#include "EarlyStart.h"
#include "Perturbation.h"

#include "render/RowScheme.h"

#include <mutex>

namespace kurbo::render::deep {

// A deep picture as a cell kernel for the row scheme and the render engine, summing what the
// perturbation did over all threads.
class DeepCellKernel final : public render::CellKernel {
public:
    explicit DeepCellKernel(const DeepPicture& picture) : m_picture(&picture) {}
    explicit DeepCellKernel(const EarlyPicture& picture) : m_early(&picture) {}

    bool compute(std::int32_t y, std::span<const std::int32_t> xs, std::span<std::int32_t> out,
                 std::int32_t rechentiefe, const std::atomic<bool>& cancel) override;

    PerturbationCounters counters() const;

private:
    const DeepPicture* m_picture = nullptr; // one of the two
    const EarlyPicture* m_early = nullptr;
    mutable std::mutex m_mutex;
    PerturbationCounters m_counters;
};

} // namespace kurbo::render::deep
