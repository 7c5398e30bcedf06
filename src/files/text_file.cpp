#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/end_request.h"
#include "core/context.h"
#include "core/safe_replace.h"
#include "files/file_names.h"

namespace kavorin {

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
            // Asked to end: the read fails here rather than going on
            // through a huge file, and the worksheet stays as it was.
            if (endRequested()) {
                failed_ = ended_ = true;
                return;
            }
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
    replace_.abandon();
    mode_ = Mode::Closed;
}

void TextFile::openForReading(std::string_view name) {
    openForReading(findFile(directory_, name));
}

void TextFile::openForReading(const FoundFile& found) {
    if (isOpen()) return report(Failure::Io);
    if (!found.path) return report(Failure::BadFileName);
    const std::filesystem::path& path = *found.path;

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
    openForWriting(findFile(directory_, name));
}

namespace {

// Two first saves at the same moment under two spellings (SAME and same)
// each find no file and would make two that differ only in case. Once a new
// file is in place, another spelling that stands beside it now is such a
// save, made before this one: the spelling first in byte order is the file,
// this save's contents go there (as a save just after the other would
// replace it), and the other spelling goes. Every save that ends does the
// same, so one file is left, and it holds the save that ended last.
void settleSpelling(const std::filesystem::path& file) {
    const std::filesystem::path directory = file.parent_path();
    const std::string own = file.filename().string();
    const std::vector<std::string> spellings = spellingsOf(directory, own);
    if (spellings.size() < 2) return;
    auto isRegular = [&](const std::string& name) {
        struct stat st;
        return ::lstat((directory / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    const std::string& first = spellings.front();
    if (!isRegular(first)) return;
    for (std::size_t i = 1; i < spellings.size(); ++i) {
        const std::filesystem::path other = directory / spellings[i];
        if (!isRegular(spellings[i])) continue;
        if (spellings[i] == own)
            ::rename(other.c_str(), (directory / first).c_str());
        else
            ::unlink(other.c_str());
    }
}

}  // namespace

void TextFile::openForWriting(const FoundFile& found) {
    if (isOpen()) return report(Failure::Io);
    if (!found.path) return report(Failure::BadFileName);
    newFile_ = !found.exists;
    // One file per name whatever its spelling: a save under "A.kvr" replaces
    // an "a.KVR" that is there, and keeps its spelling.
    if (!replace_.begin(*found.path)) return report(Failure::Io);
    mode_ = Mode::Writing;
    path_ = replace_.target();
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
    if (!replace_.write(line)) {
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
    mode_ = Mode::Closed;
    if (!replace_.commit()) return report(Failure::Io);
    if (newFile_) settleSpelling(path_);
}

}  // namespace kavorin
