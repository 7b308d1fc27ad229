#include "FrameSequence.h"

#include "ReplacingFile.h"
#include "WholeFile.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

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
    removeLeftovers(frames);
    const std::size_t count = frames.widths.size();
    const unsigned lanes = std::max(1u, frames.lanes);

    // Everything below is shared by the lanes and guarded by the mutex.
    std::mutex mutex;
    SequenceResult result;
    std::int64_t failedFrame = -1;
    std::size_t next = 0;
    double done = 0.0;
    double rendered = 0.0;
    std::vector<double> shares(lanes, 0.0);
    auto report = [&] {
        if (!progress)
            return;
        double underWay = 0.0;
        for (const double share : shares)
            underWay += share;
        progress({done + underWay, rendered + underWay, std::int64_t(count), result.skipped});
    };

    auto runLane = [&](unsigned lane) {
        for (;;) {
            std::size_t k = 0;
            {
                const std::lock_guard lock(mutex);
                if (failedFrame >= 0 || next >= count)
                    return;
                k = next++;
            }
            const std::int64_t frame = frames.first + std::int64_t(k);
            const std::string path = frames.names.name(frame);
            if (frames.resume &&
                IsWholePictureFile(path, frames.format, frames.width, frames.height)) {
                const std::lock_guard lock(mutex);
                ++result.skipped;
                done += 1.0;
                report();
                continue;
            }
            auto file = MakeReplacingPictureFile(frames.format, frames.threads);
            FileStatus status = file->open(path, frames.width, frames.height);
            if (status == FileStatus::Ok) {
                status = render(lane, frames.widths[k], *file, [&](double share) {
                    const std::lock_guard lock(mutex);
                    shares[lane] = share;
                    report();
                });
                // A frame that failed is not closed but dropped, and its temporary file with it.
                if (status == FileStatus::Ok)
                    status = file->close();
            }
            const std::lock_guard lock(mutex);
            shares[lane] = 0.0;
            if (status != FileStatus::Ok) {
                if (failedFrame < 0 || frame < failedFrame) {
                    failedFrame = frame;
                    result.status = status;
                    result.path = path;
                }
                return;
            }
            ++result.rendered;
            done += 1.0;
            rendered += 1.0;
            report();
        }
    };

    std::vector<std::thread> others;
    for (unsigned lane = 1; lane < lanes && lane < count; ++lane)
        others.emplace_back(runLane, lane);
    runLane(0);
    for (std::thread& thread : others)
        thread.join();
    return result;
}

} // namespace kurbo::cli
