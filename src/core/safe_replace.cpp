#include "core/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/write_all.h"

namespace kavorin {
namespace {

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Read-only means no write permission for this user, and also no write bit
// for anyone: a file or directory the owner marked read-only refuses a save
// even to the superuser, as a read-only file does on a PC.
bool writable(const std::filesystem::path& path, const struct stat& st, int how) {
    if ((st.st_mode & 0222) == 0) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

// Flushes a directory's entries (the rename just made) to the disk. File
// systems that cannot do this for a directory say EINVAL; that is no failure.
bool syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

// Follows symbolic links to the file they name, so that a save replaces the
// file and keeps the link. std::nullopt for a loop of links.
std::optional<std::filesystem::path> followLinks(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// A temporary file is named ".kavorin-PID-XXXXXX": the process that writes
// it, and six letters or digits that make it unique.
constexpr std::string_view kTempPrefix = ".kavorin-";

// The process id in a temporary file's name; 0 when the name is not one of
// ours.
pid_t writerOf(std::string_view name) {
    if (!name.starts_with(kTempPrefix)) return 0;
    name.remove_prefix(kTempPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
    const std::string_view unique = name.substr(dash + 1);
    if (unique.size() != 6) return 0;
    for (char c : unique)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Removes the temporary files of saves that were killed midway: those whose
// writer is no longer running. A file whose process still runs (another
// kavorin saving into the same directory, or one whose id has been reused)
// is left alone, as is anything that is not a regular file.
void removeStaleTemporaries(const std::filesystem::path& directory) {
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = writerOf(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// The file a replacement of path would write, and the mode the new file
// gets; std::nullopt when it may not be replaced.
struct Plan {
    std::filesystem::path target;
    mode_t mode;
};

std::optional<Plan> plan(const std::filesystem::path& path) {
    if (path.empty() || path.filename().empty()) return std::nullopt;
    const auto target = followLinks(path);
    if (!target) return std::nullopt;

    mode_t mode;
    struct stat st;
    if (::stat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !writable(*target, st, W_OK)) return std::nullopt;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = 0666 & ~currentUmask();
    } else {
        return std::nullopt;
    }

    std::filesystem::path directory = target->parent_path();
    if (directory.empty()) directory = ".";
    struct stat dirSt;
    if (::stat(directory.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode) ||
        !writable(directory, dirSt, W_OK | X_OK))
        return std::nullopt;
    return Plan{*target, mode};
}

}  // namespace

SafeReplace::~SafeReplace() {
    abandon();
}

bool SafeReplace::possible(const std::filesystem::path& target) {
    return plan(target).has_value();
}

bool SafeReplace::begin(const std::filesystem::path& path) {
    abandon();
    const auto p = plan(path);
    if (!p) return false;
    std::filesystem::path directory = p->target.parent_path();
    if (directory.empty()) directory = ".";
    removeStaleTemporaries(directory);
    std::string temp =
        (directory / (std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    temp_ = temp;
    if (::fchmod(fd, p->mode) != 0) {
        abandon();
        return false;
    }
    target_ = p->target;
    failed_ = false;
    return true;
}

bool SafeReplace::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (!writeAll(fd_, bytes)) failed_ = true;
    return !failed_;
}

bool SafeReplace::commit() {
    if (fd_ < 0 || failed_ || ::fsync(fd_) != 0) {
        abandon();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    std::filesystem::path directory = target_.parent_path();
    if (directory.empty()) directory = ".";
    return syncDirectory(directory);
}

void SafeReplace::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    failed_ = false;
}

}  // namespace kavorin
