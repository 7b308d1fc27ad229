#include "DeepMemory.h"

#include "ExtendedVectorPerturbation.h"
#include "Perturbation.h"
#include "VectorPerturbation.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kurbo::render::deep {

namespace {

// Bytes per step. Each type keeps the orbit in the vector loop's entries (the orbit lets its own
// doubles go then), next to which each step has about one run of the levels (half as many of 2
// steps, a quarter of 4, ...) as coefficients and radius and the top level of its index.
template <class N>
constexpr std::uint64_t kRunBytes = sizeof(RunCoefficients<N>) + sizeof(typename N::Real) +
                                    sizeof(std::int8_t);
constexpr std::uint64_t kDoubleTableBytes = sizeof(PassEntry) + kRunBytes<DoubleNumbers>;
constexpr std::uint64_t kExtendedTableBytes =
    sizeof(ExtendedPassEntry) + kRunBytes<ExtendedNumbers>;
static_assert(kDoubleTableBytes == 73 && kExtendedTableBytes == 129,
              "the README gives these figures");

bool extendedType(const DeepView& view) {
    return PathOf(PixelStep(view.width, view.w)) == NumberPath::Extended;
}

std::uint64_t steps(const DeepView& view) {
    return std::uint64_t(std::max(view.depth, 1)) + 1;
}

// A value of a "Key:   123 kB" line of a file under /proc; nothing when it is missing.
std::optional<std::uint64_t> procKilobytes(const char* path, std::string_view key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::istringstream fields(line.substr(key.size()));
        std::uint64_t kilobytes = 0;
        if (fields >> kilobytes)
            return kilobytes * 1024;
    }
    return std::nullopt;
}

// One number in a file of the control group's memory ("max" for none).
std::optional<std::uint64_t> cgroupValue(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max")
        return std::nullopt;
    std::uint64_t value = 0;
    std::istringstream number(text);
    if (!(number >> value))
        return std::nullopt;
    return value;
}

// The memory left to the control group this process runs in (cgroup v2), if it has a limit.
std::optional<std::uint64_t> cgroupRoom() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "0::") != 0)
            continue;
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const auto limit = cgroupValue(folder + "/memory.max");
        const auto used = cgroupValue(folder + "/memory.current");
        if (!limit || !used)
            return std::nullopt;
        return *limit > *used ? *limit - *used : 0;
    }
    return std::nullopt;
}

// The room left in the address space, if it is limited.
std::optional<std::uint64_t> addressSpaceRoom() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const std::uint64_t used = procKilobytes("/proc/self/status", "VmSize:").value_or(0);
    return std::uint64_t(limit.rlim_cur) > used ? std::uint64_t(limit.rlim_cur) - used : 0;
}

// "1,3 GB" or "850 MB", as German texts write them.
std::string sizeText(std::uint64_t bytes) {
    char text[32];
    const double gigabytes = double(bytes) / 1e9;
    if (gigabytes >= 1.0)
        std::snprintf(text, sizeof text, "%.1f GB", gigabytes);
    else
        std::snprintf(text, sizeof text, "%.0f MB", std::max(1.0, double(bytes) / 1e6));
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

} // namespace

std::uint64_t DeepJobBytes(const DeepView& view, unsigned lanes, bool sequence) {
    const std::uint64_t n = std::max(1u, lanes);
    const bool extended = extendedType(view);
    const std::uint64_t table = extended ? kExtendedTableBytes : kDoubleTableBytes;
    // A lane's orbit: in a sequence the entries that keep it stay when their table has gone.
    const std::uint64_t entries = extended ? sizeof(ExtendedPassEntry) : sizeof(PassEntry);
    const std::uint64_t orbit = sequence ? entries : 0;
    return steps(view) * (n * (orbit + table) + (sequence ? table : 0));
}

std::optional<std::uint64_t> AvailableMemoryBytes() {
    std::optional<std::uint64_t> room = procKilobytes("/proc/meminfo", "MemAvailable:");
    for (const auto& limit : {cgroupRoom(), addressSpaceRoom()})
        if (limit)
            room = room ? std::min(*room, *limit) : *limit;
    return room;
}

std::optional<std::string> DeepMemoryRefusal(std::uint64_t needed, std::int32_t depth) {
    const auto available = AvailableMemoryBytes();
    if (!available || needed <= *available)
        return std::nullopt;
    return "F\xC3\xBCr die Rechentiefe " + std::to_string(depth) +
           " brauchen die Referenzbahn und ihre Tabellen etwa " + sizeText(needed) +
           " Speicher, frei sind nur " + sizeText(*available) +
           ". Bitte eine kleinere Rechentiefe w\xC3\xA4hlen oder Speicher freigeben.";
}

} // namespace kurbo::render::deep
