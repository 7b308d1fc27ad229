#include "FrameSequence.h"

#include "ReplacingFile.h"
#include "WholeFile.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace kurbo::cli {

namespace {

// One look at each folder of the range, so that a sequence of many thousand frames in one
// folder does not list it once a frame.
void removeLeftovers(const SequenceFrames& frames) {
    std::set<std::filesystem::path> ours;
    std::set<std::filesystem::path> folders;
    for (std::size_t k = 0; k < frames.widths.size(); ++k) {
        const std::filesystem::path path = frames.names.name(frames.first + std::int64_t(k));
        ours.insert(path.lexically_normal());
        folders.insert(path.has_parent_path() ? path.parent_path() : ".");
    }
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const auto target = TemporaryFileTarget(entry.path().filename().string());
            if (target && ours.count((folder / *target).lexically_normal()))
                std::filesystem::remove(entry.path(), error);
        }
    }
}

} // namespace

SequenceResult RenderSequence(const SequenceFrames& frames, const FrameRender& render,
                              const std::function<void(const SequenceProgress&)>& progress) {
    SequenceResult result;
    SequenceProgress where;
    where.frames = std::int64_t(frames.widths.size());
    auto report = [&](double share) {
        if (!progress)
            return;
        SequenceProgress now = where;
        now.done += share;
        now.rendered += share;
        progress(now);
    };
    removeLeftovers(frames);
    for (std::size_t k = 0; k < frames.widths.size(); ++k) {
        const std::string path = frames.names.name(frames.first + std::int64_t(k));
        if (frames.resume && IsWholePictureFile(path, frames.format, frames.width, frames.height)) {
            ++result.skipped;
            where.done += 1.0;
            report(0.0);
            continue;
        }
        auto file = MakeReplacingPictureFile(frames.format, frames.threads);
        FileStatus status = file->open(path, frames.width, frames.height);
        if (status == FileStatus::Ok) {
            status = render(frames.widths[k], *file, report);
            // A frame that failed is not closed but dropped, and its temporary file with it.
            if (status == FileStatus::Ok)
                status = file->close();
        }
        if (status != FileStatus::Ok) {
            result.status = status;
            result.path = path;
            return result;
        }
        ++result.rendered;
        where.done += 1.0;
        where.rendered += 1.0;
        report(0.0);
    }
    return result;
}

} // namespace kurbo::cli
