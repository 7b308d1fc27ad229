// Highway's run-time choice of instruction set, built into the program instead of taken from
// Highway's shared library. That library measures its timer's resolution when it is loaded, in
// every process and whether or not anything is ever timed: some 5 ms, which was most of the
// start-up of kurbo-render and a good part of a whole small render. The kernel needs only the
// three functions below from it; the rest of Highway is headers.
//
// A target counts as supported when the processor reports every feature that the target's
// code is compiled for (Highway's target attribute strings) and the operating system saves the
// registers it uses. Every target computes the same counts, so a choice that differs from
// Highway's own changes the speed only, never a picture.
#include <hwy/targets.h>

#include <atomic>
#include <cstdint>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace hwy {

namespace {

#if HWY_ARCH_X86

std::uint64_t ReadXcr0() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t(high) << 32) | low;
}

std::int64_t DetectTargets() {
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return targets;
    const auto has = [](unsigned reg, int bit) { return (reg >> bit) & 1u; };
    const bool sse2 = has(d, 26);
    const bool sse3 = has(c, 0);
    const bool pclmul = has(c, 1);
    const bool ssse3 = has(c, 9);
    const bool fma = has(c, 12);
    const bool sse41 = has(c, 19);
    const bool sse42 = has(c, 20);
    const bool aes = has(c, 25);
    const bool osxsave = has(c, 27);
    const bool avx = has(c, 28);
    const bool f16c = has(c, 29);

    unsigned b7 = 0, c7 = 0, d7 = 0;
    if (__get_cpuid_max(0, nullptr) >= 7)
        __cpuid_count(7, 0, a, b7, c7, d7);
    const bool bmi = has(b7, 3);
    const bool avx2 = has(b7, 5);
    const bool bmi2 = has(b7, 8);
    const bool avx512f = has(b7, 16);
    const bool avx512dq = has(b7, 17);
    const bool avx512bw = has(b7, 30);
    const bool avx512vl = has(b7, 31);

    // Leaves cx at zero where the extended leaf is missing.
    unsigned cx = 0;
    __get_cpuid(0x80000001, &a, &b, &cx, &d);
    const bool lzcnt = has(cx, 5);

    // The registers the system saves on a switch: SSE and AVX state, then the AVX-512 mask
    // and upper halves.
    const std::uint64_t xcr0 = osxsave ? ReadXcr0() : 0;
    const bool osAvx = (xcr0 & 0x6) == 0x6;
    const bool osAvx512 = (xcr0 & 0xE6) == 0xE6;

    const bool ssse3Group = sse2 && sse3 && ssse3;
    const bool sse4Group = ssse3Group && sse41 && sse42 && pclmul && aes;
    const bool avx2Group = sse4Group && osAvx && avx && avx2 && bmi && bmi2 && fma && f16c && lzcnt;
    const bool avx3Group = avx2Group && osAvx512 && avx512f && avx512vl && avx512dq && avx512bw;
    if (ssse3Group)
        targets |= HWY_SSSE3;
    if (sse4Group)
        targets |= HWY_SSE4;
    if (avx2Group)
        targets |= HWY_AVX2;
    if (avx3Group)
        targets |= HWY_AVX3;
    return targets;
}

#else

std::int64_t DetectTargets() {
    return HWY_STATIC_TARGET | HWY_SCALAR | HWY_EMU128;
}

#endif

std::atomic<std::int64_t> targetsForTest{0};
std::atomic<std::int64_t> disabledTargets{0};

} // namespace

int64_t SupportedTargets() {
    const std::int64_t forTest = targetsForTest.load();
    if (forTest != 0)
        return forTest;
    static const std::int64_t detected = DetectTargets();
    const std::int64_t targets = detected & ~disabledTargets.load();
    return targets == 0 ? HWY_STATIC_TARGET : targets;
}

void DisableTargets(int64_t disabled) {
    // The baseline cannot be taken away: the code outside the kernels already relies on it.
    disabledTargets.store(disabled & ~HWY_ENABLED_BASELINE);
    GetChosenTarget().DeInit();
}

void SetSupportedTargetsForTest(int64_t targets) {
    targetsForTest.store(targets);
    GetChosenTarget().DeInit();
}

ChosenTarget& GetChosenTarget() {
    static ChosenTarget chosen;
    return chosen;
}

} // namespace hwy
