#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kurbo::cli {

namespace {

// The temporary files the signal handler removes. A handler may only touch lock-free atomics
// and call async-signal-safe functions, so the list is a fixed array whose entries are claimed
// with a compare-and-swap; the path is written while the entry is Claimed and read by the
// handler only once it is Live.
enum SlotState : int { Free = 0, Claimed = 1, Live = 2 };

struct Slot {
    std::atomic<int> state{Free};
    char path[4096] = {};
};

constexpr std::size_t kSlotCount = 64;
std::array<Slot, kSlotCount> g_slots;
std::atomic<unsigned> g_nameCounter{0};

static_assert(std::atomic<int>::is_always_lock_free);

int claimSlot() {
    for (std::size_t k = 0; k < kSlotCount; ++k) {
        int expected = Free;
        if (g_slots[k].state.compare_exchange_strong(expected, Claimed))
            return int(k);
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0)
        g_slots[std::size_t(slot)].state.store(Free);
}

extern "C" void removeTemporaryFiles(int signal) {
    for (Slot& slot : g_slots)
        if (slot.state.load() == Live)
            ::unlink(slot.path);
    // End the way the signal would have ended the program, so the caller sees it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A link is followed to the file it names, so that the rename replaces that file and the link
// stays a link.
std::string resolvedTarget(const std::string& target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error))
        return target;
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved.string();
}

} // namespace

ReplacingFile::~ReplacingFile() {
    discard();
}

FileStatus ReplacingFile::begin(const std::string& target) {
    discard();
    m_target = resolvedTarget(target);
    m_inPlace = false;
    m_keepMode = false;

    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            m_inPlace = true;
            m_writePath = m_target;
            return FileStatus::Ok;
        }
        m_keepMode = true;
        m_mode = unsigned(info.st_mode & 07777);
    }

    const std::filesystem::path path(m_target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string stem = ".";
    stem += path.filename().string();
    stem += '.';
    stem += std::to_string(::getpid());

    m_slot = claimSlot();
    if (m_slot < 0)
        return FileStatus::OpenFailed;
    Slot& slot = g_slots[std::size_t(m_slot)];
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string leaf = stem;
        leaf += '-';
        leaf += std::to_string(g_nameCounter.fetch_add(1));
        leaf += ".part";
        const std::string name = (folder / leaf).string();
        if (name.size() >= sizeof slot.path)
            break;
        std::memcpy(slot.path, name.c_str(), name.size() + 1);
        // Live before the file exists: a signal in between then finds nothing to remove,
        // whereas the other order could leave the file behind. The name holds our process id,
        // so a file that is already there is a leftover of ours.
        slot.state.store(Live);
        const int fd = ::open(slot.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_writePath = name;
            return FileStatus::Ok;
        }
        slot.state.store(Claimed);
        if (errno != EEXIST)
            break;
    }
    releaseSlot(m_slot);
    m_slot = -1;
    m_writePath.clear();
    return FileStatus::OpenFailed;
}

FileStatus ReplacingFile::commit() {
    if (m_inPlace) {
        m_inPlace = false;
        m_writePath.clear();
        return FileStatus::Ok;
    }
    if (m_slot < 0)
        return FileStatus::WriteFailed;
    if (m_keepMode)
        ::chmod(m_writePath.c_str(), mode_t(m_mode));
    // Over an existing file, ext4 (without noauto_da_alloc) writes the new file's blocks out
    // before a plain rename returns, which took longer than rendering a whole shallow picture.
    // Exchanging the two names is as atomic and skips that; the old file, now under the
    // temporary name, is then removed, also by the signal handler should a signal come first.
    // Where the exchange is not supported, or the target went away, the plain rename does it.
    if (m_keepMode && ::renameat2(AT_FDCWD, m_writePath.c_str(), AT_FDCWD, m_target.c_str(),
                                  RENAME_EXCHANGE) == 0) {
        ::unlink(m_writePath.c_str());
    } else if (std::rename(m_writePath.c_str(), m_target.c_str()) != 0) {
        discard();
        return FileStatus::WriteFailed;
    }
    releaseSlot(m_slot);
    m_slot = -1;
    m_writePath.clear();
    return FileStatus::Ok;
}

void ReplacingFile::discard() {
    if (m_slot >= 0) {
        ::unlink(m_writePath.c_str());
        releaseSlot(m_slot);
        m_slot = -1;
    }
    m_inPlace = false;
    m_writePath.clear();
}

std::optional<std::string> TemporaryFileTarget(std::string_view leaf) {
    // "." target "." process "-" counter ".part", as begin() makes it.
    constexpr std::string_view tail = ".part";
    if (leaf.size() <= tail.size() + 1 || leaf.front() != '.' || !leaf.ends_with(tail))
        return std::nullopt;
    const std::string_view numbers = leaf.substr(0, leaf.size() - tail.size());
    const std::size_t dot = numbers.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view counted = numbers.substr(dot + 1);
    const std::size_t dash = counted.find('-');
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(counted.substr(0, dash)) ||
        !digits(counted.substr(dash + 1)))
        return std::nullopt;
    return std::string(numbers.substr(1, dot - 1));
}

void InstallTemporaryFileCleanup() {
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action {};
            // A signal the caller's shell ignores (a background job's SIGINT) stays ignored.
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
                continue;
            action = {};
            action.sa_handler = removeTemporaryFiles;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

namespace {

class ReplacingPictureFile final : public PictureFile {
public:
    ReplacingPictureFile(PictureFormat format, unsigned threads)
        : m_file(MakePictureFile(format, threads)) {}

    FileStatus open(const std::string& path, std::int32_t width, std::int32_t height) override {
        FileStatus status = m_target.begin(path);
        if (status == FileStatus::Ok)
            status = m_file->open(m_target.writePath(), width, height);
        if (status != FileStatus::Ok)
            m_target.discard();
        return status;
    }

    FileStatus writeRow(std::span<const std::uint32_t> colours) override {
        return m_file->writeRow(colours);
    }

    FileStatus writeCells(std::span<const std::int32_t> cells,
                          std::span<const std::uint32_t> farbTabelle) override {
        return m_file->writeCells(cells, farbTabelle);
    }

    FileStatus close() override {
        FileStatus status = m_file->close();
        if (status == FileStatus::Ok)
            return m_target.commit();
        m_target.discard();
        return status;
    }

private:
    // Declared first so that it is destroyed last: the picture file closes its handle before
    // an uncommitted temporary file is removed.
    ReplacingFile m_target;
    std::unique_ptr<PictureFile> m_file;
};

} // namespace

std::unique_ptr<PictureFile> MakeReplacingPictureFile(PictureFormat format, unsigned threads) {
    return std::make_unique<ReplacingPictureFile>(format, threads);
}

} // namespace kurbo::cli
