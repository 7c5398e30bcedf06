#include "files/file_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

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

// Every name in directory, hidden ones included ("." and ".." are not names
// of anything a user saves). An unreadable directory lists nothing.
std::vector<std::string> directoryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    // Every spelling of a name must find the same file, even where two
    // entries differ only in case: the first of them in byte order is it.
    for (const std::string& name : directoryNames(directory))
        if (sameNameIgnoringCase(name, leaf)) return name;
    // An entry the listing did not show (an unreadable directory) by its own name.
    if (entryExists(directory / leaf)) return leaf;
    return std::nullopt;
}

std::filesystem::path matchCase(const std::filesystem::path& path) {
    const std::string leaf = path.filename().string();
    if (const auto spelling = findSpelling(path.parent_path(), leaf))
        return path.parent_path() / *spelling;
    return path;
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

bool fileExists(const std::filesystem::path& directory, std::string_view cp437Name) {
    const auto path = resolveName(directory, cp437Name);
    if (!path) return false;
    const std::string leaf = path->filename().string();
    if (leaf.empty()) return false;
    if (!hasWildcard(leaf)) return findSpelling(path->parent_path(), leaf).has_value();
    if (entryExists(*path)) return true;  // a name that holds "*" itself
    for (const std::string& name : directoryNames(path->parent_path()))
        if (wildcardMatch(leaf, name)) return true;
    return false;
}

}  // namespace kavorin
