#include "PosterRender.h"

#include "base/Rounding.h"
#include "colour/FarbTabelle.h"
#include "io/ParameterFile.h"
#include "render/RenderEngine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace kurbo::cli {

namespace {

// Takes the rows in drawing order (0, 2, 1, 4, 3, ...) and hands them to the file top row
// first; an even row waits for the odd row above it, so at most one row is held.
class PosterSink final : public render::RowSink {
public:
    PosterSink(const render::RenderJob& job, const std::vector<std::uint32_t>& table,
               PictureFile& file, const std::function<void(double)>& progress)
        : m_w(job.w), m_h(job.h), m_table(table), m_file(file), m_progress(progress),
          m_colours(std::size_t(job.w)), m_held(std::size_t(job.w)) {}

    void drawRow(std::int32_t y, std::span<const std::int32_t> cells) override {
        if (y >= m_h || m_status != FileStatus::Ok)
            return;
        if (y != m_next) {
            for (std::int32_t x = 0; x < m_w; ++x)
                m_held[x] = m_table[cells[x]];
            m_heldRow = y;
            return;
        }
        for (std::int32_t x = 0; x < m_w; ++x)
            m_colours[x] = m_table[cells[x]];
        write(m_colours);
        if (m_heldRow == m_next) {
            write(m_held);
            m_heldRow = -1;
        }
    }

    render::CheckAnswer checkEvents() override {
        if (m_progress)
            m_progress(double(m_next) / double(m_h));
        return m_status == FileStatus::Ok ? render::CheckAnswer::Continue
                                          : render::CheckAnswer::Stop;
    }

    FileStatus status() const { return m_status; }

private:
    void write(const std::vector<std::uint32_t>& colours) {
        if (m_status == FileStatus::Ok)
            m_status = m_file.writeRow(colours);
        ++m_next;
    }

    std::int32_t m_w;
    std::int32_t m_h;
    const std::vector<std::uint32_t>& m_table;
    PictureFile& m_file;
    const std::function<void(double)>& m_progress;
    std::vector<std::uint32_t> m_colours;
    std::vector<std::uint32_t> m_held;
    std::int32_t m_heldRow = -1;
    std::int32_t m_next = 0;
    FileStatus m_status = FileStatus::Ok;
};

std::string quoted(std::string_view text) {
    return "\xE2\x80\x9E" + std::string(text) + "\xE2\x80\x9C";
}

std::string minutesSeconds(double seconds) {
    const long total = long(std::lround(std::max(0.0, seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// A bar of 30 signs with the share done and the time left, redrawn in place at most ten
// times a second.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& err) : m_err(err) {}

    void show(double done) {
        const auto now = std::chrono::steady_clock::now();
        if (done < 1.0 && now - m_shown < std::chrono::milliseconds(100))
            return;
        m_shown = now;
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        const int filled = int(done * 30);
        std::string line = "\r[" + std::string(filled, '#') + std::string(30 - filled, '-') + "] ";
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d %%", int(done * 100));
        line += percent;
        if (done >= 1.0) {
            char took[48];
            std::snprintf(took, sizeof took, "  fertig nach %.1f s", elapsed);
            std::string text = took;
            for (char& c : text)
                if (c == '.')
                    c = ',';
            line += text + "      \n";
        } else if (done > 0.0) {
            line += "  noch " + minutesSeconds(elapsed * (1.0 - done) / done) + "   ";
        }
        m_err << line << std::flush;
    }

private:
    std::ostream& m_err;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_shown{};
};

std::string fileMessage(FileStatus status, const std::string& path) {
    switch (status) {
    case FileStatus::OpenFailed:
        return "Die Ausgabedatei " + quoted(path) +
               " kann nicht angelegt werden (Ordner vorhanden? Schreibrecht?).";
    case FileStatus::InvalidSize:
        return "Das Bild ist f\xC3\xBCr eine BMP-Datei zu gro\xC3\x9F (h\xC3\xB6"
               "chstens 4 GiB); bitte eine PNG-Datei w\xC3\xA4hlen.";
    default:
        return "Beim Schreiben von " + quoted(path) +
               " ist ein Fehler aufgetreten (Datentr\xC3\xA4ger voll?).";
    }
}

} // namespace

FileStatus RenderPoster(const render::RenderJob& job, const std::vector<std::uint32_t>& farbTabelle,
                        PictureFile& file, unsigned threads,
                        const std::function<void(double)>& progress) {
    render::RenderEngine engine(threads);
    PosterSink sink(job, farbTabelle, file, progress);
    render::RowBuffers buffers;
    engine.run(job, buffers, sink);
    return sink.status();
}

int RunKurboRender(std::span<const std::string_view> arguments, std::ostream& out,
                   std::ostream& err, bool errIsTerminal) {
    const ParsedArguments parsed = ParseArguments(arguments);
    if (!parsed.options) {
        err << "kurbo-render: " << parsed.error << "\n"
            << "Hilfe: kurbo-render --help\n";
        return 2;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        out << UsageText();
        return 0;
    }

    const auto bytes = io::ReadFileHead(options.input, io::kParameterFileReadLimit);
    if (!bytes) {
        err << "kurbo-render: Die Parameterdatei " << quoted(options.input)
            << " kann nicht gelesen werden.\n";
        return 1;
    }
    // A file that lacks a value keeps the one the viewer starts with.
    io::ParameterSet start;
    start.region = {-2.0, 1.2, -1.25, 1.25};
    start.Rechentiefe = 100;
    start.FarbOffset = 3;
    start.FarbGlaettung = 10;
    const io::ParameterSet p = io::ReadParameterText(*bytes, start);

    std::int32_t w = options.width;
    std::int32_t h = options.height;
    if (w == 0) {
        w = kDefaultWidth;
        const double aspect =
            std::abs((p.region.ImagMax - p.region.ImagMin) / (p.region.RealMax - p.region.RealMin));
        const double height = RoundHalfEven(w * aspect);
        h = std::isfinite(height) ? std::int32_t(std::clamp(height, 1.0, double(kMaxSide))) : w;
    }

    const render::RenderJob job{p.region, w, h, p.Rechentiefe};
    const std::vector<std::uint32_t> table =
        colour::MakeFarbTabelle(p.Rechentiefe, options.modus, p.FarbOffset, p.FarbGlaettung);

    auto file = MakePictureFile(options.format);
    FileStatus status = file->open(options.output, w, h);
    if (status == FileStatus::Ok) {
        ProgressBar bar(err);
        std::function<void(double)> progress;
        if (errIsTerminal)
            progress = [&bar](double done) { bar.show(done); };
        status = RenderPoster(job, table, *file, options.threads, progress);
        const FileStatus closed = file->close();
        if (status == FileStatus::Ok)
            status = closed;
        if (status == FileStatus::Ok && errIsTerminal)
            bar.show(1.0);
    }
    if (status != FileStatus::Ok) {
        if (errIsTerminal)
            err << "\n";
        err << "kurbo-render: " << fileMessage(status, options.output) << "\n";
        // No half-written picture is left behind.
        if (status == FileStatus::WriteFailed)
            std::remove(options.output.c_str());
        return 1;
    }
    return 0;
}

} // namespace kurbo::cli
