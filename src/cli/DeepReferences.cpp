#include "DeepReferences.h"

#include "render/deep/ReferenceOrbit.h"

namespace kurbo::cli {

std::shared_ptr<DeepReferences::Band> DeepReferences::band(std::int64_t precision) {
    const std::lock_guard lock(m_mutex);
    for (const auto& [bits, band] : m_bands)
        if (bits == precision)
            return band;
    // A band no lane works with is not asked for again (only the list holds it): its orbit and
    // tables go before the new band's are made.
    std::erase_if(m_bands, [](const auto& band) { return band.second.use_count() == 1; });
    m_bands.insert(m_bands.begin(), {precision, std::make_shared<Band>()});
    return m_bands.front().second;
}

DeepReferences::Prepared DeepReferences::prepare(const render::deep::DeepView& view,
                                                 unsigned threads,
                                                 const std::function<void(double)>& progress) {
    Prepared prepared;
    const std::int64_t precision = render::deep::OrbitPrecision(view.width);
    prepared.band = band(precision);
    Band& held = *prepared.band;
    std::unique_lock lock(held.mutex);
    if (!held.reference && !held.whole && render::deep::EarlyPicture::Pays(view, threads)) {
        prepared.early = std::make_unique<render::deep::EarlyPicture>(view, precision, threads);
        prepared.orbitShare = kOrbitShare;
        held.whole = prepared.early->whole();
        return prepared;
    }
    if (!held.reference && !held.whole) {
        prepared.orbitShare = kOrbitShare;
        auto orbit = render::deep::ComputeReferenceOrbit(
            view.re, view.im, view.depth, precision, [&](double done) {
                if (progress)
                    progress(done * prepared.orbitShare);
                return true;
            });
        held.reference = std::make_unique<render::deep::DeepReference>(std::move(*orbit));
    }
    prepared.picture = std::make_unique<render::deep::DeepPicture>(
        held.reference ? *held.reference : held.whole->reference(), view, render::deep::BlaUse::On,
        threads);
    return prepared;
}

} // namespace kurbo::cli
