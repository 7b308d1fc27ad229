#pragma once
#include "PictureFile.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kurbo::cli {

// Stands in for a target file while it is being written: the bytes go to a temporary file in
// the target's folder, and commit() renames it over the target in one step. Until then the
// target is untouched, so whoever looks at it sees either the old file or the whole new one,
// never a truncated picture. A ReplacingFile that is destroyed uncommitted removes its
// temporary file, and so does SIGINT, SIGTERM or SIGHUP once InstallTemporaryFileCleanup() has
// run.
//
// A target that exists and is no ordinary file (a device such as /dev/null) cannot be replaced
// by a rename; it is written in place. A symbolic link is followed, so the file it names is
// replaced and the link stays.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file beside target. OpenFailed when the folder does not exist or
    // refuses new files.
    FileStatus begin(const std::string& target);

    // Where the bytes go until commit().
    const std::string& writePath() const { return m_writePath; }

    // Gives the new file the permissions the target had (or the usual ones for a new file)
    // and renames it over the target. WriteFailed when the rename fails; the temporary file is
    // then removed.
    FileStatus commit();

    // Removes the temporary file and leaves the target as it was.
    void discard();

private:
    std::string m_target;
    std::string m_writePath;
    int m_slot = -1; // the entry in the list the signal handler cleans up
    bool m_inPlace = false;
    unsigned m_mode = 0;
    bool m_keepMode = false;
};

// The name of the file that leaf (a name without folder) stands in for, when leaf is the name
// of a temporary file of a ReplacingFile: what a run killed by SIGKILL, which no handler can
// catch, leaves behind. Nothing for any other name.
std::optional<std::string> TemporaryFileTarget(std::string_view leaf);

// Lets SIGINT, SIGTERM and SIGHUP (a closed terminal) remove every temporary file of an
// uncommitted ReplacingFile before the program ends by the signal as it would have without the
// handler. Call it once, early in main(); calling it again does nothing.
void InstallTemporaryFileCleanup();

// A picture file that writes through a ReplacingFile: open() begins it, close() commits it
// when every row was written, and any failure or an early destruction discards it.
std::unique_ptr<PictureFile> MakeReplacingPictureFile(PictureFormat format, unsigned threads = 0);

} // namespace kurbo::cli
