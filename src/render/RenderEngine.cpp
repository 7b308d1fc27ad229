#include "RenderEngine.h"

#include "FastKernel.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kurbo::render {

namespace {

// A row is split into chunks of at most this many columns; the chunks of a row are made as
// equal as they can be, with an even width, so that every chunk starts at an even column.
// Each chunk is a batch for the kernel, whose lanes run partly empty and one after another
// at the end of every batch, so batches pay for being long: on V2 at 1920 x 1080 whole rows
// were 10 % faster than chunks of 512 columns with 1 and 2 threads and no slower with 15 (the
// ring keeps the workers busy while one slow row holds up the drawing). Only posters are cut.
constexpr std::int32_t kChunkColumns = 4096;

// Pairs of rows the workers may be ahead of the drawing, at most. A few heavy chunks of one
// row, or a worker the system pauses, hold up the drawing and with it the reuse of ring
// slots, so the window must be deep enough that the pool finds other work meanwhile: on V2
// with 15 workers, 8 pairs were 30 % slower and 16 about 6 %; from 32 on no gain was
// measured, and 64 leave room for pauses under load. The rings take 2 * kRing * (w + 1)
// cells.
constexpr std::int32_t kRing = 64;

using Clock = std::chrono::steady_clock;
using Nanos = std::int64_t;

Nanos now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// How the drawing thread decides how many workers to call into a render. It starts alone.
// Once the render has run for kFirstLook it estimates the work still to do from what the
// finished tasks cost (row 0 left out: it meets cold caches and the kernel's first call, and
// cost up to fifteen times the later rows of light pictures). A picture with less than
// kFirstShare of work left is not shared at all: the first worker costs the most, a thread
// made and started, and the drawing thread, which then waits for rows instead of computing
// them, draws them from colder caches; on light pictures that draw much (V1 and V3 at
// 640 x 480, 2 to 3 ms of work) sharing was slower than one thread on a machine busy with
// other work, where a new thread may wait milliseconds for a processor. Otherwise it calls as
// many workers as each get kShare of that work (below that, the rows that pass from one
// processor's cache to another, to the odd rows and to the drawing, cost more than a worker
// adds: on V3 at 1920 x 1080, 10 ms of work, fifteen threads took 7 % longer than eight when
// each was to get 0.4 ms), but one more at most than compute the rows as fast as the drawing
// takes them (beyond that they only sleep, or compete with the drawing for the processors and
// the memory: with twice as many, V1 and V3 at 7680 x 4320 on a busy machine took 10 to 20 %
// longer than with eight threads). It looks again at most every kLookEvery, as rows prove
// cheaper or dearer, and only ever adds workers: at most doubling their number for every row
// drawn, or every kGrowWait while none is, so that the cost of the drawing is known before
// many are called; and only once half of the workers called before have come, and while the
// drawing still has to wait for its rows.
constexpr Nanos kFirstLook = 150'000;
constexpr Nanos kLookEvery = 25'000;
constexpr Nanos kShare = 1'500'000;
constexpr Nanos kFirstShare = 4'000'000;
constexpr Nanos kGrowWait = 1'000'000;
// How long the drawing thread waits for the first worker it called before it calls another.
constexpr Nanos kCallAgain = 300'000;
// Work left per worker from which all of them are called at once instead of doubling.
constexpr Nanos kPlenty = 1'000'000;

// How long a thread that has nothing to do keeps looking before it sleeps. The work it waits
// for is often a chunk of a row that another thread is about to finish, and going to sleep
// and being woken costs two system calls and the wake-up latency.
constexpr Nanos kSpin = 4'000;
// The drawing thread looks longer: a sleep and a wake-up often move it to another processor,
// whose caches do not hold the sink's buffers, and on light pictures that more than doubled
// the time it took to draw a row.
constexpr Nanos kDrawerSpin = 50'000;

// How many pairs of rows beyond the row it waits for the drawing thread looks for a task. With
// few threads a worker is often computing the very row the drawing waits for, and the task that
// follows in order, the odd row above, needs that row too: looking one task ahead, the drawing
// thread of two idled for 7 % of V2, and with four pairs no longer at all.
constexpr std::int32_t kDrawerAhead = 4;

// How long the drawing thread waits for a chunk that a worker computes before it computes
// the chunk itself, at least; four times the average task if that is longer.
constexpr Nanos kRescueAfter = 200'000;

// Sleeps while word holds expected, at most timeout nanoseconds when that is not 0.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, Nanos timeout = 0) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    timespec limit{time_t(timeout / 1'000'000'000), long(timeout % 1'000'000'000)};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            timeout > 0 ? &limit : nullptr, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

// The stack of a worker. The C library gives a thread 8 MiB and keeps only 40 MiB of stacks
// for reuse, so joining a pool of fifteen unmapped most of them, a tenth of a millisecond
// each, at the end of every process. The kernels, MPFR's temporaries on the stack included,
// need far less.
constexpr std::size_t kWorkerStack = 2 * 1024 * 1024;

// Starts run on a thread with a stack of kWorkerStack bytes.
template <class Run>
pthread_t startThread(Run run) {
    auto* owned = new Run(std::move(run));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWorkerStack);
    pthread_t thread{};
    const int made = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            std::unique_ptr<Run> own(static_cast<Run*>(argument));
            (*own)();
            return nullptr;
        },
        owned);
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        // As std::thread would: a pool that cannot make its threads cannot go on.
        delete owned;
        throw std::system_error(made, std::generic_category(), "pthread_create");
    }
    return thread;
}

// Orders everything before it against everything after it, for all threads. ThreadSanitizer
// does not model fences; there a read-modify-write of one shared word gives the same
// guarantee: of two such calls, the later one sees what came before the earlier one.
void fullFence() {
#if defined(__SANITIZE_THREAD__)
    static std::atomic<std::uint32_t> word{0};
    word.fetch_add(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

// Threads that sleep until some condition holds, and the waking of them. A sleeper counts
// itself, then looks at its condition once more, then sleeps unless the word has moved; a
// waker makes the condition true, then looks at the count and, only when somebody sleeps,
// moves the word and makes the system call. The fences between the two steps on each side
// make sure that either the sleeper sees the condition or the waker sees the sleeper, so the
// common case (nobody asleep) costs the waker one fence and one load.
class Sleepers {
public:
    // Call before looking at the condition for the last time; then either sleep(seen) or
    // dontSleep().
    std::uint32_t prepare() {
        m_count.fetch_add(1, std::memory_order_seq_cst);
        fullFence();
        return m_word.load(std::memory_order_seq_cst);
    }
    void sleep(std::uint32_t seen, Nanos timeout = 0) {
        futexWait(m_word, seen, timeout);
        m_count.fetch_sub(1, std::memory_order_seq_cst);
    }
    void dontSleep() { m_count.fetch_sub(1, std::memory_order_seq_cst); }
    // Call after making the condition true.
    void wake(int count) {
        fullFence();
        if (m_count.load(std::memory_order_seq_cst) != 0) {
            m_word.fetch_add(1, std::memory_order_seq_cst);
            futexWake(m_word, count);
        }
    }
    void wakeAll() { wake(INT_MAX); }

private:
    alignas(64) std::atomic<std::uint32_t> m_word{0};
    std::atomic<std::uint32_t> m_count{0};
};

// Spins with the processor's pause hint until done() holds or kSpin has passed.
template <class Done>
bool spinUntil(Done done, Nanos spin = kSpin) {
    const Nanos until = now() + spin;
    for (;;) {
        for (int k = 0; k < 32; ++k) {
            if (done())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (now() > until)
            return done();
    }
}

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

// Per ring slot, the chunks finished in it over the whole render, so that the drawing thread
// sees a whole row finished with one load: the row of pair p is complete once its slot has
// counted the chunks of every pair that used it up to p.
class RowCounts {
public:
    void reset(std::int32_t slots, std::int32_t chunks, std::int32_t ring) {
        m_chunks = chunks;
        m_ring = ring;
        m_counts = std::make_unique<std::atomic<std::int32_t>[]>(std::size_t(slots));
        for (std::int32_t k = 0; k < slots; ++k)
            m_counts[k].store(0, std::memory_order_relaxed);
    }
    // For a ring whose first use of slot 0 is left out (there is no odd row in pair 0).
    void skipFirstOfSlot0() { m_counts[0].store(m_chunks, std::memory_order_relaxed); }
    // Counts a finished chunk of pair p; true when it was the last one of its row.
    bool add(std::int32_t p) {
        return m_counts[p % m_ring].fetch_add(1, std::memory_order_acq_rel) + 1 == target(p);
    }
    bool complete(std::int32_t p) const {
        return m_counts[p % m_ring].load(std::memory_order_acquire) >= target(p);
    }

private:
    std::int32_t target(std::int32_t p) const { return (p / m_ring + 1) * m_chunks; }

    std::int32_t m_chunks = 0;
    std::int32_t m_ring = 1;
    std::unique_ptr<std::atomic<std::int32_t>[]> m_counts;
};

// What one thread has computed in a render, for the drawing thread's estimate of the work,
// apart for the even rows and the odd ones: an odd row copies its cells where the neighbours
// agree and costs a thirtieth of an even row inside the set (V3), and the first tasks finished
// are mostly even rows. Each thread writes only its own, on a cache line of its own.
struct alignas(64) Cost {
    std::atomic<Nanos> nanos[2]{0, 0};
    std::atomic<std::int64_t> tasks[2]{0, 0};

    void clear() {
        for (int kind = 0; kind < 2; ++kind) {
            nanos[kind].store(0, std::memory_order_relaxed);
            tasks[kind].store(0, std::memory_order_relaxed);
        }
    }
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
    std::int32_t chunkColumns = 0;
    std::int32_t ring = 0;
    std::int32_t wakeBatch = 1; // drawn pairs after which sleeping workers are woken
    std::int64_t taskCount = 0;

    std::vector<double> realStep; // RealMin + step + step ..., columns 0..w
    std::vector<double> realEven; // RealMin + 2 step + 2 step ..., the even columns
    std::vector<double> realOdd;  // (RealMin + step) + 2 step ..., the odd columns
    std::vector<double> imagEven; // the even rows 0, 2, 4, ..., by pair
    std::vector<double> imagOdd;  // the odd rows 1, 3, ..., by pair (index 0 unused)

    // The rings of rows 2p and 2p - 1, slot p % ring, one after the other in one block. It is
    // left uninitialised: every cell of a row is written before the row counts as finished,
    // and zeroing a megabyte of new pages cost the start of a render half a millisecond that
    // the workers, touching the pages as they fill them, spread over the processors.
    std::unique_ptr<std::int32_t[]> rings;
    std::int32_t* evenRow(std::int32_t slot) const {
        return rings.get() + std::size_t(slot) * std::size_t(w + 1);
    }
    std::int32_t* oddRow(std::int32_t slot) const {
        return rings.get() + std::size_t(ring + slot) * std::size_t(w + 1);
    }
    Stamps fullTaken; // row 2p (row 0 as pair 0)
    Stamps fullDone;
    Stamps oddTaken; // row 2p - 1
    Stamps oddDone;
    Stamps fullPublished; // the thread that moves these copies its result into the ring
    Stamps oddPublished;
    Stamps oddPins; // threads reading the rows above and below for the odd chunk
    RowCounts fullCounts;
    RowCounts oddCounts;

    // Every task before this one has been taken.
    alignas(64) std::atomic<std::int64_t> firstOpen{0};
    alignas(64) std::atomic<std::int32_t> drawnStages{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> closing{false}; // the workers are to leave
    // Whether the tasks are still timed for the estimate of the work.
    std::atomic<bool> measuring{true};
    Sleepers idleWorkers;
    Sleepers drawer; // the drawing thread, waiting for a row
    // The task the drawing thread computes again because it waited too long for it, and the
    // flag that makes it give up when the first one is published meanwhile.
    alignas(64) std::atomic<std::int64_t> rescuing{-1};
    std::atomic<bool> abandon{false};
    // Workers inside the render: the drawing thread lets it go only when none is left.
    alignas(64) std::atomic<std::uint32_t> inside{0};
    std::atomic<std::uint32_t> joined{0}; // workers that have taken part
    std::atomic<std::uint32_t> called{0}; // workers called in, in the order of the pool

    bool reached(Stamps& stamps, std::int32_t pair, std::int32_t chunk) {
        return stamps.at(pair % ring, chunk).load(std::memory_order_acquire) >= pair + 1;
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
        if (task.kind == TaskKind::FullRow) {
            // The even row's slot last held row 2 (pair - ring), which the odd rows of the
            // pairs pair - ring and pair - ring + 1 read; none of them may still be reading.
            const std::int32_t below = task.pair - ring;
            return (below < 1 || pins(below, task.chunk) == 0) &&
                   (below + 1 < 1 || pins(below + 1, task.chunk) == 0);
        }
        return reached(fullDone, task.pair, task.chunk) &&
               reached(fullDone, task.pair - 1, task.chunk);
    }

    std::int32_t pins(std::int32_t pair, std::int32_t chunk) {
        return oddPins.at(pair % ring, chunk).load(std::memory_order_acquire);
    }
    void pin(const Task& task) {
        oddPins.at(task.pair % ring, task.chunk).fetch_add(1, std::memory_order_acq_rel);
    }
    void unpin(const Task& task) {
        oddPins.at(task.pair % ring, task.chunk).fetch_sub(1, std::memory_order_acq_rel);
    }

    // Takes the first open task before limit that can run now; Nothing when there is none.
    // Every task before firstOpen has been taken, and the scan moves firstOpen past the taken
    // tasks it finds at its start.
    Task take(std::int64_t limit) {
        const std::int64_t first = firstOpen.load(std::memory_order_acquire);
        std::int64_t t = first;
        bool prefix = true;
        for (; t < limit; ++t) {
            Task task = this->task(t);
            if (!slotFree(task.pair))
                break;
            bool isTaken = task.kind == TaskKind::Nothing;
            if (!isTaken) {
                std::atomic<std::int32_t>& stamp = taken(task).at(task.pair % ring, task.chunk);
                std::int32_t seen = stamp.load(std::memory_order_acquire);
                isTaken = seen >= task.pair + 1;
                if (!isTaken && ready(task)) {
                    // An odd chunk is pinned before it is taken, so that whoever sees it
                    // taken also sees the pin.
                    if (task.kind == TaskKind::OddRow)
                        pin(task);
                    if (stamp.compare_exchange_strong(seen, task.pair + 1,
                                                      std::memory_order_acq_rel)) {
                        if (prefix)
                            advanceFirstOpen(first, t + 1);
                        return task;
                    }
                    if (task.kind == TaskKind::OddRow)
                        unpin(task);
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

    Task take() { return take(taskCount); }

    // The tasks of a row end before this one.
    std::int64_t rowEnd(TaskKind kind, std::int32_t pair) const {
        return (2 * std::int64_t(pair) + (kind == TaskKind::FullRow ? 1 : 2)) * chunks;
    }

    bool allTaken() const { return firstOpen.load(std::memory_order_acquire) >= taskCount; }

    // Copies a computed chunk into its ring slot unless another thread has done so already,
    // and wakes whoever waits for what it completes: the drawing thread for a whole row, a
    // sleeping worker for an odd chunk that can now be computed.
    void publish(const Task& task, const std::int32_t* computed) {
        const bool full = task.kind == TaskKind::FullRow;
        const std::int32_t slot = task.pair % ring;
        std::atomic<std::int32_t>& claim =
            (full ? fullPublished : oddPublished).at(slot, task.chunk);
        std::int32_t seen = claim.load(std::memory_order_acquire);
        if (seen >= task.pair + 1 ||
            !claim.compare_exchange_strong(seen, task.pair + 1, std::memory_order_acq_rel))
            return;
        const std::int32_t begin = task.chunk * chunkColumns;
        const std::int32_t end = std::min(begin + chunkColumns, w + 1);
        std::int32_t* row = full ? evenRow(slot) : oddRow(slot);
        std::copy(computed, computed + (end - begin), row + begin);
        (full ? fullDone : oddDone)
            .at(slot, task.chunk)
            .store(task.pair + 1, std::memory_order_seq_cst);
        if (rescuing.load(std::memory_order_seq_cst) == code(task))
            abandon.store(true, std::memory_order_relaxed);
        if (full) {
            if (fullCounts.add(task.pair))
                drawer.wake(1);
            const bool oddReady =
                (task.pair >= 1 && reached(fullDone, task.pair - 1, task.chunk)) ||
                (task.pair < pairs && reached(fullDone, task.pair + 1, task.chunk));
            if (oddReady)
                idleWorkers.wake(1);
        } else if (oddCounts.add(task.pair)) {
            drawer.wake(1);
        }
    }

    // The task's place in the order of all tasks.
    std::int64_t code(const Task& task) const {
        return (2 * std::int64_t(task.pair) + (task.kind == TaskKind::FullRow ? 0 : 1)) * chunks +
               task.chunk;
    }

    bool rowComplete(TaskKind kind, std::int32_t pair) const {
        return kind == TaskKind::FullRow ? fullCounts.complete(pair) : oddCounts.complete(pair);
    }
};

struct Scratch {
    std::vector<double> reals;
    std::vector<std::int32_t> cells;
    std::vector<std::int32_t> results;
    std::vector<std::int32_t> out; // the cells of the chunk being computed

    // Grows the buffers to the chunks of the render at hand; a small picture after a poster
    // keeps them, but a thread that only ever sees small pictures never takes a poster's room.
    void fit(std::size_t size) {
        if (out.size() >= size)
            return;
        reals.resize(size);
        cells.resize(size);
        results.resize(size);
        out.resize(size);
    }
};

// Computes count cells of row y that follow one another at a stride of 1 or 2 from column
// first; reals are their points on the chain of that stride.
bool computeRun(Render& r, std::int32_t y, double imag, const double* reals, std::int32_t first,
                std::int32_t stride, std::size_t count, std::int32_t* out, Scratch& s,
                const std::atomic<bool>& cancel) {
    if (!r.cells)
        return ComputeRow(imag, reals, count, r.n, out, &cancel);
    for (std::size_t k = 0; k < count; ++k)
        s.cells[k] = first + stride * std::int32_t(k);
    return r.cells->compute(y, {s.cells.data(), count}, {out, count}, r.n, cancel);
}

// Computes the gathered cells of row y (their columns in s.cells and, for the fast kernel,
// their points in s.reals) and puts their indexes into s.out, which holds the columns from
// begin on.
bool computeGathered(Render& r, std::int32_t y, double imag, std::size_t count, Scratch& s,
                     std::int32_t begin, const std::atomic<bool>& cancel) {
    if (count == 0)
        return true;
    const bool done =
        r.cells
            ? r.cells->compute(y, {s.cells.data(), count}, {s.results.data(), count}, r.n, cancel)
            : ComputeRow(imag, s.reals.data(), count, r.n, s.results.data(), &cancel);
    if (!done)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        s.out[s.cells[k] - begin] = s.results[k];
    return true;
}

// Computes the chunk of a task into s.out. Nothing is written to the rings here: the result
// is published afterwards, by exactly one thread, so that a task may be computed twice.
bool runTask(Render& r, const Task& task, Scratch& s, const std::atomic<bool>& cancel,
             bool pinned) {
    s.fit(std::size_t(r.chunkColumns) + 1);
    const std::int32_t begin = task.chunk * r.chunkColumns;
    const std::int32_t end = std::min(begin + r.chunkColumns, r.w + 1);
    const std::int32_t p = task.pair;
    std::int32_t* out = s.out.data() - begin; // out[j] is the cell of column j
    switch (task.kind) {
    case TaskKind::FullRow: {
        if (p == 0)
            return computeRun(r, 0, r.imagEven[0], r.realStep.data() + begin, begin, 1,
                              std::size_t(end - begin), s.out.data(), s, cancel);
        // The even columns of the chunk, and the first one of the next chunk when the last
        // odd column here needs it; the kernel gives a point the same index wherever it is
        // computed.
        const std::size_t count = std::size_t(end - begin + 1) / 2;
        const bool right = end <= r.w;
        if (!computeRun(r, 2 * p, r.imagEven[p], r.realEven.data() + begin / 2, begin, 2,
                        count + (right ? 1 : 0), s.results.data(), s, cancel))
            return false;
        for (std::size_t k = 0; k < count; ++k)
            out[begin + 2 * std::int32_t(k)] = s.results[k];
        const std::int32_t rightCell = right ? s.results[count] : 0;
        // When w is odd, the even rows never compute their last cell: it keeps the 0 it was
        // created with.
        if (end == r.w + 1 && r.w % 2 == 1)
            out[r.w] = 0;
        std::size_t gathered = 0;
        for (std::int32_t j = begin + 1; j < end && j <= r.w - 1; j += 2) {
            const std::int32_t next = j + 1 < end ? out[j + 1] : rightCell;
            if (out[j - 1] == next) {
                out[j] = next;
            } else {
                s.reals[gathered] = r.realOdd[(j - 1) / 2];
                s.cells[gathered++] = j;
            }
        }
        return computeGathered(r, 2 * p, r.imagEven[p], gathered, s, begin, cancel);
    }
    case TaskKind::OddRow: {
        std::size_t count = 0;
        {
            // The rows above and below are read from the ring under a pin of their slots,
            // which keeps them from being reused meanwhile even when another thread has
            // finished this chunk first and the drawing has moved on.
            const std::int32_t* above = r.evenRow((p - 1) % r.ring);
            const std::int32_t* below = r.evenRow(p % r.ring);
            for (std::int32_t j = begin; j < end; ++j) {
                if (above[j] == below[j]) {
                    out[j] = above[j];
                } else {
                    s.reals[count] = r.realStep[j];
                    s.cells[count++] = j;
                }
            }
            if (pinned)
                r.unpin(task);
        }
        return computeGathered(r, 2 * p - 1, r.imagOdd[p], count, s, begin, cancel);
    }
    case TaskKind::Nothing:
        break;
    }
    return true;
}

// Runs a task and publishes it, timing it while the drawing thread still estimates the work.
bool runAndRecord(Render& r, const Task& task, Scratch& s, Cost& cost) {
    const bool timed = r.measuring.load(std::memory_order_relaxed);
    const Nanos begin = timed ? now() : 0;
    if (!runTask(r, task, s, r.cancel, true))
        return false;
    if (timed) {
        const int kind = task.kind == TaskKind::FullRow ? 0 : 1;
        cost.nanos[kind].store(cost.nanos[kind].load(std::memory_order_relaxed) + (now() - begin),
                               std::memory_order_relaxed);
        cost.tasks[kind].store(cost.tasks[kind].load(std::memory_order_relaxed) + 1,
                               std::memory_order_relaxed);
    }
    r.publish(task, s.out.data());
    return true;
}

// A worker's part of a render: tasks until none is left, sleeping while none can run. Before
// each task it calls in a worker that the render wants and nobody has called yet (callMore).
// A worker woken from its sleep that finds a task wakes the next sleeper before it starts:
// the drawing thread, which frees the ring slots, wakes only one, and the waking of the others,
// a few microseconds of system call for each, is done by the workers one after another.
template <class CallMore>
void takePart(Render& r, Scratch& s, Cost& cost, CallMore callMore) {
    bool woken = false;
    for (;;) {
        if (r.cancel.load(std::memory_order_acquire) || r.closing.load(std::memory_order_acquire))
            return;
        callMore();
        Task task = r.take();
        if (task.kind == TaskKind::Nothing) {
            if (r.allTaken())
                return;
            if (!spinUntil([&] {
                    task = r.take();
                    return task.kind != TaskKind::Nothing || r.allTaken() ||
                           r.cancel.load(std::memory_order_relaxed);
                })) {
                const std::uint32_t seen = r.idleWorkers.prepare();
                task = r.take();
                if (task.kind == TaskKind::Nothing && !r.allTaken() &&
                    !r.cancel.load(std::memory_order_acquire) &&
                    !r.closing.load(std::memory_order_acquire)) {
                    r.idleWorkers.sleep(seen);
                    woken = true;
                    continue;
                }
                r.idleWorkers.dontSleep();
            }
            if (task.kind == TaskKind::Nothing)
                continue;
        }
        if (woken) {
            r.idleWorkers.wake(1);
            woken = false;
        }
        if (!runAndRecord(r, task, s, cost))
            return;
    }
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

// A thread of the pool. It sleeps on its own word until it is called into a render, takes its
// part and sleeps again; it is made the first time a render wants it. Making and waking the
// threads, a system call each, is spread over the workers that already take part: the drawing
// thread calls the first one (and another now and then while none has come), and every worker
// of the render, before each of its tasks, calls the next one the render wants and nobody has
// called yet. On a machine shared with other work a new thread may wait milliseconds for a
// processor; one that is late in coming then holds up only its own share, not the threads it
// would have called itself.
//
// A worker holds a share of the render it was called into, so the drawing thread need not
// wait for one that the system has not run yet: when that one comes, it finds the render
// closed and leaves without touching the job.
struct Worker {
    std::atomic<std::uint32_t> call{0};      // moves on to call the worker into a render
    std::atomic<std::uint64_t> calledFor{0}; // the number of the last render it was called into
    std::mutex mutex;                        // guards the render it is called into
    std::shared_ptr<Render> job;
    std::uint64_t jobNumber = 0;
    bool made = false; // written only by the thread that called the worker in
    pthread_t thread{};
};

struct RenderEngine::Impl {
    unsigned helpers = 0; // workers a render may call besides the drawing thread
    Sharing sharing = Sharing::Measured;
    std::unique_ptr<Worker[]> workers;
    std::unique_ptr<Cost[]> costs; // the drawing thread's at 0, worker k's at k + 1
    std::atomic<bool> shutdown{false};
    std::atomic<unsigned> busy{0};
    std::atomic<std::uint64_t> serial{0}; // the number of the current render
    std::atomic<unsigned> wanted{0};      // the workers the current render is to have

    // The render started on the drawing thread, and where its drawing stands.
    std::shared_ptr<Render> render;
    RowBuffers* buffers = nullptr;
    RowSink* sink = nullptr;
    Phase phase = Phase::Done;
    std::int32_t pair = 0;
    Step outcome = Step::Stopped;
    bool inAdvance = false;
    bool cancelRequested = false;
    Scratch scratch;

    unsigned threadsUsed = 1;

    // The drawing thread's view of the render's cost.
    Nanos started = 0;
    Nanos nextLook = 0;
    Nanos drawNanos = 0;
    std::int64_t rowsDrawn = 0;
    std::int64_t rowsAtGrowth = 0; // rows drawn when workers were last added
    std::int64_t rowsWaited = 0;   // rows the drawing found unfinished
    std::int64_t rowsWaitedAtGrowth = 0;
    Nanos perTask = 0;  // the average cost of a task, as last measured
    Nanos lastCall = 0; // when the drawing thread last called a worker in
    Nanos grown = 0;

    void work(unsigned index) {
        Worker& self = workers[index];
        Scratch own;
        std::uint32_t seen = 0;
        for (;;) {
            std::uint32_t call = self.call.load(std::memory_order_acquire);
            while (call == seen) {
                futexWait(self.call, seen);
                call = self.call.load(std::memory_order_acquire);
            }
            seen = call;
            if (shutdown.load(std::memory_order_acquire))
                return;
            std::shared_ptr<Render> job;
            std::uint64_t number = 0;
            {
                std::lock_guard lock(self.mutex);
                job = std::move(self.job);
                number = self.jobNumber;
            }
            if (!job)
                continue; // called twice before it woke; the later render was taken already
            Render& r = *job;
            // Counted inside before it looks whether the render is still open, and the drawing
            // thread closes it before it counts those inside: one of the two sees the other.
            r.inside.fetch_add(1, std::memory_order_seq_cst);
            if (!r.closing.load(std::memory_order_seq_cst)) {
                busy.fetch_add(1, std::memory_order_acq_rel);
                r.joined.fetch_add(1, std::memory_order_relaxed);
                // One now and one before the first task: the first to come call the others.
                callNext(job, number);
                takePart(r, own, costs[index + 1], [&] { callNext(job, number); });
                busy.fetch_sub(1, std::memory_order_acq_rel);
            }
            // After this the worker does not touch the job again.
            if (r.inside.fetch_sub(1, std::memory_order_acq_rel) == 1)
                futexWake(r.inside, 1);
        }
    }

    // Calls worker k into render number, unless somebody already has.
    void summon(const std::shared_ptr<Render>& job, unsigned k, std::uint64_t number) {
        Worker& worker = workers[k];
        std::uint64_t last = worker.calledFor.load(std::memory_order_acquire);
        while (last < number) {
            if (worker.calledFor.compare_exchange_weak(last, number, std::memory_order_acq_rel)) {
                {
                    std::lock_guard lock(worker.mutex);
                    worker.job = job;
                    worker.jobNumber = number;
                }
                if (!worker.made) {
                    worker.made = true;
                    worker.call.store(1, std::memory_order_release);
                    worker.thread = startThread([this, k] { work(k); });
                } else {
                    worker.call.fetch_add(1, std::memory_order_acq_rel);
                    futexWake(worker.call, 1);
                }
                return;
            }
        }
    }

    // Calls the next worker that the render wants and nobody has called yet, if there is one.
    // Only a thread inside the open render calls, so once it is closed and empty nobody calls
    // another into it.
    void callNext(const std::shared_ptr<Render>& job, std::uint64_t number) {
        Render& r = *job;
        std::uint32_t k = r.called.load(std::memory_order_relaxed);
        while (k < wanted.load(std::memory_order_acquire))
            if (r.called.compare_exchange_weak(k, k + 1, std::memory_order_acq_rel)) {
                summon(job, k, number);
                return;
            }
    }

    // Raises the number of workers the render is to have to count and calls the first one not
    // yet called; the threads of the render call the others (see Worker).
    void callWorkers(unsigned count) {
        count = std::min(count, helpers);
        if (count <= wanted.load(std::memory_order_relaxed))
            return;
        wanted.store(count, std::memory_order_release);
        lastCall = now();
        callNext(render, serial.load(std::memory_order_relaxed));
        if (count == helpers)
            render->measuring.store(false, std::memory_order_relaxed);
    }

    // The drawing thread's estimate, made as the render goes on: see kShare.
    void consider() {
        const unsigned called = wanted.load(std::memory_order_relaxed);
        if (render->called.load(std::memory_order_relaxed) < called &&
            render->joined.load(std::memory_order_relaxed) == 0) {
            // Making a thread costs the caller tens of microseconds, which on a light picture
            // are the drawing's own; the drawing thread calls another one only while none of
            // those called has come, so that a first one kept waiting does not hold up the rest.
            const Nanos t = now();
            if (t - lastCall >= kCallAgain) {
                lastCall = t;
                callNext(render, serial.load(std::memory_order_relaxed));
            }
        }
        if (called == helpers)
            return;
        const Nanos t = now();
        if (t < nextLook)
            return;
        nextLook = t + kLookEvery;
        // Not before the first pair is drawn: a sink may only keep an even row until the odd
        // row above it comes and then pass on both, so that the first row drawn tells nothing of
        // what drawing costs.
        if (t - started < kFirstLook || rowsDrawn < 2)
            return;
        if (called > 0 && rowsDrawn == rowsAtGrowth && t - grown < kGrowWait)
            return;
        // More are called only once half of those called have come: on a machine whose processors
        // are taken by others, a worker may not run for milliseconds, and one that is not
        // there helps nothing. And only while the drawing still finds its rows unfinished:
        // once the workers keep ahead of it, more of them would only compete with it.
        if (2 * render->joined.load(std::memory_order_relaxed) < called)
            return;
        if (called > 0 && rowsWaited == rowsWaitedAtGrowth)
            return;
        Nanos nanos[2] = {0, 0};
        std::int64_t tasks[2] = {0, 0};
        for (unsigned k = 0; k <= called; ++k)
            for (int kind = 0; kind < 2; ++kind) {
                nanos[kind] += costs[k].nanos[kind].load(std::memory_order_relaxed);
                tasks[kind] += costs[k].tasks[kind].load(std::memory_order_relaxed);
            }
        const Render& r = *render;
        const std::int64_t done = tasks[0] + tasks[1];
        if (done < std::min<std::int64_t>(2 * r.chunks, r.taskCount))
            return;
        perTask = (nanos[0] + nanos[1]) / done;
        // Half the tasks are of each kind. A kind not measured yet counts as the other.
        const double even = tasks[0] > 0 ? double(nanos[0]) / double(tasks[0])
                                         : double(nanos[1]) / double(tasks[1]);
        const double odd = tasks[1] > 0 ? double(nanos[1]) / double(tasks[1]) : even;
        const double half = double(r.taskCount) / 2;
        const double remaining = even * std::max(0.0, half - double(tasks[0])) +
                                 odd * std::max(0.0, half - double(tasks[1]));
        if (called == 0 && remaining < double(kFirstShare))
            return;
        // Work enough for every worker many times over is shared by all at once: on such a
        // picture the doubling only left processors idle while the workers came.
        const bool plenty = remaining >= double(kPlenty) * helpers;
        double want = std::min(remaining / double(kShare), plenty ? helpers : 2.0 * called + 2.0);
        if (rowsDrawn > 0 && drawNanos > 0) {
            const double perRow = (even + odd) / 2 * r.chunks;
            want = std::min(want, 1.0 + perRow * double(rowsDrawn) / double(drawNanos));
        }
        if (want >= double(called + 1)) {
            callWorkers(unsigned(std::min(want, double(helpers))));
            rowsAtGrowth = rowsDrawn;
            rowsWaitedAtGrowth = rowsWaited;
            grown = t;
        }
    }

    // Waits for the even row 2p or the odd row 2p - 1, copies it into the caller's buffer and
    // draws it from there.
    void drawFromRing(TaskKind kind, std::int32_t p, std::vector<std::int32_t>& buffer) {
        waitRow(kind, p);
        const Render& r = *render;
        const std::int32_t* row =
            kind == TaskKind::FullRow ? r.evenRow(p % r.ring) : r.oddRow(p % r.ring);
        // The copy out of the ring counts as drawing: it is as much the drawing thread's time
        // per row as the sink's own.
        const Nanos t = now();
        std::copy(row, row + r.w + 1, buffer.begin());
        prefetchNext(kind, p);
        sink->drawRow(kind == TaskKind::FullRow ? 2 * p : 2 * p - 1, buffer);
        drawNanos += now() - t;
        ++rowsDrawn;
        consider();
    }

    // A row comes to the drawing thread from the cache of the processor that computed it, a
    // line at a time, and on a light picture that copy was most of what drawing a row cost.
    // When the row drawn next is finished already, its lines are asked for now, so that they
    // arrive while the sink draws this one.
    void prefetchNext(TaskKind kind, std::int32_t p) const {
        const Render& r = *render;
        const TaskKind nextKind = kind == TaskKind::FullRow ? TaskKind::OddRow : TaskKind::FullRow;
        const std::int32_t nextPair = kind == TaskKind::FullRow ? p : p + 1;
        if (nextPair > r.pairs || (nextKind == TaskKind::OddRow && nextPair < 1) ||
            !r.rowComplete(nextKind, nextPair))
            return;
        const std::int32_t* next = nextKind == TaskKind::FullRow ? r.evenRow(nextPair % r.ring)
                                                                 : r.oddRow(nextPair % r.ring);
        constexpr std::size_t kLine = 64 / sizeof(std::int32_t);
        for (std::size_t k = 0; k < std::size_t(r.w + 1); k += kLine)
            __builtin_prefetch(next + k);
    }

    // Closes the render and waits until no worker is inside it any more, then lets it go.
    // A worker calls its children only while it is inside an open render, so once it is
    // closed and empty, nobody calls another into it.
    void finish() {
        Render& r = *render;
        r.closing.store(true, std::memory_order_seq_cst);
        r.idleWorkers.wakeAll();
        for (std::uint32_t count = r.inside.load(std::memory_order_seq_cst); count != 0;
             count = r.inside.load(std::memory_order_seq_cst))
            futexWait(r.inside, count);
        wanted.store(0, std::memory_order_relaxed);
        threadsUsed = 1 + r.joined.load(std::memory_order_relaxed);
        render.reset();
        buffers = nullptr;
        sink = nullptr;
        phase = Phase::Done;
    }

    void stop() {
        render->cancel.store(true, std::memory_order_release);
        finish();
        outcome = Step::Stopped;
    }

    // While the row it must draw next is not finished, the drawing thread computes the
    // chunks of it that no worker has taken; when every chunk is being computed, it takes a
    // chunk of the rows of the next kDrawerAhead pairs, and when there is none either it waits.
    // It takes nothing further ahead, where the workers are and where a task would only keep it
    // longer from drawing the row when that is done. A worker the system has paused can hold a
    // chunk for milliseconds, so after waiting much longer than a task takes, it computes the
    // first missing chunk itself (unless a cell kernel forbids it); whichever of the two
    // finishes first is published, and the other result is dropped.
    void waitRow(TaskKind kind, std::int32_t p) {
        Render& r = *render;
        const std::int64_t limit = r.rowEnd(kind, p);
        const std::int64_t ahead = std::min(limit + 2 * kDrawerAhead * r.chunks, r.taskCount);
        if (!r.rowComplete(kind, p))
            ++rowsWaited;
        Nanos waitingSince = 0;
        while (!r.rowComplete(kind, p)) {
            Task task = r.take(limit);
            if (task.kind != TaskKind::Nothing) {
                runAndRecord(r, task, scratch, costs[0]);
                consider();
                continue;
            }
            // Every piece of the row is being computed: rather than idle, the drawing thread
            // takes a piece of the next row, which delays the drawing by one piece at most.
            task = r.take(ahead);
            if (task.kind != TaskKind::Nothing) {
                runAndRecord(r, task, scratch, costs[0]);
                consider();
                continue;
            }
            if (spinUntil([&] { return r.rowComplete(kind, p); }, kDrawerSpin))
                return;
            const Nanos t = now();
            if (waitingSince == 0) {
                waitingSince = t;
            } else if ((!r.cells || r.cells->mayRepeat()) && t - waitingSince >= rescueAfter()) {
                rescue(kind, p);
                waitingSince = 0;
                continue;
            }
            const std::uint32_t seen = r.drawer.prepare();
            if (r.rowComplete(kind, p)) {
                r.drawer.dontSleep();
                return;
            }
            r.drawer.sleep(seen, rescueAfter());
        }
    }

    Nanos rescueAfter() const { return std::max(kRescueAfter, 4 * perTask); }

    void rescue(TaskKind kind, std::int32_t p) {
        Render& r = *render;
        Stamps& done = kind == TaskKind::FullRow ? r.fullDone : r.oddDone;
        for (std::int32_t c = 0; c < r.chunks; ++c) {
            if (r.reached(done, p, c))
                continue;
            const Task task{kind, p, c};
            // A full chunk whose slot an odd chunk of an earlier pair still reads must wait.
            if (!r.ready(task))
                return;
            r.abandon.store(false, std::memory_order_relaxed);
            r.rescuing.store(r.code(task), std::memory_order_seq_cst);
            if (!r.reached(done, p, c) && runTask(r, task, scratch, r.abandon, false))
                r.publish(task, scratch.out.data());
            r.rescuing.store(-1, std::memory_order_relaxed);
            return;
        }
    }

    void drawn(std::int32_t stages) {
        Render& r = *render;
        r.drawnStages.store(stages, std::memory_order_release);
        // Workers that sleep because the ring is full are woken when a good part of it is
        // free again, not for every row: the first of them here, the others by the workers.
        if (stages % r.wakeBatch == 0)
            r.idleWorkers.wake(1);
    }

    void prepare(const RenderJob& job, RowBuffers& b, CellKernel* cells);
    Step advance();
};

void RenderEngine::Impl::prepare(const RenderJob& job, RowBuffers& b, CellKernel* cells) {
    const std::int32_t w = job.w;
    const RenderGeometry g = MakeGeometry(job);

    render = std::make_shared<Render>();
    Render& r = *render;
    r.cells = cells;
    r.w = w;
    r.n = job.rechentiefe;
    r.pairs = job.h >= 2 ? job.h / 2 : 0;
    r.chunks = (w + 1 + kChunkColumns - 1) / kChunkColumns;
    r.chunkColumns = ((w + 1 + r.chunks - 1) / r.chunks + 1) / 2 * 2;
    r.chunks = (w + 1 + r.chunkColumns - 1) / r.chunkColumns;
    // A ring deeper than the picture never needs its slots again.
    r.ring = std::min(kRing, r.pairs + 2);
    r.wakeBatch = std::max(1, r.ring / 4);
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

    r.rings = std::make_unique_for_overwrite<std::int32_t[]>(2 * std::size_t(r.ring) *
                                                             std::size_t(w + 1));
    r.fullTaken.reset(r.ring, r.chunks);
    r.fullDone.reset(r.ring, r.chunks);
    r.oddTaken.reset(r.ring, r.chunks);
    r.oddDone.reset(r.ring, r.chunks);
    r.fullPublished.reset(r.ring, r.chunks);
    r.oddPublished.reset(r.ring, r.chunks);
    r.oddPins.reset(r.ring, r.chunks);
    r.fullCounts.reset(r.ring, r.chunks, r.ring);
    r.oddCounts.reset(r.ring, r.chunks, r.ring);
    r.oddCounts.skipFirstOfSlot0();

    b.ZeileAlt.assign(w + 1, 0);
    b.ZeileMitte.assign(w + 1, 0);
    b.ZeileNeu.assign(w + 1, 0);

    for (unsigned k = 0; k <= helpers; ++k)
        costs[k].clear();
    started = now();
    nextLook = started;
    drawNanos = 0;
    rowsDrawn = 0;
    rowsAtGrowth = 0;
    rowsWaited = 0;
    rowsWaitedAtGrowth = 0;
    perTask = 0;
    grown = started;
}

RenderEngine::Step RenderEngine::Impl::advance() {
    RowBuffers& b = *buffers;
    Render& r = *render;
    for (;;) {
        CheckAnswer answer = CheckAnswer::Continue;
        switch (phase) {
        case Phase::Row0:
            drawFromRing(TaskKind::FullRow, 0, b.ZeileAlt);
            // The first row is no measure of the rest (see kFirstLook), neither its computing
            // nor its drawing, which meets the sink's buffers still to be made.
            costs[0].clear();
            drawNanos = 0;
            rowsDrawn = 0;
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
        case Phase::EvenRow:
            drawFromRing(TaskKind::FullRow, pair, b.ZeileNeu);
            phase = Phase::OddRow;
            answer = sink->checkEvents();
            break;
        case Phase::OddRow:
            drawFromRing(TaskKind::OddRow, pair, b.ZeileMitte);
            drawn(pair + 1);
            phase = Phase::NextPair;
            answer = sink->checkEvents();
            break;
        case Phase::NextPair:
            // The row above the next pair. Swapped rather than copied: the next even row
            // replaces ZeileNeu, and a step that ends before it copies after all (below);
            // after the last pair both hold it, as the sequential scheme leaves them.
            if (pair < r.pairs)
                std::swap(b.ZeileAlt, b.ZeileNeu);
            else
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
        if (answer != CheckAnswer::Continue && phase == Phase::EvenRow && pair > 1) {
            // The caller sees the buffers as if the row above had been copied (see NextPair).
            b.ZeileNeu = b.ZeileAlt;
        }
        if (answer == CheckAnswer::Stop) {
            stop();
            return outcome;
        }
        if (answer == CheckAnswer::Pause)
            return Step::Paused;
    }
}

unsigned RenderEngine::DefaultThreads() {
    // The processors this process may run on, which a start through taskset or a container's
    // set of processors makes fewer than the machine has: more threads than that only wait
    // for each other.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

RenderEngine::RenderEngine(unsigned threads, Sharing sharing) : m_impl(std::make_unique<Impl>()) {
    if (threads == 0)
        threads = DefaultThreads();
    m_impl->helpers = threads - 1;
    m_impl->sharing = sharing;
    m_impl->costs = std::make_unique<Cost[]>(threads);
    m_impl->workers = std::make_unique<Worker[]>(m_impl->helpers);
}

RenderEngine::~RenderEngine() {
    cancel();
    m_impl->shutdown.store(true, std::memory_order_release);
    // All are woken before the first is waited for, so that they end side by side: one after
    // the other, each paying the wake-up of a sleeping processor, took longer than a millisecond.
    for (unsigned k = 0; k < m_impl->helpers; ++k) {
        Worker& worker = m_impl->workers[k];
        if (worker.made) {
            worker.call.fetch_add(1, std::memory_order_acq_rel);
            futexWake(worker.call, 1);
        }
    }
    for (unsigned k = 0; k < m_impl->helpers; ++k)
        if (m_impl->workers[k].made)
            pthread_join(m_impl->workers[k].thread, nullptr);
}

unsigned RenderEngine::threadCount() const {
    return m_impl->helpers + 1;
}

unsigned RenderEngine::threadsUsed() const {
    return m_impl->threadsUsed;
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
    m.serial.fetch_add(1, std::memory_order_release);
    if (m.sharing == Sharing::Always)
        m.callWorkers(m.helpers);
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
    start(job, buffers, sink, cells);
    Step step = advance();
    while (step == Step::Paused)
        step = advance();
    return step == Step::Finished;
}

} // namespace kurbo::render
