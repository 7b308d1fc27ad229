#include "EarlyStart.h"

#include "ReferenceOrbit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace kurbo::render::deep {

WholeOrbit::WholeOrbit(const DeepView& view, std::int64_t precisionBits, unsigned threads)
    : m_thread([this, view, precisionBits, threads] {
          std::unique_ptr<DeepReference> reference;
          std::unique_ptr<DeepPicture> picture;
          try {
              auto orbit = ComputeReferenceOrbit(view.re, view.im, view.depth, precisionBits,
                                                 [this](double done) {
                                                     report(done);
                                                     return !m_stop.load();
                                                 });
              if (orbit) {
                  reference = std::make_unique<DeepReference>(std::move(*orbit));
                  if (m_pictureWanted.load())
                      picture =
                          std::make_unique<DeepPicture>(*reference, view, BlaUse::On, threads);
              }
          } catch (...) {
              m_failure = std::current_exception();
          }
          std::unique_lock lock(m_mutex);
          m_reference = std::move(reference);
          if (m_pictureWanted.load())
              m_picture = std::move(picture);
          m_ready.store(true, std::memory_order_release);
          m_done.notify_all();
          lock.unlock();
          report(1.0);
      }) {}

WholeOrbit::~WholeOrbit() {
    // Nobody waits for the work any more: an orbit still being computed ends within 256 steps.
    m_stop = true;
    m_thread.join();
}

void WholeOrbit::report(double done) {
    const std::lock_guard lock(m_progressMutex);
    if (m_progress)
        m_progress(done);
}

void WholeOrbit::reportTo(std::function<void(double)> progress) {
    const std::lock_guard lock(m_progressMutex);
    m_progress = std::move(progress);
}

void WholeOrbit::letPictureGo() {
    m_pictureWanted = false;
    std::unique_ptr<DeepPicture> picture;
    const std::lock_guard lock(m_mutex);
    picture = std::move(m_picture);
}

void WholeOrbit::wait() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return ready(); });
    if (m_failure)
        std::rethrow_exception(m_failure);
}

DeepReference& WholeOrbit::reference() {
    wait();
    return *m_reference;
}

const DeepPicture* WholeOrbit::picture(const std::atomic<bool>* cancel) {
    if (!cancel) {
        wait();
        return m_picture.get();
    }
    // The cancel flag is set without a word to this thread, so it is looked at now and then.
    std::unique_lock lock(m_mutex);
    while (!m_done.wait_for(lock, std::chrono::milliseconds(5), [this] { return ready(); }))
        if (cancel->load(std::memory_order_relaxed))
            return nullptr;
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_picture.get();
}

bool EarlyPicture::Pays(const DeepView& view, unsigned threads) {
    return view.depth >= kLeastDepth && threads >= 2 &&
           PathOf(PixelStep(view.width, view.w)) == NumberPath::Double;
}

EarlyPicture::EarlyPicture(const DeepView& view, std::int64_t precisionBits, unsigned threads)
    : m_view(view), m_whole(std::make_shared<WholeOrbit>(view, precisionBits, threads)),
      m_rowState(std::size_t(view.h) / 2 + 1), m_rows(m_rowState.size()),
      m_nextAhead(std::int32_t(m_rowState.size()) - 1) {
    // The rows computed ahead are kept for the whole picture: not more of them than fill
    // kAheadBytes.
    constexpr std::size_t kAheadBytes = std::size_t(64) << 20;
    const std::size_t rowBytes = (std::size_t(view.w) + 1) * sizeof(std::int32_t);
    m_lowestAhead = std::max<std::int32_t>(
        0, std::int32_t(m_rowState.size()) -
               std::int32_t(std::max<std::size_t>(kAheadBytes / rowBytes, 1)));
    auto prefix = ComputeReferenceOrbit(view.re, view.im, kPrefixSteps, precisionBits);
    // An orbit that escapes within the first steps is whole already: its picture is left to the
    // whole orbit's, which is made as fast.
    if (prefix->escaped || view.depth <= kPrefixSteps)
        return;
    m_prefix = std::make_unique<DeepReference>(std::move(*prefix));
    m_early = std::make_unique<DeepPicture>(*m_prefix, view, DeepPicture::OverPrefix{});
    // A pixel's reference index is at most one above its count: one that escaped with a count
    // below settledBelow - 1 made every pass below settledBelow, and so did one that reached
    // the depth, though its last run may have ended beyond.
    m_leastUnsettledCount = m_early->settledBelow() - 1;
    if (m_leastUnsettledCount < 1) {
        m_early.reset();
        return;
    }
    m_xs.resize(std::size_t(view.w) + 1);
    std::iota(m_xs.begin(), m_xs.end(), 0);
}

EarlyPicture::~EarlyPicture() {
    // The band may keep the orbit for the next frames, which make pictures of their own.
    m_whole->letPictureGo();
}

bool EarlyPicture::computeEarly(std::int32_t y, std::span<const std::int32_t> xs, std::int32_t* out,
                                const std::atomic<bool>* cancel,
                                PerturbationCounters& counters) const {
    const std::int32_t depth = m_early->view().depth;
    if (!m_early->computeCells(y, xs, out, cancel, counters))
        return false;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const std::int32_t count = depth - out[k];
        if (count != depth && count >= m_leastUnsettledCount)
            out[k] = kUnsettled;
    }
    return true;
}

bool EarlyPicture::computeRowAhead(const std::atomic<bool>* cancel,
                                   PerturbationCounters& counters) const {
    for (;;) {
        if (m_nextAhead.load(std::memory_order_relaxed) < m_lowestAhead)
            return false;
        const std::int32_t row = m_nextAhead.fetch_sub(1, std::memory_order_relaxed);
        if (row < m_lowestAhead)
            return false;
        int expected = kNotBegun;
        if (!m_rowState[std::size_t(row)].compare_exchange_strong(expected, kBegun))
            continue;
        std::vector<std::int32_t> cells(m_xs.size());
        if (!computeEarly(2 * row, m_xs, cells.data(), cancel, counters))
            return false;
        m_rows[std::size_t(row)] = std::move(cells);
        m_rowState[std::size_t(row)].store(kDone, std::memory_order_release);
        return true;
    }
}

bool EarlyPicture::aheadDone(std::int32_t y) const {
    const std::size_t row = std::size_t(y) / 2;
    return y % 2 == 0 && row < m_rowState.size() &&
           m_rowState[row].load(std::memory_order_acquire) == kDone;
}

bool EarlyPicture::computeCells(std::int32_t y, std::span<const std::int32_t> xs, std::int32_t* out,
                                const std::atomic<bool>* cancel,
                                PerturbationCounters& counters) const {
    std::vector<std::int32_t> rest;
    std::vector<std::size_t> where;
    // Once the whole orbit's picture is there, only rows computed ahead are worth a look.
    if (m_early && (!m_whole->ready() || aheadDone(y))) {
        const std::size_t row = std::size_t(y) / 2;
        int state = kNotBegun;
        if (y % 2 == 0 && row < m_rowState.size()) {
            // The row is not computed ahead once the render has come to it.
            m_rowState[row].compare_exchange_strong(state, kBegun);
        }
        if (state == kDone) {
            // The render may ask for a row in parts.
            const std::vector<std::int32_t>& cells = m_rows[row];
            for (std::size_t k = 0; k < xs.size(); ++k)
                out[k] = cells[std::size_t(xs[k])];
        } else {
            if (!computeEarly(y, xs, out, cancel, counters))
                return false;
        }
        for (std::size_t k = 0; k < xs.size(); ++k) {
            if (out[k] == kUnsettled) {
                rest.push_back(xs[k]);
                where.push_back(k);
            }
        }
        if (rest.empty())
            return true;
        while (!m_whole->ready() && computeRowAhead(cancel, counters))
            if (cancel && cancel->load(std::memory_order_relaxed))
                return false;
    } else {
        rest.assign(xs.begin(), xs.end());
        where.resize(xs.size());
        std::iota(where.begin(), where.end(), std::size_t(0));
    }
    const DeepPicture* picture = m_whole->picture(cancel);
    if (!picture)
        return false;
    std::vector<std::int32_t> cells(rest.size());
    if (!picture->computeCells(y, rest, cells.data(), cancel, counters))
        return false;
    for (std::size_t k = 0; k < rest.size(); ++k)
        out[where[k]] = cells[k];
    return true;
}

} // namespace kurbo::render::deep
