// The vector kernel is compiled once for every instruction set Highway targets on this
// architecture; the best one the CPU supports is picked at run time. Scalable vector targets
// are left out because the kernel keeps its vectors in fixed-size arrays.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/FastKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "render/FastKernel.h"
#include "render/Iteration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#ifndef KURBO_V
#define KURBO_V 5
#endif
#ifndef KURBO_B
#define KURBO_B 16
#endif

#ifndef KURBO_FAST_KERNEL_ONCE
#define KURBO_FAST_KERNEL_ONCE
namespace kurbo::render::detail {

// Continues an orbit whose value z_m (not yet tested) was reached after m steps, with the
// same tests and the same operations as Iterate, and returns Iterate's step count.
inline std::int32_t FinishOrbit(double zr, double zi, double cr, double ci, std::int32_t m,
                                std::int32_t n) {
    double xx = zr * zr;
    double yy = zi * zi;
    if (xx + yy > 4.0)
        return m;
    for (;;) {
        zi = 2.0 * (zr * zi) + ci;
        zr = (xx - yy) + cr;
        ++m;
        if (m >= n)
            return m;
        xx = zr * zr;
        yy = zi * zi;
        if (xx + yy > 4.0)
            return m;
    }
}

inline std::int32_t ToIndex(std::int32_t n, std::int32_t steps) {
    return static_cast<std::int16_t>(n - steps);
}

} // namespace kurbo::render::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace kurbo::render {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Vectors iterated side by side, and steps done between two looks at the lanes. Each step of
// a vector is a chain of three dependent operations of several cycles each, so several
// independent vectors are needed to keep the multiply and add units busy; more than fit the
// registers would cost more in spills than they gain.
constexpr std::size_t kVectors = KURBO_V;
constexpr std::int64_t kBlock = KURBO_B;

const char* TargetName() {
    return hwy::TargetName(HWY_TARGET);
}

bool ComputeRowImpl(double imag, const double* reals, std::size_t count, std::int32_t n,
                    std::int32_t* out, const std::atomic<bool>* cancel, bool checkCycles) {
    using detail::FinishOrbit;
    using detail::ToIndex;
    const hn::ScalableTag<double> d;
    const hn::RebindToSigned<decltype(d)> di;
    using V = hn::Vec<decltype(d)>;
    constexpr std::size_t kLanesMax = hn::MaxLanes(d);
    constexpr std::size_t kSlotsMax = kVectors * kLanesMax;
    const std::size_t lanes = hn::Lanes(d);
    const std::size_t slots = kVectors * lanes;
    // Blocks a point may run before its last block has reached the limit.
    const std::int64_t limitBlocks = (std::int64_t(n) + kBlock - 1) / kBlock;

    // The state of every lane. zr, zi hold the value at the start of the current block,
    // which has not been tested yet; saved is the value Brent's method compares against.
    // Times count blocks done by this call: a lane started at start, saves its value next at
    // save and reaches the limit at limit.
    HWY_ALIGN double cr[kSlotsMax];
    HWY_ALIGN double zr[kSlotsMax];
    HWY_ALIGN double zi[kSlotsMax];
    HWY_ALIGN double endR[kSlotsMax];
    HWY_ALIGN double endI[kSlotsMax];
    HWY_ALIGN double escape[kSlotsMax];
    HWY_ALIGN double savedR[kSlotsMax];
    HWY_ALIGN double savedI[kSlotsMax];
    std::int64_t start[kSlotsMax];
    std::int64_t save[kSlotsMax];
    std::int64_t window[kSlotsMax];
    std::int64_t limit[kSlotsMax];
    std::ptrdiff_t point[kSlotsMax];

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t never = std::numeric_limits<std::int64_t>::max();
    std::int64_t now = 0;
    std::size_t next = 0;
    std::size_t active = 0;
    auto fill = [&](std::size_t s) {
        if (next < count) {
            point[s] = static_cast<std::ptrdiff_t>(next);
            cr[s] = zr[s] = reals[next];
            zi[s] = imag;
            ++next;
            ++active;
            limit[s] = now + limitBlocks;
            save[s] = now + 1;
        } else {
            // An empty lane iterates z = 0 + 0i, which stays 0, never escapes and never
            // equals its saved NaN, so it raises no event.
            point[s] = -1;
            cr[s] = zr[s] = zi[s] = 0.0;
            limit[s] = save[s] = never;
        }
        start[s] = now;
        window[s] = 1;
        savedR[s] = savedI[s] = nan;
    };
    for (std::size_t s = 0; s < slots; ++s)
        fill(s);
    auto nextEvent = [&] {
        std::int64_t t = never;
        for (std::size_t s = 0; s < slots; ++s)
            t = std::min(t, checkCycles ? std::min(save[s], limit[s]) : limit[s]);
        return t;
    };
    std::int64_t event = nextEvent();

    const V ci = hn::Set(d, imag);
    const V two = hn::Set(d, 2.0);
    const V four = hn::Set(d, 4.0);

    while (active > 0) {
        V vr[kVectors], vi[kVectors], vc[kVectors], esc[kVectors];
        for (std::size_t v = 0; v < kVectors; ++v) {
            vr[v] = hn::Load(d, zr + v * lanes);
            vi[v] = hn::Load(d, zi + v * lanes);
            vc[v] = hn::Load(d, cr + v * lanes);
        }
        // Blocks run here, the lanes kept in registers, until some lane needs attention:
        // it escaped, reached the limit, came back to its saved value or saves a new one.
        for (;;) {
            for (std::size_t v = 0; v < kVectors; ++v) {
                hn::Store(vr[v], d, zr + v * lanes);
                hn::Store(vi[v], d, zi + v * lanes);
                esc[v] = hn::Zero(d);
            }
            for (std::int64_t k = 0; k < kBlock; ++k) {
                for (std::size_t v = 0; v < kVectors; ++v) {
                    const V xx = hn::Mul(vr[v], vr[v]);
                    const V yy = hn::Mul(vi[v], vi[v]);
                    // 4 - |z|^2 is negative exactly when |z|^2 > 4, and an orbit that has
                    // escaped keeps the sign bit set here even when it overflows to NaN later.
                    esc[v] = hn::Or(esc[v], hn::Sub(four, hn::Add(xx, yy)));
                    const V t = hn::Mul(vr[v], vi[v]);
                    // 2 * t is exact, so the fused form rounds once, as 2.0 * t + ci does.
                    vi[v] = hn::MulAdd(t, two, ci);
                    vr[v] = hn::Add(hn::Sub(xx, yy), vc[v]);
                }
            }
            ++now;
            V any = esc[0];
            for (std::size_t v = 1; v < kVectors; ++v)
                any = hn::Or(any, esc[v]);
            bool attention =
                now >= event || !hn::AllFalse(di, hn::Lt(hn::BitCast(di, any), hn::Zero(di)));
            if (checkCycles && !attention) {
                auto repeat =
                    hn::And(hn::Eq(vr[0], hn::Load(d, savedR)), hn::Eq(vi[0], hn::Load(d, savedI)));
                for (std::size_t v = 1; v < kVectors; ++v)
                    repeat =
                        hn::Or(repeat, hn::And(hn::Eq(vr[v], hn::Load(d, savedR + v * lanes)),
                                               hn::Eq(vi[v], hn::Load(d, savedI + v * lanes))));
                attention = !hn::AllFalse(d, repeat);
            }
            if (cancel && (now & 63) == 0 && cancel->load(std::memory_order_relaxed))
                return false;
            if (attention)
                break;
        }
        for (std::size_t v = 0; v < kVectors; ++v) {
            hn::Store(vr[v], d, endR + v * lanes);
            hn::Store(vi[v], d, endI + v * lanes);
            hn::Store(esc[v], d, escape + v * lanes);
        }

        for (std::size_t s = 0; s < slots; ++s) {
            if (point[s] < 0)
                continue;
            if (std::signbit(escape[s])) {
                // Some test of the block succeeded: redo it one step at a time from where it
                // started to find which.
                const std::int64_t m = (now - 1 - start[s]) * kBlock;
                out[point[s]] =
                    ToIndex(n, FinishOrbit(zr[s], zi[s], cr[s], imag, std::int32_t(m), n));
                --active;
                fill(s);
                continue;
            }
            if (now >= limit[s]) {
                // The limit lies within this block and no test succeeded, not even those
                // past the limit.
                out[point[s]] = 0;
                --active;
                fill(s);
                continue;
            }
            zr[s] = endR[s];
            zi[s] = endI[s];
            if (!checkCycles)
                continue;
            if (zr[s] == savedR[s] && zi[s] == savedI[s]) {
                // The orbit has come back to a value it had and every test in between
                // passed: it repeats for ever and reaches the limit. Equal here also holds
                // for zeros of different sign, which lead to the same squares in every step.
                out[point[s]] = 0;
                --active;
                fill(s);
                continue;
            }
            if (now >= save[s]) {
                savedR[s] = zr[s];
                savedI[s] = zi[s];
                window[s] *= 2;
                save[s] = now + window[s];
            }
        }
        event = nextEvent();
    }
    return true;
}

} // namespace HWY_NAMESPACE
} // namespace kurbo::render
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kurbo::render {

HWY_EXPORT(ComputeRowImpl);
HWY_EXPORT(TargetName);

bool ComputeRow(double imag, const double* reals, std::size_t count, std::int32_t rechentiefe,
                std::int32_t* out, const std::atomic<bool>* cancel, CycleCheck cycles) {
    if (rechentiefe < 1) {
        // Outside the valid depths the step count no longer follows the plain rule; leave
        // those rare jobs to the reference loop.
        ComputeRowScalar(imag, reals, count, rechentiefe, out);
        return true;
    }
    return HWY_DYNAMIC_DISPATCH(ComputeRowImpl)(imag, reals, count, rechentiefe, out, cancel,
                                                cycles == CycleCheck::On);
}

void ComputeRowScalar(double imag, const double* reals, std::size_t count, std::int32_t rechentiefe,
                      std::int32_t* out) {
    for (std::size_t k = 0; k < count; ++k)
        out[k] = CalcPixel(reals[k], imag, rechentiefe);
}

namespace {

class Fast final : public PixelKernel {
public:
    void compute(double imag, std::span<const double> reals, std::span<std::int32_t> out,
                 std::int32_t rechentiefe) override {
        ComputeRow(imag, reals.data(), reals.size(), rechentiefe, out.data());
    }
};

} // namespace

PixelKernel& FastKernel() {
    static Fast fast;
    return fast;
}

std::vector<std::string> FastKernelTargets() {
    std::vector<std::string> names;
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets())
        names.emplace_back(hwy::TargetName(target));
    return names;
}

std::string FastKernelTarget() {
    return HWY_DYNAMIC_DISPATCH(TargetName)();
}

bool ForceFastKernelTarget(std::string_view name) {
    if (name.empty()) {
        hwy::SetSupportedTargetsForTest(0);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
        return true;
    }
    hwy::SetSupportedTargetsForTest(0);
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(target)) {
            hwy::SetSupportedTargetsForTest(target);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            return true;
        }
    }
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    return false;
}

} // namespace kurbo::render
#endif
