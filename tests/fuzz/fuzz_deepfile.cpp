// Arbitrary bytes as a parameter file read by the viewer's deep zoom. Never a crash; the doubles
// are a set the program can draw, the deep edges a region with two different edges on each
// axis within the range of doubles; every double edge is its deep edge's nearest double (or a
// neighbour of it, where a pair had to be opened); the integers are those the plain reader
// takes; and what the program writes for the region it read reads back to a hundredth of a
// pixel (where the deep renderer draws it, to the very same edges, where those fit in a file),
// and is then written as the same text again.
#include "FuzzChecks.h"
#include "io/ParameterFile.h"
#include "io/deep/DeepText.h"
#include "view/deep/DeepAusschnitt.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using kurbo::deep::ApAusschnitt;
using kurbo::deep::ApReal;
using kurbo::fuzz::Require;

const ApReal& edge(const ApAusschnitt& r, int k) {
    const ApReal* edges[] = {&r.RealMin, &r.RealMax, &r.ImagMin, &r.ImagMax};
    return *edges[k];
}

double edge(const kurbo::Ausschnitt& r, int k) {
    const double edges[] = {r.RealMin, r.RealMax, r.ImagMin, r.ImagMax};
    return edges[k];
}

// The picture the round trip is written for, and the file the viewer writes for it: where the
// doubles draw, from them with the digits the pixels need; where the deep renderer draws, with
// the digits that read back to the very same edges.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

std::string viewerFile(const kurbo::io::ParameterSet& parameters, const ApAusschnitt& region) {
    namespace view = kurbo::view::deep;
    const std::array<int, 4> digits = view::FileDigits(region, kPictureWidth);
    return view::DoublePathFits(region, kPictureWidth, kPictureHeight)
               ? kurbo::io::deep::WriteParameterTextAp(parameters, region, digits)
               : kurbo::io::deep::WriteParameterTextExact(parameters, region, digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace io = kurbo::io;
    namespace deep = kurbo::io::deep;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const io::ParameterSet start{{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    const ApAusschnitt startAp = ApAusschnitt::fromDoubles(start.region);
    const deep::ParameterReadingAp read = deep::ReadParameterTextAp(bytes, start, startAp);
    kurbo::fuzz::RequireDrawable(read.parameters);
    const ApAusschnitt& r = read.region;
    for (int k = 0; k < 4; ++k)
        Require(std::isfinite(edge(r, k).toDouble()));
    Require(!(r.RealMin == r.RealMax) && !(r.ImagMin == r.ImagMax));

    // The doubles stand for the deep edges: each the nearest double of its deep edge, or the
    // neighbour of it that opens a pair whose nearest doubles coincide.
    for (int k = 0; k < 4; ++k) {
        const double d = edge(read.parameters.region, k);
        const double nearest = edge(r, k).toDouble();
        Require(d == nearest || std::nextafter(nearest, HUGE_VAL) == d ||
                std::nextafter(nearest, -HUGE_VAL) == d);
    }
    // The integers are the plain reader's.
    const io::ParameterSet plain =
        io::ReadParameterFields(bytes, start, io::kDeepParameterFieldLimit).parameters;
    Require(read.parameters.Rechentiefe == plain.Rechentiefe &&
            read.parameters.FarbOffset == plain.FarbOffset &&
            read.parameters.FarbGlaettung == plain.FarbGlaettung);

    // The round trip of a region the deep zoom computes (a loaded one may lie deeper).
    if (!kurbo::view::deep::Acceptable(r))
        return 0;
    const std::string text = viewerFile(read.parameters, r);
    const io::ParameterSet other{{-1.0, 1.0, -1.0, 1.0}, 1, 0, 1};
    const deep::ParameterReadingAp back =
        deep::ReadParameterTextAp(text, other, ApAusschnitt::fromDoubles(other.region));
    Require(back.parameters.Rechentiefe == read.parameters.Rechentiefe &&
            back.parameters.FarbOffset == read.parameters.FarbOffset &&
            back.parameters.FarbGlaettung == read.parameters.FarbGlaettung);
    const ApReal pixel = abs(r.RealMax - r.RealMin) / double(kPictureWidth);
    const bool doublesDraw = kurbo::view::deep::DoublePathFits(r, kPictureWidth, kPictureHeight);
    for (int k = 0; k < 4; ++k) {
        // A pair closer than a pixel may be one text, which reading keeps as it was.
        if (abs(edge(r, k) - edge(r, k ^ 1)) < pixel)
            return 0;
        // Where the doubles draw, the bottom edge is the next render's own; the others lie
        // within 2^40 pixels of zero there.
        if (doublesDraw && k == 2)
            continue;
        Require((abs(edge(back.region, k) - edge(r, k)) / pixel).toDouble() <= 0.01);
    }
    // Where the deep renderer draws, the very same region, unless its exact texts would be
    // longer than a file is read (the file then has the digits the pixels need, read back to a
    // hundredth of a pixel as above); the file is then written alike.
    const bool exact =
        !doublesDraw && deep::ExactParameterText(read.parameters, r,
                                                 kurbo::view::deep::FileDigits(r, kPictureWidth))
                            .has_value();
    if (exact)
        for (int k = 0; k < 4; ++k)
            Require(edge(back.region, k) == edge(r, k));
    // Written again, the same file, where the deep renderer draws (where the doubles do, the
    // bottom edge may read back coarser than it was written, and is the next render's own).
    if (exact)
        Require(viewerFile(back.parameters, back.region) == text);
    return 0;
}
