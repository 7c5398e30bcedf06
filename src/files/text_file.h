#pragma once
// The sequential text file of the program: open (for reading or for
// writing), read a list of items, write a line, close. Each operation is one
// step: a failing step reports through the failure handler and the caller
// goes on with its next step. A file that is not open does nothing but
// report, and closing it is no failure.
//
// Writing never touches the old file until the close: the lines go into a
// temporary file beside it, and the close flushes that to the disk and
// renames it over the old one. A save that fails at any step leaves the old
// file exactly as it was.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "core/safe_replace.h"
#include "files/file_names.h"
#include "files/items.h"

namespace kavorin {

struct Context;

class TextFile : public ItemSource {
  public:
    // Names are looked up from ctx.currentDirectory; failures go to ctx.fail.
    explicit TextFile(Context& ctx);
    TextFile(std::filesystem::path directory, FailureHandler onFailure);
    // A write that was not committed by close is abandoned: the old file stays.
    ~TextFile() override;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens an existing regular file. FileNotFound when no entry has that
    // name in any spelling; Io when it is a directory, a device or unreadable.
    void openForReading(std::string_view name);
    // The same for a name already looked up (files/file_names.h).
    void openForReading(const FoundFile& file);

    // Starts a new file of that name (or the existing one in whatever
    // spelling it has). BadFileName for a name with "*", "?" or nothing after
    // its last "/"; Io when something that is not a regular file stands in
    // the way, the file or its directory is read-only, or the directory does
    // not exist.
    void openForWriting(std::string_view name);
    void openForWriting(const FoundFile& file);

    // One line and its CR LF into a file open for writing.
    void writeLine(std::string_view text);

    // Ends reading, or commits what was written. A new file is made under
    // one spelling only, even when another save makes the same name in
    // another spelling at the same moment.
    void close();

    bool isOpen() const { return mode_ != Mode::Closed; }

    // The file the last successful open named (the target when writing).
    const std::filesystem::path& path() const { return path_; }

  protected:
    void readStep(std::span<const Item> items) override;

  private:
    enum class Mode { Closed, Reading, Writing };
    class Input;

    void report(Failure f) const;
    void abandonWrite();

    std::filesystem::path directory_;
    FailureHandler onFailure_;
    Mode mode_ = Mode::Closed;
    std::filesystem::path path_;
    std::unique_ptr<Input> input_;
    SafeReplace replace_;
    bool writeFailed_ = false;
    bool newFile_ = false;  // no file had the name, in any spelling, when the write began
};

}  // namespace kavorin
