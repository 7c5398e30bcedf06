/*
 * Turns recorded failures into the wording of error messages and writes finished messages to
 * standard error. The handler from collectFailures pairs each failure with errno as it happens;
 * readProblem and writeProblem later pick one cause from that list, looking at the path again with
 * stat where the list alone cannot name it. They return a clause without the path or the program's
 * name, which the caller must add. Escaping happens once, in say, so text passed to it should
 * still be raw.
 */
#include "cli/messages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/texts.h"

namespace kavorin {
namespace {

bool has(const std::vector<StepFailure>& failures, Failure kind) {
    return std::any_of(failures.begin(), failures.end(),
                       [kind](const StepFailure& f) { return f.kind == kind; });
}

// The first failure of the kind wins. 0 means none was recorded, which systemReason words as a
// failure without a reason.
int errorOf(const std::vector<StepFailure>& failures, Failure kind) {
    for (const StepFailure& f : failures)
        if (f.kind == kind) return f.error;
    return 0;
}

// What a directory entry that is not a regular file is.
std::string kindOfFile(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return systemReason(EISDIR);
    if (S_ISCHR(st.st_mode)) return "it is a character device, not a file";
    if (S_ISBLK(st.st_mode)) return "it is a block device, not a file";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

constexpr const char* kPattern = "a name holding * or ? names no single file";

}  // namespace

std::string shownSafely(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](std::string_view bytes) {
        for (const char c : bytes) {
            // Room for the backslash, x, two hex digits and the closing NUL. Without the cast to
            // unsigned char, a negative char would be widened and print more than two digits.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            out += code;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const std::optional<char32_t> ch = decodeUtf8(text, i);
        if (!ch) {
            // decodeUtf8 may have moved i over several bytes of a malformed sequence, so i is set
            // back to just past the first.
            i = start + 1;  // one stray byte; the next may start a character
            escape(text.substr(start, 1));
        } else if (*ch < 0x20 || (*ch >= 0x7F && *ch < 0xA0)) {
            // Escapes the bytes, not the code point: U+0085 is stored as C2 85 and comes out as
            // \xC2\x85.
            escape(text.substr(start, i - start));
        } else {
            out += text.substr(start, i - start);
        }
    }
    return out;
}

std::string shortened(std::string_view text) {
    constexpr std::size_t kShown = 20;
    std::size_t end = 0;
    for (std::size_t shown = 0; end < text.size() && shown < kShown; ++shown) {
        // A character is a whole UTF-8 sequence, or one stray byte.
        const std::size_t start = end;
        if (!decodeUtf8(text, end)) end = start + 1;
    }
    // Text of exactly 20 characters ends here too and gets no "…".
    if (end >= text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "…";
}

void say(const std::string& message) {
    std::fprintf(stderr, "kavorin: %s\n", shownSafely(message).c_str());
}

FailureHandler collectFailures(std::vector<StepFailure>& failures) {
    // The handler holds a reference, so the vector must outlive it. errno is copied before
    // push_back runs, whose allocation could change it.
    return [&failures](Failure f) { failures.push_back({f, errno}); };
}

std::string systemReason(int error) {
    if (error == 0) return "a failure the system gave no reason for";
    return std::strerror(error);
}

std::string readProblem(const std::filesystem::path& path, const std::vector<StepFailure>& failures,
                        const FileKind& kind) {
    if (failures.empty()) return "";
    // The order decides which cause is named when several were recorded: a missing file first,
    // then a bad name, then an I/O failure, and damaged content last.
    if (has(failures, Failure::FileNotFound)) return kind.missing;
    if (has(failures, Failure::BadFileName)) return kPattern;
    if (has(failures, Failure::Io)) {
        // The reader refuses anything but a regular file itself.
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return "cannot be read: " + systemReason(errno);
        if (!S_ISREG(st.st_mode)) return "cannot be read: " + kindOfFile(st);
        return "cannot be read: " + systemReason(errorOf(failures, Failure::Io));
    }
    std::string found;
    if (has(failures, Failure::Overflow))
        found = "an item where a number belongs is no number the program can read";
    if (has(failures, Failure::EndOfFile)) {
        // With both failures the clause reads "... can read, and it ends before the worksheet is
        // complete: not a worksheet file, or a damaged one".
        if (!found.empty()) found += ", and ";
        found += std::string("it ends before ") + kind.incomplete;
    }
    if (found.empty()) found = "it could not be read";
    return found + ": not " + kind.foreign + ", or a damaged one";
}

std::string writeProblem(const std::filesystem::path& path,
                         const std::vector<StepFailure>& failures) {
    if (has(failures, Failure::BadFileName)) return kPattern;
    const std::string cannot = "cannot be written: ";
    // The checks the safe replace makes before it writes anything: only a
    // regular file is replaced, and one marked read-only never is.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return cannot + kindOfFile(st);
        // True only when no write bit is set for owner, group or others, as with mode 0444. A 0644
        // file of another user passes, and the recorded errno explains the refusal at the end.
        if ((st.st_mode & 0222) == 0) return cannot + "the file is read-only";
    } else if (errno != ENOENT) {
        // ENOENT is no fault here, since a new file may be written; the directory is checked next.
        return cannot + systemReason(errno);
    }
    std::filesystem::path directory = path.parent_path();
    // A bare file name has an empty parent path, which stat would reject with ENOENT.
    if (directory.empty()) directory = ".";
    if (::stat(directory.c_str(), &st) != 0)
        return cannot + "its directory: " + systemReason(errno);
    if (!S_ISDIR(st.st_mode)) return cannot + "its directory: " + systemReason(ENOTDIR);
    if ((st.st_mode & 0222) == 0) return cannot + "its directory is read-only";
    return cannot + systemReason(errorOf(failures, Failure::Io));
}

}  // namespace kavorin
