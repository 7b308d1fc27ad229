#include "RenderPipeline.h"

#include "CommandLineText.h"
#include "DeepReferences.h"
#include "FrameSequence.h"
#include "PictureLabel.h"
#include "PosterRender.h"
#include "ProgressBar.h"
#include "ReplacingFile.h"
#include "render/RenderEngine.h"
#include "render/deep/DeepKernel.h"
#include "render/deep/DeepMemory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace kurbo::cli {

namespace {

// How the job is shared out. A sequence renders two frames at a time, each on half of the
// threads: the cores one frame leaves idle while it waits for its last rows, its file and the
// next frame's tables, the other one uses.
struct Plan {
    unsigned threads = 0; // of the engines together
    unsigned lanes = 1;   // pictures at the same time
    unsigned laneThreads = 0;

    // The engine of each lane; the first takes the threads the division leaves over.
    std::vector<std::unique_ptr<render::RenderEngine>> engines() const {
        std::vector<std::unique_ptr<render::RenderEngine>> made;
        for (unsigned lane = 0; lane < lanes; ++lane)
            made.push_back(std::make_unique<render::RenderEngine>(
                lane == 0 ? threads - laneThreads * (lanes - 1) : laneThreads));
        return made;
    }
};

Plan planFor(const PictureJob& job) {
    Plan plan;
    if (job.view == PictureJob::View::Plain) {
        // One engine of the threads given, 0 taking the default.
        plan.threads = job.threads;
        plan.laneThreads = job.threads;
        return plan;
    }
    plan.threads = job.threads != 0 ? job.threads : render::RenderEngine::DefaultThreads();
    plan.lanes =
        job.sequence && plan.threads >= 2 && job.sequence->end - job.sequence->first >= 2 ? 2 : 1;
    plan.laneThreads = plan.threads / plan.lanes;
    return plan;
}

render::deep::DeepView deepView(const PictureJob& job, const std::string& width) {
    render::deep::DeepView view;
    view.re = job.re;
    view.im = job.im;
    // The command line was checked, and a sequence's widths are made as decimal texts.
    view.width = *deep::ParseDecimal(width);
    view.w = job.w;
    view.h = job.h;
    view.depth = job.depth;
    return view;
}

// A deep job is refused before anything is computed when its orbits and tables would not fit:
// the system would swap or end the process instead. The frames that take more are those in
// the extended type, the deepest.
std::optional<std::string> memoryRefusal(const PictureJob& job, const Plan& plan) {
    if (job.view != PictureJob::View::Deep)
        return std::nullopt;
    render::deep::DeepView view = deepView(job, job.width);
    std::uint64_t needed = render::deep::DeepJobBytes(view, plan.lanes, job.sequence.has_value());
    if (job.sequence) {
        view.width = *deep::ParseDecimal(job.sequence->zoomTo);
        needed = std::max(needed,
                          render::deep::DeepJobBytes(view, plan.lanes, job.sequence.has_value()));
    }
    return render::deep::DeepMemoryRefusal(needed, job.depth);
}

// What takes a name that is no regular file, as a message says it.
std::string kindOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "keine gew\xC3\xB6hnliche Datei";
    if (S_ISDIR(info.st_mode))
        return "ein Ordner";
    if (S_ISFIFO(info.st_mode))
        return "eine benannte Pipe (FIFO)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "ein Ger\xC3\xA4t";
    if (S_ISSOCK(info.st_mode))
        return "ein Socket";
    return "keine gew\xC3\xB6hnliche Datei";
}

// Why no file could be made at path, as far as its folder tells: the end of a message.
std::string whyNotMade(const std::string& path) {
    const std::filesystem::path target(LinkTarget(path));
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return ": den Ordner " + Quoted(folder) + " gibt es nicht.";
    if (!S_ISDIR(info.st_mode))
        return ": " + Quoted(folder) + " ist kein Ordner.";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return ": im Ordner " + Quoted(folder) + " fehlt das Schreibrecht.";
    return " (Ordner vorhanden? Schreibrecht?).";
}

std::string fileMessage(FileStatus status, const std::string& path) {
    switch (status) {
    case FileStatus::NotAFile:
        return Quoted(path) + " ist " + kindOf(path) +
               ", keine gew\xC3\xB6hnliche Datei; ein Bild wird dort nicht geschrieben.";
    case FileStatus::OpenFailed:
        return "Die Ausgabedatei " + Quoted(path) + " kann nicht angelegt werden" +
               whyNotMade(path);
    case FileStatus::InvalidSize:
        return "Das Bild ist f\xC3\xBCr eine BMP-Datei zu gro\xC3\x9F (h\xC3\xB6"
               "chstens 4 GiB); bitte eine PNG-Datei w\xC3\xA4hlen.";
    default:
        return "Beim Schreiben von " + Quoted(path) +
               " ist ein Fehler aufgetreten (Datentr\xC3\xA4ger voll?).";
    }
}

int failed(FileStatus status, const std::string& path, std::ostream& err, bool errIsTerminal) {
    if (errIsTerminal)
        err << "\n";
    err << "kurbo-render: " << fileMessage(status, path) << "\n";
    return 1;
}

// One picture into job.output, with the progress bar and the label of a view given by its
// centre.
int writePicture(const PictureJob& job, std::ostream& err, bool errIsTerminal,
                 const FrameRender& render) {
    // Where the temporary file needs a name, a run killed by SIGKILL left it beside the target.
    RemoveDeadTemporaryFilesOf(job.output);
    // Through a temporary file: an interrupted or failed run leaves the target as it was.
    auto file = MakeReplacingPictureFile(job.format, job.threads);
    FileStatus status = file->open(job.output, job.w, job.h);
    if (status == FileStatus::Ok) {
        if (job.labelled)
            file->describe(kLabelKeyword, PictureLabel(job, job.width, std::nullopt));
        ProgressBar bar(err);
        std::function<void(double)> progress;
        if (errIsTerminal)
            progress = [&bar](double done) { bar.show(done); };
        status = render(0, job.width, *file, progress);
        const FileStatus closed = file->close();
        if (status == FileStatus::Ok)
            status = closed;
        if (status == FileStatus::Ok && errIsTerminal)
            bar.finish();
    }
    if (status != FileStatus::Ok)
        return failed(status, job.output, err, errIsTerminal);
    return 0;
}

// The frames of a sequence, lanes of them at a time, with one bar over the whole range.
int writeSequence(const PictureJob& job, const Plan& plan, std::ostream& err, bool errIsTerminal,
                  const FrameRender& render) {
    const SequenceOptions& sequence = *job.sequence;
    std::string message;
    SequenceFrames frames;
    // The command line was checked, so the pattern holds.
    frames.names = *FrameNamePattern::parse(job.output, message);
    frames.format = job.format;
    frames.threads = plan.laneThreads;
    frames.lanes = plan.lanes;
    frames.width = job.w;
    frames.height = job.h;
    frames.first = sequence.first;
    frames.count = sequence.end - sequence.first;
    const ZoomWidths widths(job.width, sequence.zoomTo, sequence.frames);
    frames.widthOf = [&widths](std::int64_t frame) { return widths.width(frame); };
    if (job.format == PictureFormat::Png)
        frames.labelOf = [&job](std::int64_t frame, const std::string& width) {
            return PictureLabel(job, width, frame);
        };
    frames.resume = sequence.resume;
    frames.note = [&err, errIsTerminal](const std::string& line) {
        // Over the bar, which is drawn again below it.
        std::string text = "kurbo-render: " + line;
        if (errIsTerminal && text.size() < 72)
            text.append(72 - text.size(), ' ');
        err << (errIsTerminal ? "\r" : "") << text << "\n" << std::flush;
    };
    ProgressBar bar(err);
    std::function<void(const SequenceProgress&)> progress;
    if (errIsTerminal)
        progress = [&bar](const SequenceProgress& where) { bar.showFrames(where); };
    const SequenceResult result = RenderSequence(frames, render, progress);
    if (result.status != FileStatus::Ok)
        return failed(result.status, result.path, err, errIsTerminal);
    return 0;
}

// The progress of a deep picture begun early: its orbit's share done and its rows' share done,
// reported from their own threads, as one share of the picture. The orbit is reported here while
// this lives.
class EarlyProgress {
public:
    EarlyProgress(render::deep::WholeOrbit& orbit, const std::function<void(double)>& progress,
                  double orbitShare)
        : m_orbit(orbit), m_progress(progress), m_orbitShare(orbitShare) {
        if (m_progress)
            m_orbit.reportTo([this](double done) { show(m_orbitDone, done); });
    }
    ~EarlyProgress() { m_orbit.reportTo({}); }
    EarlyProgress(const EarlyProgress&) = delete;
    EarlyProgress& operator=(const EarlyProgress&) = delete;

    std::function<void(double)> rows() {
        return [this](double done) { show(m_rowsDone, done); };
    }

private:
    void show(double& share, double done) {
        const std::lock_guard lock(m_mutex);
        share = done;
        if (m_progress)
            m_progress(m_orbitShare * m_orbitDone + (1.0 - m_orbitShare) * m_rowsDone);
    }

    render::deep::WholeOrbit& m_orbit;
    const std::function<void(double)>& m_progress;
    double m_orbitShare;
    std::mutex m_mutex;
    double m_orbitDone = 0.0;
    double m_rowsDone = 0.0;
};

} // namespace

int RenderPictureJob(const PictureJob& job, std::ostream& err, bool errIsTerminal) {
    const Plan plan = planFor(job);
    if (const auto refusal = memoryRefusal(job, plan)) {
        err << "kurbo-render: " << *refusal << "\n";
        return 1;
    }
    // The lanes share the references and what pictures add to their tables.
    DeepReferences references;
    const std::vector<std::unique_ptr<render::RenderEngine>> engines = plan.engines();
    const FrameRender render = [&](unsigned lane, const std::string& width, PictureFile& file,
                                   const std::function<void(double)>& progress) {
        render::RenderEngine& engine = *engines[lane];
        if (job.view == PictureJob::View::Plain)
            return RenderPoster({job.region, job.w, job.h, job.depth}, job.farbTabelle, file,
                                engine, progress);
        const DeepReferences::Prepared prepared =
            references.prepare(deepView(job, width), engine.threadCount(), progress);
        std::optional<render::deep::DeepCellKernel> cells;
        if (prepared.early)
            cells.emplace(*prepared.early);
        else
            cells.emplace(*prepared.picture);
        const double orbitShare = prepared.orbitShare;
        if (!prepared.early) {
            const std::function<void(double)> rows = [&](double done) {
                if (progress)
                    progress(orbitShare + (1.0 - orbitShare) * done);
            };
            // The region is not read when the cells are computed by the picture.
            return RenderPoster({Ausschnitt{}, job.w, job.h, job.depth}, job.farbTabelle, file,
                                engine, rows, &*cells);
        }
        // A picture begun early has its rows and its orbit going on at once, each reported from
        // a thread of its own: the bar shows their shares added.
        EarlyProgress shares(*prepared.early->whole(), progress, orbitShare);
        return RenderPoster({Ausschnitt{}, job.w, job.h, job.depth}, job.farbTabelle, file, engine,
                            shares.rows(), &*cells);
    };
    if (job.sequence)
        return writeSequence(job, plan, err, errIsTerminal, render);
    return writePicture(job, err, errIsTerminal, render);
}

} // namespace kurbo::cli
