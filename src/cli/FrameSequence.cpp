#include "FrameSequence.h"

#include "WholeFile.h"

#include <cstdio>

namespace kurbo::cli {

std::string TemporaryFrameName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + ".teil";
}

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
    for (std::size_t k = 0; k < frames.widths.size(); ++k) {
        const std::string path = frames.names.name(frames.first + std::int64_t(k));
        if (frames.resume && IsWholePictureFile(path, frames.format, frames.width, frames.height)) {
            ++result.skipped;
            where.done += 1.0;
            report(0.0);
            continue;
        }
        const std::string temporary = TemporaryFrameName(path);
        auto file = MakePictureFile(frames.format);
        FileStatus status = file->open(temporary, frames.width, frames.height);
        if (status == FileStatus::Ok) {
            status = render(frames.widths[k], *file, report);
            const FileStatus closed = file->close();
            if (status == FileStatus::Ok)
                status = closed;
        }
        if (status == FileStatus::Ok && std::rename(temporary.c_str(), path.c_str()) != 0)
            status = FileStatus::OpenFailed;
        if (status != FileStatus::Ok) {
            std::remove(temporary.c_str());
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
