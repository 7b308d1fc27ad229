// Draws the program's icon with the program's own escape-time iteration: the whole set on a
// dark ground, the points outside coloured by how fast they escape. Writes kurbo.svg (one
// rectangle per run of equal colour in a 64 x 64 grid) and PNGs of 16 to 256 pixels, each
// computed at its own size with 4 x 4 samples per pixel so that the small ones stay clear.
#include "render/Iteration.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int32_t Depth = 64;
// A square around the set, a little wider than it so that the cardioid does not touch the
// icon's edges.
constexpr double CentreReal = -0.65;
constexpr double CentreImag = 0.0;
constexpr double Extent = 2.9;

struct Rgb {
    double r, g, b;
};

// Escape speed to colour: slow escapes (near the set) glow yellow, fast ones fade through
// blue into the dark ground. The set itself is black.
Rgb colourOf(std::int32_t steps) {
    if (steps >= Depth)
        return {0, 0, 0};
    const Rgb ground{16, 24, 64};
    const std::array<Rgb, 4> ramp{{{16, 24, 64}, {0, 96, 200}, {0, 220, 230}, {255, 240, 80}}};
    double t = std::sqrt(static_cast<double>(steps) / 24.0);
    if (t >= 1.0)
        return ramp.back();
    double pos = t * (ramp.size() - 1);
    auto i = static_cast<std::size_t>(pos);
    double w = pos - static_cast<double>(i);
    const Rgb& a = i == 0 ? ground : ramp[i];
    const Rgb& b = ramp[i + 1];
    return {a.r + w * (b.r - a.r), a.g + w * (b.g - a.g), a.b + w * (b.b - a.b)};
}

QImage render(int size, int samples) {
    QImage image(size, size, QImage::Format_RGB32);
    const double step = Extent / (size * samples);
    const double left = CentreReal - Extent / 2.0;
    const double top = CentreImag + Extent / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    double cr = left + ((x * samples + sx) + 0.5) * step;
                    double ci = top - ((y * samples + sy) + 0.5) * step;
                    Rgb c = colourOf(kurbo::render::Iterate(cr, ci, Depth));
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            const double n = samples * samples;
            image.setPixel(x, y,
                           qRgb(static_cast<int>(std::lround(sum.r / n)),
                                static_cast<int>(std::lround(sum.g / n)),
                                static_cast<int>(std::lround(sum.b / n))));
        }
    }
    return image;
}

bool writeSvg(const QString& path) {
    constexpr int grid = 64;
    const QImage image = render(grid, 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
        << grid << ' ' << grid << "\" shape-rendering=\"crispEdges\">\n"
        << "<title>kurbo</title>\n";
    for (int y = 0; y < grid; ++y) {
        int x = 0;
        while (x < grid) {
            const QRgb colour = image.pixel(x, y);
            int end = x + 1;
            while (end < grid && image.pixel(end, y) == colour)
                ++end;
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                << "\" height=\"1\" fill=\"" << QColor(colour).name() << "\"/>\n";
            x = end;
        }
    }
    out << "</svg>\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon OUTPUT-FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral("%1/kurbo-%2.png").arg(folder).arg(size);
        if (!render(size, 4).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (!writeSvg(folder + QStringLiteral("/kurbo.svg"))) {
        std::fprintf(stderr, "cannot write the SVG\n");
        return 1;
    }
    return 0;
}
