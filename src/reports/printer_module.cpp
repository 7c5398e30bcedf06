#include "reports/printer_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#ifndef KAVORIN_INSTALLED_MODULES
#define KAVORIN_INSTALLED_MODULES "../lib/kavorin"
#endif
#ifndef KAVORIN_BUILD_MODULES
#define KAVORIN_BUILD_MODULES "lib/kavorin"
#endif

namespace kavorin {
namespace {

std::filesystem::path programDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Code that runs with the user's rights once loaded: only a file that its
// owner (the superuser, or the user the program runs as) alone may change,
// in a directory that its owner alone may change (whoever may write the
// directory may put another file in the module's place).
//
// A program confined in a user namespace of its own (as the web gateway runs
// it, through bubblewrap) sees the system's files, whose owner is not mapped
// there, as owned by the kernel's overflow user. Such a file is taken as the
// system's when it stands on a read-only mount and neither its group nor
// anyone else may change it: nobody in the namespace can change it then.
uid_t overflowUser() {
    unsigned long uid = 65534;
    if (std::FILE* f = std::fopen("/proc/sys/kernel/overflowuid", "r")) {
        if (std::fscanf(f, "%lu", &uid) != 1) uid = 65534;
        std::fclose(f);
    }
    return static_cast<uid_t>(uid);
}

bool onReadOnlyMount(const std::filesystem::path& path) {
    struct statvfs fs;
    return ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// Who else than its owner may change the file or directory at path, or
// that its owner is not one to trust; nothing when it may be trusted.
std::optional<std::string> whoMayChange(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "cannot be read";
    if (st.st_mode & S_IWOTH) return "anyone may change it";
    if (st.st_mode & S_IWGRP) return "its group may change it";
    const bool systemFileSeenFromANamespace = st.st_uid == overflowUser() && onReadOnlyMount(path);
    if (st.st_uid != 0 && st.st_uid != ::geteuid() && !systemFileSeenFromANamespace)
        return "not owned by root or by the user the program runs as";
    return std::nullopt;
}

std::optional<std::string> untrusted(const std::filesystem::path& path) {
    if (const auto who = whoMayChange(path)) return path.string() + ": " + *who;
    // The directory it was found in, and where a link leads, the one that
    // holds the file itself.
    std::vector<std::filesystem::path> directories = {path.parent_path()};
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (!ec && real.parent_path() != std::filesystem::canonical(path.parent_path(), ec))
        directories.push_back(real.parent_path());
    for (const std::filesystem::path& dir : directories)
        if (const auto who = whoMayChange(dir.empty() ? "." : dir))
            return path.string() + ": its directory " + dir.string() + ": " + *who;
    return std::nullopt;
}

// Loads a module once per process; failures are not remembered, but the
// last one's reason is kept for whoever asks why its printer is not ready.
template <typename Table>
const Table* loadOnce(const char* file, const char* entry, std::string* why) {
    static std::mutex lock;
    static const Table* loaded = nullptr;
    static std::string lastError;
    const std::lock_guard<std::mutex> hold(lock);
    if (!loaded)
        loaded = static_cast<const Table*>(
            loadPrinterModule(moduleDirectories(), file, entry, sizeof(Table), &lastError));
    if (why) *why = loaded ? std::string() : lastError;
    return loaded;
}

}  // namespace

std::vector<std::filesystem::path> moduleDirectories() {
    // Not in a program that runs with other rights than its user's (set-user-
    // or set-group-id): that user must not choose the code it loads.
    if (const char* chosen = ::secure_getenv("KAVORIN_MODULE_DIR"); chosen && *chosen)
        return {std::filesystem::path(chosen)};
    const std::filesystem::path here = programDirectory();
    if (here.empty()) return {};
    return {(here / KAVORIN_INSTALLED_MODULES).lexically_normal(), here / KAVORIN_BUILD_MODULES};
}

const void* loadPrinterModule(const std::vector<std::filesystem::path>& directories,
                              const char* file, const char* entry, std::size_t size,
                              std::string* error) {
    auto fail = [&](std::string why) -> const void* {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::filesystem::path path;
    for (const std::filesystem::path& dir : directories) {
        if (isRegularFile(dir / file)) {
            path = dir / file;
            break;
        }
    }
    if (path.empty()) return fail(std::string(file) + ": not installed");
    if (const auto why = untrusted(path)) return fail(*why);
    // Local, so that the module's libraries never stand in for anything of
    // the program's own; now, so that a missing library fails here and not
    // in the middle of a print.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return fail(why ? why : path.string() + ": cannot be loaded");
    }
    using Entry = const void* (*)();
    const auto start = reinterpret_cast<Entry>(::dlsym(handle, entry));
    const auto* header = start ? static_cast<const PrinterModuleHeader*>(start()) : nullptr;
    if (!header) {
        ::dlclose(handle);
        return fail(path.string() + ": not a module of this program");
    }
    if (header->version != kPrinterModuleVersion || header->size != size) {
        const std::string why = path.string() +
                                ": built for another version of the program (module version " +
                                std::to_string(header->version) + ", the program's " +
                                std::to_string(kPrinterModuleVersion) + ")";
        ::dlclose(handle);  // the table goes with it
        return fail(why);
    }
    return header;
}

const CupsModule* cupsModule(std::string* why) {
    return loadOnce<CupsModule>(kCupsModuleFile, kCupsModuleEntry, why);
}

const PdfModule* pdfModule(std::string* why) {
    return loadOnce<PdfModule>(kPdfModuleFile, kPdfModuleEntry, why);
}

}  // namespace kavorin
