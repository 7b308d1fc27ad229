#pragma once
#include "CliOptions.h"

#include <cstdint>
#include <string>

namespace kurbo::cli {

// Whether path holds a whole picture file of the format and size that a render would write,
// so a sequence that goes on after a kill can leave it alone. A PNG must begin with the
// signature and an IHDR of this size, every chunk's CRC must match, and IEND must come last
// with nothing after it; a BMP must carry the header this program writes for this size and be
// exactly as long as the header and the rows. The pixels themselves are not decoded: a file
// cut short or damaged in transit fails the checks, which is the case to catch.
bool IsWholePictureFile(const std::string& path, PictureFormat format, std::int32_t width,
                        std::int32_t height);

} // namespace kurbo::cli
