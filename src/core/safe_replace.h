#pragma once
// Replacing a file whole or not at all. The new contents go into a temporary
// file beside the old one; only when they are complete is that file flushed
// to the disk and renamed over the old one. Until then, and after any
// failure, the old file stays exactly as it was and no temporary file is
// left behind.
//
// The temporary file carries the id of the process that writes it
// (".kavorin-PID-XXXXXX"), and the writer holds it locked (an open file
// description lock) while it is written. Every way out of the program
// removes it, a signal that ends it at once included; only a writer killed
// outright (kill -9, the power gone) leaves its file, so each replacement
// first removes those in its directory that no one holds locked and that
// nothing wrote for a minute. One that a writer in another process, a
// container or another host on shared storage still holds stays.
//
// A symbolic link is followed to the file it names, so the link stays; a
// replaced file keeps its permissions, a new one gets 0666 less the umask.
// A file or directory that is read-only (no write permission for anyone) is
// never replaced, even by the superuser.
#include <filesystem>
#include <string_view>

namespace kavorin {

class SafeReplace {
  public:
    SafeReplace() = default;
    ~SafeReplace();  // a replacement that was not committed is abandoned
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;

    // Whether target could be replaced now, checked as begin checks it but
    // without making anything.
    static bool possible(const std::filesystem::path& target);

    // Starts replacing target. False when something that is not a regular
    // file stands there, the file or its directory is read-only, the
    // directory does not exist, or no temporary file can be made beside it.
    bool begin(const std::filesystem::path& target);

    // Adds bytes to the new contents. After a failed write the replacement
    // can no longer be whole, and commit refuses it.
    bool write(std::string_view bytes);

    // Puts the new contents in place. False when that failed: then the old
    // file is untouched, except when only the final flush of the directory
    // failed, after the new file had taken the old one's place.
    bool commit();

    // Drops the new contents; the old file stays.
    void abandon();

    // A file that must be new, never put in the place of anything (the
    // worksheet kept when the program is made to end): the contents go into
    // a temporary file in directory, and placeNew gives them their name.
    bool beginNew(const std::filesystem::path& directory);

    // Puts the new contents in place as target, only where nothing at all
    // stands there, a symbolic link (even a dangling one) included, which is
    // not followed: the file gets its name by link() or by a rename that
    // does not replace, so that two writers never take one name. Taken when
    // something is there: the contents stay held, and another name may be
    // tried. Failed: they are dropped.
    enum class Placing { Placed, Taken, Failed };
    Placing placeNew(const std::filesystem::path& target);

    bool active() const { return fd_ >= 0; }

    // The file being replaced (a link followed), once begin has succeeded.
    const std::filesystem::path& target() const { return target_; }

  private:
    bool startTemporary(const std::filesystem::path& directory, unsigned mode);
    bool sync();       // the contents on the disk, once
    bool closeFile();  // false (and the temporary file gone) when the close failed

    int fd_ = -1;
    bool failed_ = false;
    bool synced_ = false;
    int live_ = -1;  // where the program keeps the temporary file's name for its way out
    std::filesystem::path temp_;
    std::filesystem::path target_;
};

}  // namespace kavorin
