#include "core/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "console/end_request.h"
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

// A temporary file untouched for this long, and locked by no one, was left
// by a writer that is gone: it is removed.
constexpr time_t kStaleSeconds = 60;

// Whether some open file description holds a lock on the file: its writer
// is still at work, in this process or another, whatever its process id
// means here (a container, another host on shared storage).
bool lockedByAWriter(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;  // nothing to judge by: left alone
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// Removes the temporary files of saves that were killed midway: those that
// no writer holds locked and that nothing has written for a minute. A file
// that a writer still holds (another kavorin saving into the same
// directory, from any process namespace or host) is left alone, as is a
// fresh one and anything that is not a regular file.
void removeStaleTemporaries(const std::filesystem::path& directory) {
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (writerOf(entry->d_name) <= 0) continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || now - st.st_mtime < kStaleSeconds)
            continue;
        if (!lockedByAWriter(dirFd, entry->d_name)) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Holds the whole file locked for the writer's open file description, the
// mark that it is being written. Where the file system has no locks, the
// minute of grace alone protects it.
void lockForWriting(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

// The temporary files being written by this process, so that every way
// out removes them: a normal end and std::exit through atexit, a signal
// handler that ends the program at once through the exit clean-up
// (console/end_request.h). Kept in plain memory, which a handler may read.
// A child process that ends (a fork of a test) leaves its parent's alone.
struct LiveTemporary {
    volatile std::sig_atomic_t used = 0;
    pid_t writer = 0;
    char path[PATH_MAX] = {};
};
std::array<LiveTemporary, 8> g_live;

void removeLiveTemporaries() {
    const pid_t self = ::getpid();
    for (LiveTemporary& t : g_live)
        if (t.used && t.writer == self) {
            ::unlink(t.path);
            t.used = 0;
        }
}

// The slot that keeps path, or -1 when the path is too long or all are in
// use (the file is then only removed where the program itself ends).
int keepLive(const std::string& path) {
    static const bool registered =
        (std::atexit(removeLiveTemporaries), setExitCleanup(removeLiveTemporaries), true);
    (void)registered;
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < g_live.size(); ++i) {
        if (g_live[i].used) continue;
        std::memcpy(g_live[i].path, path.c_str(), path.size() + 1);
        g_live[i].writer = ::getpid();
        g_live[i].used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void forgetLive(int& slot) {
    if (slot >= 0) g_live[static_cast<std::size_t>(slot)].used = 0;
    slot = -1;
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
    if (!startTemporary(directory, p->mode)) return false;
    target_ = p->target;
    return true;
}

bool SafeReplace::beginNew(const std::filesystem::path& directory) {
    abandon();
    const std::filesystem::path dir = directory.empty() ? "." : directory;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !writable(dir, st, W_OK | X_OK))
        return false;
    if (!startTemporary(dir, 0666 & ~currentUmask())) return false;
    target_.clear();
    return true;
}

bool SafeReplace::startTemporary(const std::filesystem::path& directory, unsigned mode) {
    removeStaleTemporaries(directory);
    std::string temp =
        (directory / (std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    temp_ = temp;
    live_ = keepLive(temp);
    lockForWriting(fd);
    failed_ = synced_ = false;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        abandon();
        return false;
    }
    return true;
}

bool SafeReplace::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (!writeAll(fd_, bytes)) failed_ = true;
    return !failed_;
}

bool SafeReplace::commit() {
    if (fd_ < 0 || failed_ || target_.empty() || !sync()) {
        abandon();
        return false;
    }
    if (!closeFile()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        abandon();
        return false;
    }
    temp_.clear();
    forgetLive(live_);
    std::filesystem::path directory = target_.parent_path();
    if (directory.empty()) directory = ".";
    return syncDirectory(directory);
}

SafeReplace::Placing SafeReplace::placeNew(const std::filesystem::path& target) {
    if (fd_ < 0 || failed_ || target.empty() || !sync()) {
        abandon();
        return Placing::Failed;
    }
    // A new name for the same file: nothing that stands at target is
    // replaced, and a link there is not followed. File systems without
    // hard links may still rename without replacing.
    int placed = ::link(temp_.c_str(), target.c_str());
    if (placed != 0 && errno != EEXIST)
        placed = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    else if (placed == 0)
        ::unlink(temp_.c_str());
    if (placed != 0) {
        if (errno == EEXIST) return Placing::Taken;
        abandon();
        return Placing::Failed;
    }
    temp_.clear();
    forgetLive(live_);
    target_ = target;
    if (!closeFile()) return Placing::Failed;  // the file stands, but may not be whole
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    return syncDirectory(directory) ? Placing::Placed : Placing::Failed;
}

bool SafeReplace::sync() {
    if (!synced_ && ::fsync(fd_) != 0) return false;
    synced_ = true;
    return true;
}

bool SafeReplace::closeFile() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        forgetLive(live_);
        return false;
    }
    return true;
}

void SafeReplace::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    forgetLive(live_);
    failed_ = synced_ = false;
}

}  // namespace kavorin
