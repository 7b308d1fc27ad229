// Arbitrary bytes as a parameter file, read over a valid set both from memory and through a
// real file: never a crash or a hang, and every value the program then holds is one it can
// draw.
#include "io/ParameterFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using kurbo::io::ParameterSet;

void checkValid(const ParameterSet& p) {
    const auto& r = p.region;
    for (const double edge : {r.RealMin, r.RealMax, r.ImagMin, r.ImagMax})
        if (!std::isfinite(edge))
            std::abort();
    if (r.RealMin == r.RealMax || r.ImagMin == r.ImagMax)
        std::abort();
    // The renderer derives its pixel step from the extents, so they must be finite too.
    if (!std::isfinite(r.RealMax - r.RealMin) || !std::isfinite(r.ImagMax - r.ImagMin))
        std::abort();
    if (p.Rechentiefe < kurbo::io::kRechentiefeMin || p.Rechentiefe > kurbo::io::kRechentiefeMax)
        std::abort();
    if (p.FarbOffset < kurbo::io::kFarbOffsetMin || p.FarbOffset > kurbo::io::kFarbOffsetMax)
        std::abort();
    if (p.FarbGlaettung < kurbo::io::kFarbGlaettungMin ||
        p.FarbGlaettung > kurbo::io::kFarbGlaettungMax)
        std::abort();
}

const std::string& filePath() {
    static const std::string path = "/tmp/kurbo-fuzz-" + std::to_string(getpid()) + ".kbo";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ParameterSet start{{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    const ParameterSet once = kurbo::io::ReadParameterText(bytes, start);
    checkValid(once);
    // Loading the same file again over its own result is what a second load does.
    checkValid(kurbo::io::ReadParameterText(bytes, once));
    // What the program writes for a valid set loads back as a valid set.
    checkValid(kurbo::io::ReadParameterText(kurbo::io::WriteParameterText(once), start));

    {
        std::ofstream file(filePath(), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
    }
    if (!(kurbo::io::LoadParameterFile(filePath(), start) == once))
        std::abort();
    return 0;
}
