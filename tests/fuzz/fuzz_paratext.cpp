// Arbitrary text through the parameter dialog's display form, with a decimal point and a
// decimal comma: never a crash, only the characters of the form, and a text that reads back
// as the value rounded to twelve decimals and keeps its form when formatted again.
#include "io/NumberReader.h"
#include "io/ParaText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(std::string_view text, char separator) {
    const std::string shown = kurbo::io::FormatParaText(text, separator);
    const double value = kurbo::io::ReadNumber(text);
    if (!std::isfinite(value)) {
        if (shown != text)
            std::abort();
        return;
    }
    // 309 integer digits, a sign, a point and twelve decimals in four groups at most.
    if (shown.empty() || shown.size() > 330)
        std::abort();
    for (const char c : shown)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.' && c != ' ')
            std::abort();
    if (shown.back() == ' ' || shown.find(',') != std::string::npos)
        std::abort();
    const kurbo::io::NumberScan scan = kurbo::io::ScanNumber(shown);
    if (!scan.value || scan.consumed != shown.size())
        std::abort();
    const double back = *scan.value;
    // The form rounds to 15 significant digits and then to 12 decimals.
    const double magnitude = std::fabs(value);
    const double tolerance =
        (magnitude > 0 ? 0.5 * std::pow(10.0, std::floor(std::log10(magnitude)) - 14.0) : 0.0) +
        0.5e-12 + 4 * std::fabs(std::nextafter(back, 0.0) - back) + 1e-300;
    if (!(std::fabs(back - value) <= tolerance * (1 + 1e-9)))
        std::abort();
    if (back == 0.0 && shown[0] == '-')
        std::abort();
    // What the box shows is a fixed point of the display form.
    if (kurbo::io::FormatParaText(shown, separator) != shown)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, '.');
    check(text, ',');
    return 0;
}
