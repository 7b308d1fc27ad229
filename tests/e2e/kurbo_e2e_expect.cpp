// What the end-to-end tests expect to see, computed by the program's own core: the colour of a
// pixel of row 0, the region a rubber-band selection gives and the region after a zoom. Row 0
// is the only row whose pixels are all computed, none interpolated, so its colours are exact.
#include "colour/FarbTabelle.h"
#include "render/Iteration.h"
#include "render/RowScheme.h"
#include "view/Navigation.h"
#include "view/RubberGeometry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kurbo;

namespace {

double arg(char** argv, int i) {
    return std::strtod(argv[i], nullptr);
}

void printRegion(const Ausschnitt& a) {
    std::printf("%.17g %.17g %.17g %.17g\n", a.RealMin, a.RealMax, a.ImagMin, a.ImagMax);
}

int usage() {
    std::fputs("usage: kurbo_e2e_expect colour RealMin RealMax ImagMax width x\n"
               "       kurbo_e2e_expect select RealMin RealMax ImagMin ImagMax clientWidth\n"
               "                        clientHeight pictureWidth startX startY x y\n"
               "       kurbo_e2e_expect zoomin RealMin RealMax ImagMax width height\n"
               "       kurbo_e2e_expect wheel RealMin RealMax ImagMax width height x y in|out\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const char* command = argv[1];
    if (std::strcmp(command, "colour") == 0 && argc == 7) {
        const double realMin = arg(argv, 2), realMax = arg(argv, 3), imagMax = arg(argv, 4);
        const int width = std::atoi(argv[5]), x = std::atoi(argv[6]);
        const double step = (realMax - realMin) / width;
        // The renderer reaches each point of a row by adding the step.
        double real = realMin;
        for (int j = 0; j < x; ++j)
            real += step;
        const auto table = colour::MakeFarbTabelle(100, colour::FarbModus::Gradient, 3, 10);
        const std::uint32_t c = table[render::CalcPixel(real, imagMax, 100)];
        std::printf("%u %u %u\n", c & 0xffu, (c >> 8) & 0xffu, (c >> 16) & 0xffu);
        return 0;
    }
    if (std::strcmp(command, "select") == 0 && argc == 13) {
        const Ausschnitt current{arg(argv, 2), arg(argv, 3), arg(argv, 4), arg(argv, 5)};
        const view::RubberSelection s =
            view::SelectRegion(arg(argv, 9), arg(argv, 10), arg(argv, 11), arg(argv, 12),
                               arg(argv, 6), arg(argv, 7), arg(argv, 8), current);
        if (s.outcome != view::SelectionOutcome::Selected) {
            std::puts("none");
            return 1;
        }
        printRegion(s.region);
        return 0;
    }
    if (std::strcmp(command, "zoomin") == 0 && argc == 7) {
        Ausschnitt current{arg(argv, 2), arg(argv, 3), 0.0, arg(argv, 4)};
        // The zoom starts from the bottom edge the last render derived.
        current.ImagMin =
            render::MakeGeometry({current, std::atoi(argv[5]), std::atoi(argv[6]), 100}).imagMin;
        const auto next = view::Navigate(view::Navigation::ZoomIn, current);
        if (!next)
            return 1;
        printRegion(*next);
        return 0;
    }
    if (std::strcmp(command, "wheel") == 0 && argc == 10) {
        Ausschnitt current{arg(argv, 2), arg(argv, 3), 0.0, arg(argv, 4)};
        const int width = std::atoi(argv[5]);
        current.ImagMin = render::MakeGeometry({current, width, std::atoi(argv[6]), 100}).imagMin;
        const bool in = std::strcmp(argv[9], "in") == 0;
        const auto next = view::ZoomAt(in ? view::Navigation::ZoomIn : view::Navigation::ZoomOut,
                                       current, arg(argv, 7), arg(argv, 8), width);
        if (!next)
            return 1;
        printRegion(*next);
        return 0;
    }
    return usage();
}
