#pragma once
#include "FloatExp.h"
#include "ReferenceOrbit.h"
#include "base/deep/DecimalNumber.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kurbo::render::deep {

struct PerturbationCounters;
struct PassEntry;
struct ExtendedPassEntry;

// A view given by its centre and width as decimal texts, beyond a double's precision. Pixel
// (x, y) stands for c = C + step * (x - w / 2) + i * step * (h / 2 - y), with C = re + i im and
// step = width / w rounded to 53 bits: RealMin = re - width / 2 and ImagMax = im + step * h / 2,
// the same square pixels as the viewer's picture. Row h and column w lie just outside, as in
// the viewer's row scheme.
struct DeepView {
    kurbo::deep::DecimalNumber re;
    kurbo::deep::DecimalNumber im;
    kurbo::deep::DecimalNumber width;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t depth = 1000;
};

// The reference orbit of one centre together with what pictures derive from it and can share:
// the bilinear approximation tables, one per number type and bound of the pixel offsets (a
// power of two; the last two bounds are kept), whose vector-loop entries keep the orbit itself
// once the first table is built (the orbit's own doubles are let go then). A zoom
// sequence keeps one of these for all its frames; every table is the one a single picture of
// the same frame builds, so each frame is the picture it is alone.
class DeepReference {
public:
    explicit DeepReference(ReferenceOrbit orbit);
    ~DeepReference();
    DeepReference(const DeepReference&) = delete;
    DeepReference& operator=(const DeepReference&) = delete;

    // The orbit; its doubles (orbit().z) are let go once a picture has built its table, whose
    // entries keep the orbit from then on.
    const ReferenceOrbit& orbit() const { return m_orbit; }
    std::int32_t last() const { return m_last; }

    struct Cache;
    Cache& cache() { return *m_cache; }

    // The entries of a table of either type, their runs still to be filled in, with the orbit
    // from wherever it is kept.
    std::vector<PassEntry> doubleEntries(unsigned threads) const;
    std::vector<ExtendedPassEntry> extendedEntries(unsigned threads);
    // Let the orbit's own doubles go: entries keeps the orbit from now on.
    void keepDoublesIn(std::shared_ptr<const std::vector<PassEntry>> entries);
    void keepExtendedIn(std::shared_ptr<const std::vector<ExtendedPassEntry>> entries);

private:
    ReferenceOrbit m_orbit;
    std::int32_t m_last = 0;
    std::unique_ptr<Cache> m_cache;
};

enum class NumberPath { Double, Extended };
enum class BlaUse { On, Off };

// One picture of a deep view, ready to compute any of its pixels on any thread: everything it
// needs is built by the constructor (on the calling thread) and only read afterwards.
class DeepPicture {
public:
    // The orbit of reference must be at least as deep as view.depth. reference must live as
    // long as the picture. The tables of long orbits (from 2^18 steps) are built on up to
    // `threads` threads.
    DeepPicture(DeepReference& reference, const DeepView& view, BlaUse bla = BlaUse::On,
                unsigned threads = 1);
    // A picture over the first steps of a deeper orbit, the orbit of prefix being those steps
    // (not escaped within them), for the cells that they settle: from reference index
    // settledBelow() on, every pass ends the pixel as escaped, and below it every pass is the one
    // over the whole orbit. Of the double type only: of the extended type, settledBelow() is 1.
    // The picture changes the tables it shares with prefix, which serves no other picture.
    struct OverPrefix {};
    DeepPicture(DeepReference& prefix, const DeepView& view, OverPrefix);
    ~DeepPicture();

    const DeepView& view() const { return m_view; }
    NumberPath path() const { return m_path; }
    // The lowest reference index whose passes are not those over the whole orbit: beyond the
    // orbit's end for a picture over all of it.
    std::int32_t settledBelow() const { return m_settledBelow; }
    FloatExp step() const { return m_step; }

    // The viewer's step count of pixel (x, y): 0 to depth.
    std::int32_t iterate(std::int32_t x, std::int32_t y, PerturbationCounters& counters) const;

    // The colour indexes (depth - count) of the cells xs of row y. Returns false, leaving the
    // rest of out unspecified, when cancel (if given) became true during the work.
    bool computeCells(std::int32_t y, std::span<const std::int32_t> xs, std::int32_t* out,
                      const std::atomic<bool>* cancel, PerturbationCounters& counters) const;

private:
    DeepPicture(DeepReference& reference, const DeepView& view, BlaUse bla, unsigned threads,
                bool overPrefix);

    struct Tables;
    DeepView m_view;
    std::int32_t m_settledBelow = 0;
    NumberPath m_path = NumberPath::Double;
    FloatExp m_step;
    double m_stepDouble = 0.0;
    std::unique_ptr<Tables> m_tables;
};

// The pixel step width / w, rounded to 53 bits.
FloatExp PixelStep(const kurbo::deep::DecimalNumber& width, std::int32_t w);

// Pixel steps below this take the extended number type.
inline constexpr double kDoubleStepLimit = 1e-290;

// The number type the pixels of this step take.
inline NumberPath PathOf(FloatExp step) {
    return std::abs(step.toDouble()) < kDoubleStepLimit ? NumberPath::Extended : NumberPath::Double;
}

} // namespace kurbo::render::deep
