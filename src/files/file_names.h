#pragma once
// How a name the user types becomes a file of this machine: resolved against
// the program's current directory, its last element looked up without regard
// to case, and the existence test that admits every kind of directory entry.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavorin {

// The name as the file system spells it. Names are CP437 bytes like every
// text of the program; the characters above ASCII become their UTF-8 form,
// so "MÜLLER" is a file the rest of the system can read by name too.
std::string fileSystemName(std::string_view cp437Name);

// The typed name as a path: absolute as typed, otherwise under directory.
// std::nullopt for a name that cannot name a file at all (a NUL byte inside).
std::optional<std::filesystem::path> resolveName(const std::filesystem::path& directory,
                                                 std::string_view cp437Name);

// True when the two names, as the file system spells them, are the same but
// for the case of their letters: a-z and the letters code page 437 has in
// both cases (ü/Ü, é/É, ñ/Ñ, ...). A name is read as UTF-8, as this program
// writes names; a byte that begins no UTF-8 character counts as the CP437
// character it is, so "M\x81LLER" (a PC's ü) is müller too.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The spelling under which leaf stands in directory: leaf itself when an
// entry of exactly that name exists, otherwise the first entry (in byte
// order) that differs from it only in case. std::nullopt when there is none.
std::optional<std::string> findSpelling(const std::filesystem::path& directory,
                                        const std::string& leaf);

// Every entry of directory that differs from leaf at most in case, leaf
// itself included where it is there, in byte order.
std::vector<std::string> spellingsOf(const std::filesystem::path& directory, std::string_view leaf);

// Matches a name against a pattern in which "*" stands for any run of
// characters and "?" for any one character, without regard to case (as
// sameNameIgnoringCase reads names).
bool wildcardMatch(std::string_view pattern, std::string_view name);

// True when name (resolved against directory) matches some entry of its
// directory: files, hidden files, directories, links and devices alike; the
// last element may hold "*" and "?".
bool fileExists(const std::filesystem::path& directory, std::string_view cp437Name);

// A typed name looked up once, so that the question whether it exists and
// the file then read or written are one look at its directory.
struct FoundFile {
    // The file: its last element spelled as the directory spells it, or as
    // typed when no entry matches. None for a name that names no file to read
    // or write (a NUL byte, "*" or "?" in its last element, nothing after its
    // last "/").
    std::optional<std::filesystem::path> path;
    bool exists = false;  // what fileExists answers for the name
};
FoundFile findFile(const std::filesystem::path& directory, std::string_view cp437Name);

}  // namespace kavorin
