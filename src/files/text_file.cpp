#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/context.h"
#include "files/file_names.h"

namespace kavorin {
namespace {

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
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

}  // namespace

// A file open for reading: its bytes through a buffer, and the item reader
// that walks them.
class TextFile::Input : public ByteSource {
  public:
    explicit Input(int fd) : fd_(fd), reader(*this) {}
    ~Input() override { ::close(fd_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int next() override {
        if (pos_ == len_) {
            if (ended_) return -1;
            fill();
            if (pos_ == len_) return -1;
        }
        return buffer_[pos_++];
    }
    bool failed() const override { return failed_; }

  private:
    void fill() {
        pos_ = len_ = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed_ = true;
            if (n <= 0) {
                ended_ = true;
                return;
            }
            len_ = static_cast<std::size_t>(n);
            return;
        }
    }

    int fd_;
    std::array<unsigned char, 16384> buffer_{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false, failed_ = false;

  public:
    ItemReader reader;
};

TextFile::TextFile(Context& ctx)
    : TextFile(ctx.currentDirectory, [&ctx](Failure f) { ctx.fail(f); }) {}

TextFile::TextFile(std::filesystem::path directory, FailureHandler onFailure)
    : directory_(std::move(directory)), onFailure_(std::move(onFailure)) {}

TextFile::~TextFile() {
    if (mode_ == Mode::Writing) abandonWrite();
}

void TextFile::report(Failure f) const {
    if (onFailure_) onFailure_(f);
}

void TextFile::abandonWrite() {
    if (writeFd_ >= 0) ::close(writeFd_);
    writeFd_ = -1;
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    mode_ = Mode::Closed;
}

void TextFile::openForReading(std::string_view name) {
    if (isOpen()) return report(Failure::Io);
    const auto resolved = resolveName(directory_, name);
    if (!resolved || hasWildcard(name) || resolved->filename().empty())
        return report(Failure::BadFileName);
    const std::filesystem::path path = matchCase(*resolved);

    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return report(errno == ENOENT || errno == ENOTDIR ? Failure::FileNotFound : Failure::Io);
    // A directory opens on Linux and a FIFO would wait for a writer: only a
    // regular file is a file to read.
    if (!S_ISREG(st.st_mode)) return report(Failure::Io);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return report(errno == ENOENT ? Failure::FileNotFound : Failure::Io);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return report(Failure::Io);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    input_ = std::make_unique<Input>(fd);
    path_ = path;
    mode_ = Mode::Reading;
}

void TextFile::openForWriting(std::string_view name) {
    if (isOpen()) return report(Failure::Io);
    const auto resolved = resolveName(directory_, name);
    if (!resolved || hasWildcard(name) || resolved->filename().empty())
        return report(Failure::BadFileName);
    // One file per name whatever its spelling: a save under "A.kvr" replaces
    // an "a.KVR" that is there, and keeps its spelling.
    const auto target = followLinks(matchCase(*resolved));
    if (!target) return report(Failure::Io);

    mode_t mode;
    struct stat st;
    if (::stat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !writable(*target, st, W_OK)) return report(Failure::Io);
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = 0666 & ~currentUmask();
    } else {
        return report(Failure::Io);
    }

    const std::filesystem::path directory = target->parent_path();
    struct stat dirSt;
    if (::stat(directory.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode) ||
        !writable(directory, dirSt, W_OK | X_OK))
        return report(Failure::Io);

    std::string temp = (directory / ".kavorin-XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return report(Failure::Io);
    writeFd_ = fd;
    tempPath_ = temp;
    mode_ = Mode::Writing;
    if (::fchmod(fd, mode) != 0) {
        abandonWrite();
        return report(Failure::Io);
    }
    path_ = *target;
    writeFailed_ = false;
}

void TextFile::readStep(std::span<const Item> items) {
    if (mode_ != Mode::Reading)
        return report(mode_ == Mode::Closed ? Failure::FileNotOpen : Failure::Io);
    input_->reader.read(items, onFailure_);
}

void TextFile::writeLine(std::string_view text) {
    if (mode_ != Mode::Writing)
        return report(mode_ == Mode::Closed ? Failure::FileNotOpen : Failure::Io);
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    if (!writeAll(writeFd_, line)) {
        // The save can no longer be whole: the close will drop it.
        writeFailed_ = true;
        report(Failure::Io);
    }
}

void TextFile::close() {
    if (mode_ == Mode::Reading) {
        input_.reset();
        mode_ = Mode::Closed;
        return;
    }
    if (mode_ != Mode::Writing) return;
    if (writeFailed_) {
        abandonWrite();  // already reported by the write that failed
        return;
    }
    if (::fsync(writeFd_) != 0) {
        abandonWrite();
        return report(Failure::Io);
    }
    const int fd = writeFd_;
    writeFd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        abandonWrite();
        return report(Failure::Io);
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        abandonWrite();
        return report(Failure::Io);
    }
    tempPath_.clear();
    mode_ = Mode::Closed;
    if (!syncDirectory(path_.parent_path())) report(Failure::Io);
}

}  // namespace kavorin
