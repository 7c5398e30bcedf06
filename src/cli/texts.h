#pragma once
// Texts crossing the command line: worksheet texts and file names are code
// page 437 inside the program, UTF-8 outside it (the shell, JSON, CSV).
#include <optional>
#include <string>
#include <string_view>

namespace kavorin {

// A worksheet text as UTF-8: every byte as the glyph the screen shows for it.
// Byte 0 shows as a blank, and so becomes a space: no NUL leaves the program.
std::string worksheetTextToUtf8(std::string_view cp437);

// UTF-8 to code page 437, the inverse of worksheetTextToUtf8 for every byte
// but 0 (ASCII control characters stand for themselves too). std::nullopt for bytes that
// are not UTF-8 or a character code page 437 does not have; problem then
// says which.
std::optional<std::string> utf8ToCp437(std::string_view utf8, std::string* problem = nullptr);

// The UTF-8 character that starts at i, or std::nullopt for a malformed
// sequence (overlong forms and surrogates included); i moves past what was
// read of it.
std::optional<char32_t> decodeUtf8(std::string_view s, std::size_t& i);

}  // namespace kavorin
