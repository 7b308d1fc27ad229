// Arbitrary text into the number reader: it must never crash, never read past the text, and
// reading again only the part it took must give the same number.
#include "io/NumberReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kurbo::io::NumberScan scan = kurbo::io::ScanNumber(text);
    if (scan.consumed > text.size())
        std::abort();
    if (!scan.value) {
        if (kurbo::io::ReadNumber(text) != 0.0)
            std::abort();
        return 0;
    }
    if (std::isnan(*scan.value))
        std::abort();
    const kurbo::io::NumberScan again = kurbo::io::ScanNumber(text.substr(0, scan.consumed));
    // Bit for bit, so that a zero keeps its sign.
    if (!again.value || std::memcmp(&*again.value, &*scan.value, sizeof(double)) != 0 ||
        again.consumed != scan.consumed)
        std::abort();
    return 0;
}
