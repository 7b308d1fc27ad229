#pragma once
#include "render/deep/DeepPicture.h"
#include "render/deep/EarlyStart.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kurbo::cli {

// The reference orbits of a deep job, one for each precision its pictures ask for, computed at
// the first picture that needs it. A sequence's frames come in the order of their widths, so
// the lanes work in at most as many bands as there are lanes, and an orbit no lane works with
// is not asked for again. Safe to use from several lanes at once.
class DeepReferences {
public:
private:
    struct Band;

public:
    // A picture ready to compute its pixels, and the share of its progress that its orbit took.
    struct Prepared {
        // Holds the orbit the picture reads: a band no lane holds may be dropped at any time.
        std::shared_ptr<Band> band;
        // One of the two: the picture over the band's orbit, or the picture begun before it
        // was complete.
        std::unique_ptr<render::deep::DeepPicture> picture;
        std::unique_ptr<render::deep::EarlyPicture> early;
        double orbitShare = 0.0;
    };

    // The picture of view, over the orbit of its band, its tables built on up to `threads`
    // threads; when the band has no orbit yet, the picture is begun early where that pays, and
    // otherwise the orbit is computed first and reported to progress as the first kOrbitShare
    // of the picture.
    Prepared prepare(const render::deep::DeepView& view, unsigned threads,
                     const std::function<void(double)>& progress);

    // The orbit's share of a picture's bar, roughly what it takes at the depths where it is
    // noticed at all.
    static constexpr double kOrbitShare = 0.1;

private:
    struct Band {
        // Held while the orbit is computed and while a picture adds its tables to it.
        std::mutex mutex;
        std::unique_ptr<render::deep::DeepReference> reference;
        // The orbit of a picture begun early, which its thread is still computing perhaps.
        std::shared_ptr<render::deep::WholeOrbit> whole;
    };
    std::shared_ptr<Band> band(std::int64_t precision);

    std::mutex m_mutex;
    std::vector<std::pair<std::int64_t, std::shared_ptr<Band>>> m_bands;
};

} // namespace kurbo::cli
