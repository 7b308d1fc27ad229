#pragma once
#include "PictureFile.h"

#include "render/RowScheme.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kurbo::render {
class RenderEngine;
}

namespace kurbo::cli {

// Renders job with the render engine and streams the picture's rows 0..h-1, columns 0..w-1,
// through the colour table into file, which must be open for w x h. Holds at most one row
// besides the engine's own, so memory grows with the width only. progress, if set, gets the
// share of rows written now and then. Returns the first failure of the file, or Ok.
FileStatus RenderPoster(const render::RenderJob& job, const std::vector<std::uint32_t>& farbTabelle,
                        PictureFile& file, unsigned threads,
                        const std::function<void(double)>& progress = {});
// The same on an engine that outlives the picture, so a sequence keeps its workers. With cells
// given, the cells are computed by it (a deep view) instead of from the job's region.
FileStatus RenderPoster(const render::RenderJob& job, const std::vector<std::uint32_t>& farbTabelle,
                        PictureFile& file, render::RenderEngine& engine,
                        const std::function<void(double)>& progress = {},
                        render::CellKernel* cells = nullptr);

// The whole program: arguments after the program name in, exit code out (0 done, 1 a file
// could not be read or written, 2 a wrong command line). Messages go to err, in German; a
// progress bar with the time left goes to err as well when it is a terminal.
int RunKurboRender(std::span<const std::string_view> arguments, std::ostream& out,
                   std::ostream& err, bool errIsTerminal);

} // namespace kurbo::cli
