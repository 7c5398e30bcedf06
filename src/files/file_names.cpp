#include "files/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "console/cp437.h"

namespace kavorin {
namespace {

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// One character of a name as the directory holds it, and the index after
// it. Names this program makes are UTF-8; a byte that begins no valid UTF-8
// character is taken as a CP437 byte, as a name copied from an old PC holds.
struct NameCharacter {
    char32_t ch;
    std::size_t next;
};

NameCharacter nameCharacter(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {lead, i + 1};
    std::size_t length = 0;
    char32_t ch = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, ch = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, ch = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, ch = lead & 0x07, least = 0x10000;
    }
    bool valid = length > 0 && i + length <= s.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto more = static_cast<unsigned char>(s[i + k]);
        valid = (more & 0xC0) == 0x80;
        ch = (ch << 6) | (more & 0x3F);
    }
    if (!valid || ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return {cp437ToUnicode(lead), i + 1};
    return {ch, i + length};
}

// A character without regard to case: the letters that code page 437 has
// in both cases (a-z, and its own pairs such as ü/Ü, é/É, ñ/Ñ) in lower case.
char32_t foldCase(char32_t ch) {
    if (ch < 0x80) return cp437Lower(static_cast<unsigned char>(ch));
    for (const auto& pair : kCp437CasePairs)
        if (cp437ToUnicode(pair[0]) == ch) return cp437ToUnicode(pair[1]);
    return ch;
}

// The characters of a name, each without regard to case.
std::u32string foldedName(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const NameCharacter c = nameCharacter(s, i);
        out += foldCase(c.ch);
        i = c.next;
    }
    return out;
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
    // Most names differ at once: only those of a similar length are folded.
    if (a.size() > 4 * b.size() || b.size() > 4 * a.size()) return false;
    return foldedName(a) == foldedName(b);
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

std::vector<std::string> spellingsOf(const std::filesystem::path& directory,
                                     std::string_view leaf) {
    std::vector<std::string> found;
    eachEntry(directory, [&](std::string_view name) {
        if (sameNameIgnoringCase(name, leaf)) found.emplace_back(name);
        return true;
    });
    std::sort(found.begin(), found.end());
    return found;
}

bool wildcardMatch(std::string_view patternText, std::string_view nameText) {
    const std::u32string pattern = foldedName(patternText);
    const std::u32string name = foldedName(nameText);
    std::size_t p = 0, n = 0;
    std::size_t starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::u32string::npos) {
            // Let the last "*" take one more character and try again from there.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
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
