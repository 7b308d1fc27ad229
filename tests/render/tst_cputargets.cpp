// The instruction sets the kernel may run with, as the program detects them, against what the
// compiler's own run-time check says of this processor: a target taken without every feature
// its code is compiled for would end the program on an illegal instruction, and one missed
// would leave the kernel slower than it can be.
#include <hwy/targets.h>

#include <QTest>

#include <string>
#include <vector>

namespace {

struct Target {
    const char* name;
    std::int64_t bit;
    std::vector<const char*> features; // those the compiler can be asked about
};

std::vector<Target> targets() {
    std::vector<const char*> ssse3{"sse2", "sse3", "ssse3"};
    std::vector<const char*> sse4 = ssse3;
    sse4.insert(sse4.end(), {"sse4.1", "sse4.2", "pclmul", "aes"});
    std::vector<const char*> avx2 = sse4;
    avx2.insert(avx2.end(), {"avx", "avx2", "bmi", "bmi2", "fma"});
#if !defined(__clang__)
    avx2.insert(avx2.end(), {"f16c", "lzcnt"});
#endif
    std::vector<const char*> avx3 = avx2;
    avx3.insert(avx3.end(), {"avx512f", "avx512vl", "avx512dq", "avx512bw"});
    return {{"SSSE3", HWY_SSSE3, ssse3},
            {"SSE4", HWY_SSE4, sse4},
            {"AVX2", HWY_AVX2, avx2},
            {"AVX3", HWY_AVX3, avx3}};
}

bool supports(const char* feature) {
    // __builtin_cpu_supports wants a literal, hence the table.
#define KURBO_FEATURE(name)                                                                        \
    if (std::string(feature) == name)                                                              \
        return __builtin_cpu_supports(name);
    KURBO_FEATURE("sse2")
    KURBO_FEATURE("sse3")
    KURBO_FEATURE("ssse3")
    KURBO_FEATURE("sse4.1")
    KURBO_FEATURE("sse4.2")
    KURBO_FEATURE("pclmul")
    KURBO_FEATURE("aes")
    KURBO_FEATURE("avx")
    KURBO_FEATURE("avx2")
    KURBO_FEATURE("bmi")
    KURBO_FEATURE("bmi2")
    KURBO_FEATURE("fma")
#if !defined(__clang__)
    KURBO_FEATURE("f16c")
    KURBO_FEATURE("lzcnt")
#endif
    KURBO_FEATURE("avx512f")
    KURBO_FEATURE("avx512vl")
    KURBO_FEATURE("avx512dq")
    KURBO_FEATURE("avx512bw")
#undef KURBO_FEATURE
    return false;
}

} // namespace

class TestCpuTargets : public QObject {
    Q_OBJECT
private slots:
    void targetsMatchTheProcessor();
};

void TestCpuTargets::targetsMatchTheProcessor() {
#if !HWY_ARCH_X86
    QSKIP("the targets are checked on x86 only");
#else
    __builtin_cpu_init();
    const std::int64_t detected = hwy::SupportedTargets();
    QVERIFY(detected & HWY_EMU128);
    for (const Target& target : targets()) {
        bool all = true;
        for (const char* feature : target.features)
            all = all && supports(feature);
        const bool taken = (detected & target.bit) != 0;
        if (taken)
            QVERIFY2(all, target.name);
#if !defined(__clang__)
        // Every feature of the group could be asked about, so the answer must agree both ways.
        QVERIFY2(taken == all, target.name);
#endif
    }
#endif
}

QTEST_GUILESS_MAIN(TestCpuTargets)
#include "tst_cputargets.moc"
