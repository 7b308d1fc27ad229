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
// column. Each chunk is a batch for the kernel, whose lanes run partly empty at the end of
// every batch; on V2 256 columns were 8 % slower than 512, and whole rows no faster.
constexpr std::int32_t kChunkColumns = 512;

// Pairs of rows the workers may be ahead of the drawing, at most. A few heavy chunks of one
// row, or a worker the system pauses, hold up the drawing and with it the reuse of ring
// slots, so the window must be deep enough that the pool finds other work meanwhile: on V2
// with 15 workers, 8 pairs were 30 % slower and 16 about 6 %; from 32 on no gain was
// measured, and 64 leave room for pauses under load. The rings take 2 * kRing * (w + 1)
// cells.
constexpr std::int32_t kRing = 64;

// The work of one render, divided into tasks. Pair p is the even row 2p with the odd row
// 2p - 1 above it (pair 0 is row 0 alone). A FullRow task computes one chunk of row 2p, even
// columns and then odd ones; it needs nothing but a free ring slot, because the one even
// column right of the chunk that its last odd column compares with is computed once more
// here rather than waited for. An OddRow task computes one chunk of row 2p - 1 and needs the
// same chunk of the rows 2p - 2 and 2p.
//
// Tasks are numbered in drawing order: the full rows of pair p, then its odd row, then pair
// p + 1. Nobody waits with a task in hand: a thread takes the first task in that order that
// nobody has taken and that is ready to run, and sleeps only when there is none.
enum class TaskKind { FullRow, OddRow, Nothing };

struct Task {
    TaskKind kind = TaskKind::Nothing;
    std::int32_t pair = 0; // the even row is 2 * pair, the odd row 2 * pair - 1
    std::int32_t chunk = 0;
};

// Per chunk and ring slot, the number of the pair whose part has reached some state, plus
// one, so that a slot needs no clearing when it is reused for a later pair.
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
    CellKernel* cells = nullptr; // computes the cells instead of the fast kernel when set
    std::int32_t w = 0;
    std::int32_t n = 0;
    std::int32_t pairs = 0;
    std::int32_t chunks = 0;
    std::int32_t ring = 0;
    std::int64_t taskCount = 0;

    std::vector<double> realStep; // RealMin + step + step ..., columns 0..w
    std::vector<double> realEven; // RealMin + 2 step + 2 step ..., the even columns
    std::vector<double> realOdd;  // (RealMin + step) + 2 step ..., the odd columns
    std::vector<double> imagEven; // the even rows 0, 2, 4, ..., by pair
    std::vector<double> imagOdd;  // the odd rows 1, 3, ..., by pair (index 0 unused)

    std::vector<std::vector<std::int32_t>> evenRows; // ring of rows 2p, slot p % ring
    std::vector<std::vector<std::int32_t>> oddRows;  // ring of rows 2p - 1, slot p % ring
    Stamps fullTaken;                                // row 2p (row 0 as pair 0)
    Stamps fullDone;
    Stamps oddTaken; // row 2p - 1
    Stamps oddDone;

    // Every task before this one has been taken.
    std::atomic<std::int64_t> firstOpen{0};
    std::atomic<std::int32_t> drawnStages{0};
    std::atomic<bool> cancel{false};
    // Bumped after every change a sleeping thread may be waiting for; all sleeps are on it.
    // It is only notified when somebody sleeps, as the wake-up is a system call.
    std::atomic<std::uint32_t> progress{0};
    std::atomic<std::uint32_t> sleepers{0};
    std::atomic<unsigned> finishedWorkers{0};

    void announce() {
        progress.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) != 0)
            progress.notify_all();
    }

    // Sleeps until progress moves on from seen. The sleeper is counted before progress is
    // looked at again, and announce() bumps progress before it looks at the count, so either
    // the sleeper sees the new progress or the announcer sees the sleeper.
    void sleep(std::uint32_t seen) {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (progress.load(std::memory_order_seq_cst) == seen &&
            !cancel.load(std::memory_order_acquire))
            progress.wait(seen, std::memory_order_seq_cst);
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }

    bool reached(Stamps& stamps, std::int32_t pair, std::int32_t chunk) {
        return stamps.at(pair % ring, chunk).load(std::memory_order_acquire) >= pair + 1;
    }

    void markDone(Stamps& stamps, std::int32_t pair, std::int32_t chunk) {
        stamps.at(pair % ring, chunk).store(pair + 1, std::memory_order_release);
        announce();
    }

    Task task(std::int64_t t) const {
        Task task;
        const std::int64_t perPair = 2 * std::int64_t(chunks);
        task.pair = std::int32_t(t / perPair);
        const std::int32_t r = std::int32_t(t % perPair);
        task.chunk = r % chunks;
        if (r < chunks)
            task.kind = TaskKind::FullRow;
        else if (task.pair >= 1)
            task.kind = TaskKind::OddRow;
        return task;
    }

    // A task of pair p may overwrite its ring slots only when the rows they held have been
    // drawn and every row that copies from them is finished; both hold once the drawing has
    // passed pair p + 1 - ring.
    bool slotFree(std::int32_t pair) const {
        return drawnStages.load(std::memory_order_acquire) >= pair + 2 - ring;
    }

    Stamps& taken(const Task& task) {
        return task.kind == TaskKind::FullRow ? fullTaken : oddTaken;
    }

    bool ready(const Task& task) {
        if (task.kind != TaskKind::OddRow)
            return true;
        return reached(fullDone, task.pair, task.chunk) &&
               reached(fullDone, task.pair - 1, task.chunk);
    }

    // Takes the first open task that can run now; Nothing when there is none. Every task
    // before firstOpen has been taken, and the scan moves firstOpen past the taken tasks it
    // finds at its start.
    Task take() {
        const std::int64_t first = firstOpen.load(std::memory_order_acquire);
        std::int64_t t = first;
        bool prefix = true;
        for (; t < taskCount; ++t) {
            Task task = this->task(t);
            if (!slotFree(task.pair))
                break;
            bool isTaken = task.kind == TaskKind::Nothing;
            if (!isTaken) {
                std::atomic<std::int32_t>& stamp = taken(task).at(task.pair % ring, task.chunk);
                std::int32_t seen = stamp.load(std::memory_order_acquire);
                isTaken = seen >= task.pair + 1;
                if (!isTaken && ready(task)) {
                    if (stamp.compare_exchange_strong(seen, task.pair + 1,
                                                      std::memory_order_acq_rel)) {
                        if (prefix)
                            advanceFirstOpen(first, t + 1);
                        return task;
                    }
                    isTaken = true; // somebody else took it just now
                }
            }
            if (prefix && !isTaken) {
                advanceFirstOpen(first, t);
                prefix = false;
            }
        }
        if (prefix)
            advanceFirstOpen(first, t);
        return {};
    }

    void advanceFirstOpen(std::int64_t from, std::int64_t to) {
        if (to > from) {
            std::int64_t seen = from;
            while (seen < to &&
                   !firstOpen.compare_exchange_weak(seen, to, std::memory_order_acq_rel)) {
            }
        }
    }

    bool allTaken() const { return firstOpen.load(std::memory_order_acquire) >= taskCount; }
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

// Computes count cells of row y that follow one another at a stride of 1 or 2 from column
// first; reals are their points on the chain of that stride.
bool computeRun(Render& r, std::int32_t y, double imag, const double* reals, std::int32_t first,
                std::int32_t stride, std::size_t count, std::int32_t* out, Scratch& s) {
    if (!r.cells)
        return ComputeRow(imag, reals, count, r.n, out, &r.cancel);
    for (std::size_t k = 0; k < count; ++k)
        s.cells[k] = first + stride * std::int32_t(k);
    return r.cells->compute(y, {s.cells.data(), count}, {out, count}, r.n, r.cancel);
}

// Computes the gathered cells of row y (their columns in s.cells and, for the fast kernel,
// their points in s.reals) and puts their indexes into the row.
bool computeGathered(Render& r, std::int32_t y, double imag, std::size_t count, Scratch& s,
                     std::vector<std::int32_t>& row) {
    if (count == 0)
        return true;
    const bool done =
        r.cells
            ? r.cells->compute(y, {s.cells.data(), count}, {s.results.data(), count}, r.n, r.cancel)
            : ComputeRow(imag, s.reals.data(), count, r.n, s.results.data(), &r.cancel);
    if (!done)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        row[s.cells[k]] = s.results[k];
    return true;
}

bool runTask(Render& r, const Task& task, Scratch& s) {
    const std::int32_t begin = task.chunk * kChunkColumns;
    const std::int32_t end = std::min(begin + kChunkColumns, r.w + 1);
    const std::int32_t p = task.pair;
    switch (task.kind) {
    case TaskKind::FullRow: {
        std::vector<std::int32_t>& row = r.evenRows[p % r.ring];
        if (p == 0) {
            if (!computeRun(r, 0, r.imagEven[0], r.realStep.data() + begin, begin, 1,
                            std::size_t(end - begin), row.data() + begin, s))
                return false;
            r.markDone(r.fullDone, 0, task.chunk);
            return true;
        }
        // The even columns of the chunk, and the first one of the next chunk when the last
        // odd column here needs it; the kernel gives a point the same index wherever it is
        // computed.
        const std::size_t count = std::size_t(end - begin + 1) / 2;
        const bool right = end <= r.w;
        if (!computeRun(r, 2 * p, r.imagEven[p], r.realEven.data() + begin / 2, begin, 2,
                        count + (right ? 1 : 0), s.results.data(), s))
            return false;
        for (std::size_t k = 0; k < count; ++k)
            row[begin + 2 * k] = s.results[k];
        const std::int32_t rightCell = right ? s.results[count] : 0;
        // When w is odd, the even rows never compute their last cell: it keeps the 0 it was
        // created with.
        if (end == r.w + 1 && r.w % 2 == 1)
            row[r.w] = 0;
        std::size_t gathered = 0;
        for (std::int32_t j = begin + 1; j < end && j <= r.w - 1; j += 2) {
            const std::int32_t next = j + 1 < end ? row[j + 1] : rightCell;
            if (row[j - 1] == next) {
                row[j] = next;
            } else {
                s.reals[gathered] = r.realOdd[(j - 1) / 2];
                s.cells[gathered++] = j;
            }
        }
        if (!computeGathered(r, 2 * p, r.imagEven[p], gathered, s, row))
            return false;
        r.markDone(r.fullDone, p, task.chunk);
        return true;
    }
    case TaskKind::OddRow: {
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
        if (!computeGathered(r, 2 * p - 1, r.imagOdd[p], count, s, row))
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

// Where the drawing of a started render goes on at the next advance().
enum class Phase {
    Row0,        // draw row 0
    EvenColumns, // the check after the even columns of row 2p
    EvenRow,     // draw row 2p
    OddRow,      // draw row 2p - 1
    NextPair,    // keep row 2p as the row above and go on with pair p + 1
    Done,        // wait for the workers and finish
};

struct RenderEngine::Impl {
    std::vector<std::thread> workers;
    std::atomic<std::uint32_t> generation{0};
    std::atomic<bool> shutdown{false};
    std::atomic<unsigned> busy{0};
    Render* current = nullptr;

    // The render started on the drawing thread, and where its drawing stands.
    std::unique_ptr<Render> render;
    RowBuffers* buffers = nullptr;
    RowSink* sink = nullptr;
    Phase phase = Phase::Done;
    std::int32_t pair = 0;
    Step outcome = Step::Stopped;
    bool inAdvance = false;
    bool cancelRequested = false;
    Scratch scratch;

    void work() {
        Scratch own;
        own.reserve(kChunkColumns + 1);
        std::uint32_t seen = 0;
        for (;;) {
            generation.wait(seen, std::memory_order_acquire);
            seen = generation.load(std::memory_order_acquire);
            if (shutdown.load(std::memory_order_acquire))
                return;
            busy.fetch_add(1, std::memory_order_acq_rel);
            Render& r = *current;
            while (!r.cancel.load(std::memory_order_acquire)) {
                const std::uint32_t before = r.progress.load(std::memory_order_seq_cst);
                const Task task = r.take();
                if (task.kind != TaskKind::Nothing) {
                    if (!runTask(r, task, own))
                        break;
                } else if (r.allTaken()) {
                    break;
                } else {
                    r.sleep(before);
                }
            }
            // After this the worker does not touch the render again.
            busy.fetch_sub(1, std::memory_order_acq_rel);
            r.finishedWorkers.fetch_add(1, std::memory_order_acq_rel);
            r.finishedWorkers.notify_all();
        }
    }

    void wake(Render& r) {
        current = &r;
        generation.fetch_add(1, std::memory_order_acq_rel);
        generation.notify_all();
    }

    // Waits until every worker has left the render, then lets it go.
    void finish() {
        Render& r = *render;
        const unsigned all = unsigned(workers.size());
        for (unsigned done = r.finishedWorkers.load(std::memory_order_acquire); done != all;
             done = r.finishedWorkers.load(std::memory_order_acquire))
            r.finishedWorkers.wait(done, std::memory_order_acquire);
        current = nullptr;
        render.reset();
        buffers = nullptr;
        sink = nullptr;
        phase = Phase::Done;
    }

    void stop() {
        render->cancel.store(true, std::memory_order_release);
        render->announce();
        finish();
        outcome = Step::Stopped;
    }

    // While the row it must draw next is not finished, the drawing thread computes tasks
    // too, the first open ones in drawing order, which are the ones it is most likely to wait
    // for.
    void waitRow(Stamps& stamps, std::int32_t p) {
        Render& r = *render;
        for (std::int32_t c = 0; c < r.chunks; ++c) {
            for (;;) {
                const std::uint32_t before = r.progress.load(std::memory_order_seq_cst);
                if (r.reached(stamps, p, c))
                    break;
                const Task task = r.take();
                if (task.kind != TaskKind::Nothing)
                    runTask(r, task, scratch);
                else
                    r.sleep(before);
            }
        }
    }

    void drawn(std::int32_t stages) {
        render->drawnStages.store(stages, std::memory_order_release);
        render->announce();
    }

    void prepare(const RenderJob& job, RowBuffers& b, CellKernel* cells);
    Step advance();
};

void RenderEngine::Impl::prepare(const RenderJob& job, RowBuffers& b, CellKernel* cells) {
    const std::int32_t w = job.w;
    const RenderGeometry g = MakeGeometry(job);

    render = std::make_unique<Render>();
    Render& r = *render;
    r.cells = cells;
    r.w = w;
    r.n = job.rechentiefe;
    r.pairs = job.h >= 2 ? job.h / 2 : 0;
    r.chunks = (w + 1 + kChunkColumns - 1) / kChunkColumns;
    // A ring deeper than the picture never needs its slots again.
    r.ring = std::min(kRing, r.pairs + 2);
    r.taskCount = 2 * std::int64_t(r.chunks) * (r.pairs + 1);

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
    r.fullTaken.reset(r.ring, r.chunks);
    r.fullDone.reset(r.ring, r.chunks);
    r.oddTaken.reset(r.ring, r.chunks);
    r.oddDone.reset(r.ring, r.chunks);

    b.ZeileAlt.assign(w + 1, 0);
    b.ZeileMitte.assign(w + 1, 0);
    b.ZeileNeu.assign(w + 1, 0);
}

RenderEngine::Step RenderEngine::Impl::advance() {
    RowBuffers& b = *buffers;
    Render& r = *render;
    for (;;) {
        CheckAnswer answer = CheckAnswer::Continue;
        switch (phase) {
        case Phase::Row0:
            waitRow(r.fullDone, 0);
            std::copy(r.evenRows[0].begin(), r.evenRows[0].end(), b.ZeileAlt.begin());
            sink->drawRow(0, b.ZeileAlt);
            drawn(1);
            pair = 1;
            phase = r.pairs >= 1 ? Phase::EvenColumns : Phase::Done;
            answer = sink->checkEvents();
            break;
        case Phase::EvenColumns:
            // Where the sequential scheme has just computed the even columns.
            phase = Phase::EvenRow;
            answer = sink->checkEvents();
            break;
        case Phase::EvenRow: {
            waitRow(r.fullDone, pair);
            const std::vector<std::int32_t>& even = r.evenRows[pair % r.ring];
            std::copy(even.begin(), even.end(), b.ZeileNeu.begin());
            sink->drawRow(2 * pair, b.ZeileNeu);
            phase = Phase::OddRow;
            answer = sink->checkEvents();
            break;
        }
        case Phase::OddRow: {
            waitRow(r.oddDone, pair);
            const std::vector<std::int32_t>& odd = r.oddRows[pair % r.ring];
            std::copy(odd.begin(), odd.end(), b.ZeileMitte.begin());
            sink->drawRow(2 * pair - 1, b.ZeileMitte);
            drawn(pair + 1);
            phase = Phase::NextPair;
            answer = sink->checkEvents();
            break;
        }
        case Phase::NextPair:
            b.ZeileAlt = b.ZeileNeu;
            ++pair;
            phase = pair <= r.pairs ? Phase::EvenColumns : Phase::Done;
            break;
        case Phase::Done:
            finish();
            outcome = Step::Finished;
            return outcome;
        }
        if (cancelRequested)
            answer = CheckAnswer::Stop;
        if (answer == CheckAnswer::Stop) {
            stop();
            return outcome;
        }
        if (answer == CheckAnswer::Pause)
            return Step::Paused;
    }
}

RenderEngine::RenderEngine(unsigned threads) : m_impl(std::make_unique<Impl>()) {
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    m_impl->scratch.reserve(kChunkColumns + 1);
    m_impl->workers.reserve(threads);
    for (unsigned k = 0; k < threads; ++k)
        m_impl->workers.emplace_back([impl = m_impl.get()] { impl->work(); });
}

RenderEngine::~RenderEngine() {
    cancel();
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

void RenderEngine::start(const RenderJob& job, RowBuffers& buffers, RowSink& sink,
                         CellKernel* cells) {
    Impl& m = *m_impl;
    assert(!m.inAdvance);
    cancel();
    m.cancelRequested = false;
    if (job.w <= 0) {
        // Nothing to compute: the render is complete at once.
        m.outcome = Step::Finished;
        return;
    }
    m.prepare(job, buffers, cells);
    m.buffers = &buffers;
    m.sink = &sink;
    m.phase = Phase::Row0;
    m.outcome = Step::Paused;
    m.wake(*m.render);
}

RenderEngine::Step RenderEngine::advance() {
    Impl& m = *m_impl;
    if (!m.render || m.inAdvance)
        return m.outcome;
    m.inAdvance = true;
    const Step step = m.advance();
    m.inAdvance = false;
    return step;
}

void RenderEngine::cancel() {
    Impl& m = *m_impl;
    if (m.inAdvance) {
        m.cancelRequested = true;
        return;
    }
    if (m.render)
        m.stop();
}

bool RenderEngine::run(const RenderJob& job, RowBuffers& buffers, RowSink& sink,
                       CellKernel* cells) {
    if (m_impl->inAdvance) {
        // Called again from an event check of the render in progress: the pool is busy with
        // that one, so this render is done here, without workers.
        return cells ? RunRowScheme(job, buffers, sink, *cells)
                     : RunRowScheme(job, buffers, sink, FastKernel());
    }
    start(job, buffers, sink, cells);
    Step step = advance();
    while (step == Step::Paused)
        step = advance();
    return step == Step::Finished;
}

} // namespace kurbo::render
