#include "files/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "console/cp437.h"

namespace kavorin {
namespace {

char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// The index after the UTF-8 character that starts at i.
std::size_t nextCharacter(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// One pass over directory's entries, hidden ones included ("." and ".." are
// not names of anything a user saves); each name goes to take, until it says
// to stop. An unreadable directory has no entries.
template <typename Take>
void eachEntry(const std::filesystem::path& directory, Take take) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!take(name)) break;
    }
    ::closedir(dir);
}

// The first entry in byte order that differs from leaf only in case, found
// without listing the directory: the least of the matches as they come.
std::optional<std::string> firstCaseMatch(const std::filesystem::path& directory,
                                          std::string_view leaf) {
    std::optional<std::string> first;
    eachEntry(directory, [&](std::string_view name) {
        if (sameNameIgnoringCase(name, leaf) && (!first || name < *first)) first.emplace(name);
        return true;
    });
    return first;
}

}  // namespace

std::string fileSystemName(std::string_view cp437Name) {
    std::string out;
    out.reserve(cp437Name.size());
    for (char c : cp437Name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            out += utf8Encode(cp437ToUnicode(byte));
    }
    return out;
}

std::optional<std::filesystem::path> resolveName(const std::filesystem::path& directory,
                                                 std::string_view cp437Name) {
    if (cp437Name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::filesystem::path typed(fileSystemName(cp437Name));
    // The directories on the way are matched without regard to case too; the
    // last element is left to the caller (it may be a pattern, or a new name).
    std::filesystem::path resolved = typed.is_absolute() ? typed.root_path() : directory;
    const std::filesystem::path steps = typed.relative_path();
    if (steps.empty()) return resolved / "";  // nothing typed, or only "/": no file
    auto last = steps.end();
    if (last != steps.begin()) --last;
    for (auto it = steps.begin(); it != last; ++it) {
        const std::string step = it->string();
        const auto spelling =
            step == "." || step == ".." ? std::nullopt : findSpelling(resolved, step);
        resolved /= spelling ? std::filesystem::path(*spelling) : *it;
    }
    if (last != steps.end()) resolved /= *last;
    return resolved;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldCase(x) == foldCase(y);
           });
}

std::optional<std::string> findSpelling(const std::filesystem::path& directory,
                                        const std::string& leaf) {
    if (leaf.empty()) return std::nullopt;
    // An entry of exactly the typed name is the file, also where another one
    // differs from it only in case; this also finds an entry of a directory
    // that cannot be listed.
    if (entryExists(directory / leaf)) return leaf;
    // Otherwise every other spelling finds the same file: the first match in
    // byte order.
    return firstCaseMatch(directory, leaf);
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = nextCharacter(name, n);
        } else if (p < pattern.size() && foldCase(pattern[p]) == foldCase(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Let the last "*" take one more character and try again from there.
            p = starP;
            starN = nextCharacter(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

FoundFile findFile(const std::filesystem::path& directory, std::string_view cp437Name) {
    FoundFile found;
    const auto path = resolveName(directory, cp437Name);
    if (!path) return found;
    const std::string leaf = path->filename().string();
    if (leaf.empty()) return found;
    if (!hasWildcard(leaf)) {
        const auto spelling = findSpelling(path->parent_path(), leaf);
        found.exists = spelling.has_value();
        found.path = spelling ? path->parent_path() / *spelling : *path;
        return found;
    }
    // A pattern names no file to read or write, but exists where it matches.
    found.exists = entryExists(*path);  // a name that holds "*" itself
    if (!found.exists)
        eachEntry(path->parent_path(), [&](std::string_view name) {
            found.exists = wildcardMatch(leaf, name);
            return !found.exists;
        });
    return found;
}

bool fileExists(const std::filesystem::path& directory, std::string_view cp437Name) {
    return findFile(directory, cp437Name).exists;
}

}  // namespace kavorin
