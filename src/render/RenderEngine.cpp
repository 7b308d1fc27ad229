#include "RenderEngine.h"

#include "FastKernel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <thread>
#include <vector>

namespace kurbo::render {

namespace {

// A row is split into chunks of this many columns, so that several workers share a row and
// one slow row does not hold up the drawing. Even, so that every chunk starts at an even
// column.
constexpr std::int32_t kChunkColumns = 512;

// The work of one render, divided into tasks that are handed out step by step. Pair p is
// the even row 2p with the odd row 2p - 1 above it (pair 0 is row 0 alone). Step s hands out
// the odd row of pair s first, as the drawing needs it soonest, then the odd columns of pair
// s + lag and the even columns of pair s + 2 lag. So every task depends only on tasks handed
// out at least one step before, and with enough lag for the pool those have mostly finished
// when it starts: a worker seldom waits in the middle of the picture.
enum class TaskKind { FirstRow, EvenColumns, OddColumns, OddRow, Nothing };

struct Task {
    TaskKind kind = TaskKind::Nothing;
    std::int32_t pair = 0; // the even row is 2 * pair, the odd row 2 * pair - 1
    std::int32_t chunk = 0;
};

// Per chunk and ring slot, the number of the pair whose part is finished, plus one, so that
// a slot needs no clearing when it is reused for a later pair.
class Stamps {
public:
    void reset(std::int32_t slots, std::int32_t chunks) {
        m_chunks = chunks;
        m_stamps = std::make_unique<std::atomic<std::int32_t>[]>(std::size_t(slots) * chunks);
        for (std::size_t k = 0; k < std::size_t(slots) * chunks; ++k)
            m_stamps[k].store(0, std::memory_order_relaxed);
    }
    std::atomic<std::int32_t>& at(std::int32_t slot, std::int32_t chunk) {
        return m_stamps[std::size_t(slot) * m_chunks + chunk];
    }

private:
    std::int32_t m_chunks = 0;
    std::unique_ptr<std::atomic<std::int32_t>[]> m_stamps;
};

// Everything the workers read and write during one render. The points are formed here, on
// the calling thread, by the same chains of additions RunRowScheme uses; the workers only
// look them up.
struct Render {
    std::int32_t w = 0;
    std::int32_t n = 0;
    std::int32_t pairs = 0;
    std::int32_t chunks = 0;
    std::int32_t ring = 0;
    std::int32_t lag = 1;
    std::int64_t taskCount = 0;

    std::vector<double> realStep; // RealMin + step + step ..., columns 0..w
    std::vector<double> realEven; // RealMin + 2 step + 2 step ..., the even columns
    std::vector<double> realOdd;  // (RealMin + step) + 2 step ..., the odd columns
    std::vector<double> imagEven; // the even rows 0, 2, 4, ..., by pair
    std::vector<double> imagOdd;  // the odd rows 1, 3, ..., by pair (index 0 unused)

    std::vector<std::vector<std::int32_t>> evenRows; // ring of rows 2p, slot p % ring
    std::vector<std::vector<std::int32_t>> oddRows;  // ring of rows 2p - 1, slot p % ring
    Stamps evenDone;                                 // the even columns of row 2p
    Stamps fullDone;                                 // all of row 2p (row 0 as pair 0)
    Stamps oddDone;                                  // row 2p - 1

    std::atomic<std::int64_t> nextTask{0};
    std::atomic<std::int32_t> drawnStages{0};
    std::atomic<bool> cancel{false};
    // Bumped after every change anybody may be waiting for; all waits sleep on it.
    std::atomic<std::uint32_t> progress{0};
    std::atomic<unsigned> finishedWorkers{0};

    void announce() {
        progress.fetch_add(1, std::memory_order_acq_rel);
        progress.notify_all();
    }

    // Waits until ready() holds; returns false if the render was cancelled first.
    template <class Ready>
    bool waitFor(Ready ready) {
        for (;;) {
            const std::uint32_t seen = progress.load(std::memory_order_acquire);
            if (ready())
                return true;
            if (cancel.load(std::memory_order_acquire))
                return false;
            progress.wait(seen, std::memory_order_acquire);
        }
    }

    bool chunkDone(Stamps& stamps, std::int32_t pair, std::int32_t chunk) {
        return stamps.at(pair % ring, chunk).load(std::memory_order_acquire) >= pair + 1;
    }

    void markDone(Stamps& stamps, std::int32_t pair, std::int32_t chunk) {
        stamps.at(pair % ring, chunk).store(pair + 1, std::memory_order_release);
        announce();
    }

    Task task(std::int64_t t) const {
        Task task;
        const std::int64_t perStep = 3 * std::int64_t(chunks);
        const std::int32_t step = std::int32_t(t / perStep) - 2 * lag;
        const std::int32_t r = std::int32_t(t % perStep);
        task.chunk = r % chunks;
        switch (r / chunks) {
        case 0:
            task.pair = step;
            if (step >= 1 && step <= pairs)
                task.kind = TaskKind::OddRow;
            break;
        case 1:
            task.pair = step + lag;
            if (task.pair >= 1 && task.pair <= pairs)
                task.kind = TaskKind::OddColumns;
            break;
        default:
            task.pair = step + 2 * lag;
            if (task.pair == 0)
                task.kind = TaskKind::FirstRow;
            else if (task.pair >= 1 && task.pair <= pairs)
                task.kind = TaskKind::EvenColumns;
            break;
        }
        return task;
    }

    // A task of pair p may overwrite its ring slots only when the rows they held have been
    // drawn and every row that copies from them is finished; both hold once the drawing has
    // passed pair p + 1 - ring.
    bool slotFree(const Task& task) const {
        return drawnStages.load(std::memory_order_acquire) >= task.pair + 2 - ring;
    }
};

struct Scratch {
    std::vector<double> reals;
    std::vector<std::int32_t> cells;
    std::vector<std::int32_t> results;

    void reserve(std::size_t size) {
        reals.resize(size);
        cells.resize(size);
        results.resize(size);
    }
};

// Computes the gathered points of one row and puts their indexes into their cells.
bool computeGathered(Render& r, double imag, std::size_t count, Scratch& s,
                     std::vector<std::int32_t>& row) {
    if (count == 0)
        return true;
    if (!ComputeRow(imag, s.reals.data(), count, r.n, s.results.data(), &r.cancel))
        return false;
    for (std::size_t k = 0; k < count; ++k)
        row[s.cells[k]] = s.results[k];
    return true;
}

bool runTask(Render& r, const Task& task, Scratch& s) {
    if (task.kind == TaskKind::Nothing)
        return true;
    if (!r.waitFor([&] { return r.slotFree(task); }))
        return false;
    const std::int32_t begin = task.chunk * kChunkColumns;
    const std::int32_t end = std::min(begin + kChunkColumns, r.w + 1);
    const std::int32_t p = task.pair;
    switch (task.kind) {
    case TaskKind::FirstRow: {
        std::vector<std::int32_t>& row = r.evenRows[0];
        if (!ComputeRow(r.imagEven[0], r.realStep.data() + begin, std::size_t(end - begin), r.n,
                        row.data() + begin, &r.cancel))
            return false;
        r.markDone(r.fullDone, 0, task.chunk);
        return true;
    }
    case TaskKind::EvenColumns: {
        std::vector<std::int32_t>& row = r.evenRows[p % r.ring];
        const std::size_t count = std::size_t(end - begin + 1) / 2;
        if (!ComputeRow(r.imagEven[p], r.realEven.data() + begin / 2, count, r.n, s.results.data(),
                        &r.cancel))
            return false;
        for (std::size_t k = 0; k < count; ++k)
            row[begin + 2 * k] = s.results[k];
        // When w is odd, the even rows never compute their last cell: it keeps the 0 it was
        // created with.
        if (end == r.w + 1 && r.w % 2 == 1)
            row[r.w] = 0;
        r.markDone(r.evenDone, p, task.chunk);
        return true;
    }
    case TaskKind::OddColumns: {
        if (!r.waitFor([&] {
                return r.chunkDone(r.evenDone, p, task.chunk) &&
                       (task.chunk + 1 >= r.chunks || r.chunkDone(r.evenDone, p, task.chunk + 1));
            }))
            return false;
        std::vector<std::int32_t>& row = r.evenRows[p % r.ring];
        std::size_t count = 0;
        for (std::int32_t j = begin + 1; j < end && j <= r.w - 1; j += 2) {
            if (row[j - 1] == row[j + 1]) {
                row[j] = row[j - 1];
            } else {
                s.reals[count] = r.realOdd[(j - 1) / 2];
                s.cells[count++] = j;
            }
        }
        if (!computeGathered(r, r.imagEven[p], count, s, row))
            return false;
        r.markDone(r.fullDone, p, task.chunk);
        return true;
    }
    case TaskKind::OddRow: {
        if (!r.waitFor([&] {
                return r.chunkDone(r.fullDone, p, task.chunk) &&
                       r.chunkDone(r.fullDone, p - 1, task.chunk);
            }))
            return false;
        const std::vector<std::int32_t>& above = r.evenRows[(p - 1) % r.ring];
        const std::vector<std::int32_t>& below = r.evenRows[p % r.ring];
        std::vector<std::int32_t>& row = r.oddRows[p % r.ring];
        std::size_t count = 0;
        for (std::int32_t j = begin; j < end; ++j) {
            if (above[j] == below[j]) {
                row[j] = above[j];
            } else {
                s.reals[count] = r.realStep[j];
                s.cells[count++] = j;
            }
        }
        if (!computeGathered(r, r.imagOdd[p], count, s, row))
            return false;
        r.markDone(r.oddDone, p, task.chunk);
        return true;
    }
    case TaskKind::Nothing:
        break;
    }
    return true;
}

} // namespace

struct RenderEngine::Impl {
    std::vector<std::thread> workers;
    std::atomic<std::uint32_t> generation{0};
    std::atomic<bool> shutdown{false};
    std::atomic<bool> running{false};
    std::atomic<unsigned> busy{0};
    Render* current = nullptr;

    void work() {
        Scratch scratch;
        scratch.reserve(kChunkColumns);
        std::uint32_t seen = 0;
        for (;;) {
            generation.wait(seen, std::memory_order_acquire);
            seen = generation.load(std::memory_order_acquire);
            if (shutdown.load(std::memory_order_acquire))
                return;
            busy.fetch_add(1, std::memory_order_acq_rel);
            Render& r = *current;
            while (!r.cancel.load(std::memory_order_acquire)) {
                const std::int64_t t = r.nextTask.fetch_add(1, std::memory_order_relaxed);
                if (t >= r.taskCount || !runTask(r, r.task(t), scratch))
                    break;
            }
            // After this the worker does not touch the render again.
            busy.fetch_sub(1, std::memory_order_acq_rel);
            r.finishedWorkers.fetch_add(1, std::memory_order_acq_rel);
            r.finishedWorkers.notify_all();
        }
    }

    void start(Render& r) {
        current = &r;
        generation.fetch_add(1, std::memory_order_acq_rel);
        generation.notify_all();
    }

    void finish(Render& r) {
        const unsigned all = unsigned(workers.size());
        for (unsigned done = r.finishedWorkers.load(std::memory_order_acquire); done != all;
             done = r.finishedWorkers.load(std::memory_order_acquire))
            r.finishedWorkers.wait(done, std::memory_order_acquire);
        current = nullptr;
    }
};

RenderEngine::RenderEngine(unsigned threads) : m_impl(std::make_unique<Impl>()) {
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    m_impl->workers.reserve(threads);
    for (unsigned k = 0; k < threads; ++k)
        m_impl->workers.emplace_back([impl = m_impl.get()] { impl->work(); });
}

RenderEngine::~RenderEngine() {
    m_impl->shutdown.store(true, std::memory_order_release);
    m_impl->generation.fetch_add(1, std::memory_order_acq_rel);
    m_impl->generation.notify_all();
    for (std::thread& worker : m_impl->workers)
        worker.join();
}

unsigned RenderEngine::threadCount() const {
    return unsigned(m_impl->workers.size());
}

unsigned RenderEngine::busyWorkers() const {
    return m_impl->busy.load(std::memory_order_acquire);
}

bool RenderEngine::run(const RenderJob& job, RowBuffers& b, RowSink& sink) {
    if (m_impl->running.exchange(true, std::memory_order_acq_rel)) {
        // Called again from an event check of the render in progress: the pool is busy with
        // that one, so this render is done here, without workers.
        return RunRowScheme(job, b, sink, FastKernel());
    }
    struct ClearRunning {
        std::atomic<bool>& running;
        ~ClearRunning() { running.store(false, std::memory_order_release); }
    } clearRunning{m_impl->running};

    const std::int32_t w = job.w;
    if (w <= 0)
        return true;
    const RenderGeometry g = MakeGeometry(job);

    Render r;
    r.w = w;
    r.n = job.rechentiefe;
    r.pairs = job.h >= 2 ? job.h / 2 : 0;
    r.chunks = (w + 1 + kChunkColumns - 1) / kChunkColumns;
    const unsigned threads = threadCount();
    // The pool works on about threads tasks at once, which span that many steps of 3 chunks
    // tasks; a lag of one step more keeps the tasks a task depends on out of that span.
    r.lag = 1 + std::int32_t((threads + 3 * r.chunks - 1) / (3 * r.chunks));
    r.ring = 2 * r.lag + 7;
    r.taskCount = 3 * std::int64_t(r.chunks) * (r.pairs + 2 * r.lag + 1);

    r.realStep.resize(w + 1);
    double x = job.region.RealMin;
    for (std::int32_t j = 0; j <= w; ++j) {
        r.realStep[j] = x;
        x = x + g.step;
    }
    r.realEven.resize(w / 2 + 1);
    x = job.region.RealMin;
    for (std::int32_t j = 0; j <= w; j += 2) {
        r.realEven[j / 2] = x;
        x = x + g.step2;
    }
    r.realOdd.resize((w + 1) / 2);
    x = job.region.RealMin + g.step;
    for (std::int32_t j = 1; j <= w - 1; j += 2) {
        r.realOdd[(j - 1) / 2] = x;
        x = x + g.step2;
    }
    r.imagEven.resize(r.pairs + 1);
    r.imagOdd.resize(r.pairs + 1);
    double y = job.region.ImagMax;
    r.imagEven[0] = y;
    y = y - g.step2;
    for (std::int32_t p = 1; p <= r.pairs; ++p) {
        r.imagEven[p] = y;
        y = y + g.step;
        r.imagOdd[p] = y;
        y = y - g.step3;
    }

    r.evenRows.assign(r.ring, std::vector<std::int32_t>(w + 1, 0));
    r.oddRows.assign(r.ring, std::vector<std::int32_t>(w + 1, 0));
    r.evenDone.reset(r.ring, r.chunks);
    r.fullDone.reset(r.ring, r.chunks);
    r.oddDone.reset(r.ring, r.chunks);

    b.ZeileAlt.assign(w + 1, 0);
    b.ZeileMitte.assign(w + 1, 0);
    b.ZeileNeu.assign(w + 1, 0);

    m_impl->start(r);

    // While the row it must draw next is not finished, this thread computes tasks too. It
    // takes only tasks whose ring slots are free already: waiting for a slot would wait for
    // its own drawing. Everything such a task depends on was handed out before it, to a
    // thread that can finish it, so this never waits for itself.
    Scratch scratch;
    scratch.reserve(kChunkColumns);
    auto helpOnce = [&] {
        std::int64_t t = r.nextTask.load(std::memory_order_relaxed);
        while (t < r.taskCount) {
            const Task task = r.task(t);
            if (!r.slotFree(task))
                return false;
            if (r.nextTask.compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) {
                runTask(r, task, scratch);
                return true;
            }
        }
        return false;
    };
    auto waitRow = [&](Stamps& stamps, std::int32_t pair) {
        for (std::int32_t c = 0; c < r.chunks; ++c) {
            while (!r.chunkDone(stamps, pair, c)) {
                if (!helpOnce()) {
                    r.waitFor([&] { return r.chunkDone(stamps, pair, c); });
                    break;
                }
            }
        }
    };
    auto stop = [&] {
        r.cancel.store(true, std::memory_order_release);
        r.announce();
        m_impl->finish(r);
        return false;
    };

    waitRow(r.fullDone, 0);
    std::copy(r.evenRows[0].begin(), r.evenRows[0].end(), b.ZeileAlt.begin());
    sink.drawRow(0, b.ZeileAlt);
    if (!sink.checkEvents())
        return stop();
    r.drawnStages.store(1, std::memory_order_release);
    r.announce();

    for (std::int32_t p = 1; p <= r.pairs; ++p) {
        // Where the sequential scheme has just computed the even columns.
        if (!sink.checkEvents())
            return stop();
        waitRow(r.fullDone, p);
        const std::vector<std::int32_t>& even = r.evenRows[p % r.ring];
        std::copy(even.begin(), even.end(), b.ZeileNeu.begin());
        sink.drawRow(2 * p, b.ZeileNeu);
        if (!sink.checkEvents())
            return stop();
        waitRow(r.oddDone, p);
        const std::vector<std::int32_t>& odd = r.oddRows[p % r.ring];
        std::copy(odd.begin(), odd.end(), b.ZeileMitte.begin());
        sink.drawRow(2 * p - 1, b.ZeileMitte);
        if (!sink.checkEvents())
            return stop();
        b.ZeileAlt = b.ZeileNeu;
        r.drawnStages.store(p + 1, std::memory_order_release);
        r.announce();
    }
    m_impl->finish(r);
    return true;
}

} // namespace kurbo::render
