#pragma once
#include "DeepPicture.h"
#include "Perturbation.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace kurbo::render::deep {

// The orbit of a view's centre to the view's depth and the picture of the view over it, computed
// on a thread of its own from construction on, and given up when the object goes first.
class WholeOrbit {
public:
    WholeOrbit(const DeepView& view, std::int64_t precisionBits, unsigned threads);
    ~WholeOrbit();
    WholeOrbit(const WholeOrbit&) = delete;
    WholeOrbit& operator=(const WholeOrbit&) = delete;

    bool ready() const { return m_ready.load(std::memory_order_acquire); }
    // Where the orbit's share done (0..1) goes from now on, from the orbit's thread; nowhere
    // when empty.
    void reportTo(std::function<void(double)> progress);
    // The picture is not needed any more (the reference may be, for other pictures).
    void letPictureGo();
    // Wait until the work is done (rethrowing what it threw), or for the second until cancel
    // becomes true, then null.
    DeepReference& reference();
    const DeepPicture* picture(const std::atomic<bool>* cancel);

private:
    void wait();
    void report(double done);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pictureWanted{true};
    std::mutex m_progressMutex;
    std::function<void(double)> m_progress;
    std::unique_ptr<DeepReference> m_reference;
    std::unique_ptr<DeepPicture> m_picture;
    std::exception_ptr m_failure;
    std::atomic<bool> m_ready{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
};

// A deep picture begun before its reference orbit is complete. Many pixels need only the orbit's
// first steps: those that escape early, and those inside a minibrot that return to the
// reference's start at every period. Their cells are computed over those steps (a picture
// OverPrefix) while one more thread computes the whole orbit and the picture over it, which
// the other cells wait for. A thread that would wait computes rows ahead instead, from the
// bottom up, where the render comes last. Every cell comes out as the picture over the whole
// orbit gives it.
class EarlyPicture {
public:
    // The steps the early cells are computed over, and the least depth at which that pays: below
    // it the orbit takes a small share of the picture anyway.
    static constexpr std::int32_t kPrefixSteps = 4096;
    static constexpr std::int32_t kLeastDepth = 8 * kPrefixSteps;

    // Whether view, computed on `threads` threads, is begun early: of the double type, at depths
    // from kLeastDepth, on two threads or more.
    static bool Pays(const DeepView& view, unsigned threads);

    // Begins the picture of view over the orbit of its centre at precisionBits: the picture
    // over the whole orbit, like every table it builds, is made on up to `threads` threads.
    EarlyPicture(const DeepView& view, std::int64_t precisionBits, unsigned threads);
    ~EarlyPicture();

    const DeepView& view() const { return m_view; }
    // The reference index from which the passes over the first steps are not the whole orbit's
    // (DeepPicture::settledBelow); 0 where the picture is not begun early after all.
    std::int32_t settledBelow() const { return m_early ? m_early->settledBelow() : 0; }
    const std::shared_ptr<WholeOrbit>& whole() const { return m_whole; }

    // As DeepPicture::computeCells.
    bool computeCells(std::int32_t y, std::span<const std::int32_t> xs, std::int32_t* out,
                      const std::atomic<bool>* cancel, PerturbationCounters& counters) const;

private:
    // Cells of row y over the first steps; the ones they do not settle become kUnsettled.
    bool computeEarly(std::int32_t y, std::span<const std::int32_t> xs, std::int32_t* out,
                      const std::atomic<bool>* cancel, PerturbationCounters& counters) const;
    // Whether row y was computed ahead.
    bool aheadDone(std::int32_t y) const;
    // Computes the next row ahead; false when there is none left.
    bool computeRowAhead(const std::atomic<bool>* cancel, PerturbationCounters& counters) const;

    static constexpr std::int32_t kUnsettled = -1;
    enum RowState : int { kNotBegun, kBegun, kDone };

    DeepView m_view;
    std::shared_ptr<WholeOrbit> m_whole;
    std::unique_ptr<DeepReference> m_prefix;
    std::unique_ptr<DeepPicture> m_early;
    // A count this high or more, below the depth, may have read a pass beyond the settled ones.
    std::int32_t m_leastUnsettledCount = 0;
    std::vector<std::int32_t> m_xs; // 0 .. w
    // Rows computed ahead: the even rows, which the render computes whole.
    mutable std::vector<std::atomic<int>> m_rowState;
    mutable std::vector<std::vector<std::int32_t>> m_rows;
    mutable std::atomic<std::int32_t> m_nextAhead;
    std::int32_t m_lowestAhead = 0;
};

} // namespace kurbo::render::deep
