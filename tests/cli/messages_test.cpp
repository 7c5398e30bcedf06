// Texts on their way into a message: what could drive the terminal is shown
// as its bytes.
#include "cli/messages.h"

#include <gtest/gtest.h>

namespace kavorin {
namespace {

TEST(CommandLineMessages, ControlBytesAndStrayBytesShowAsCodes) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.kvr", "plain name.kvr"},
        {"Müller ╔═ ☺", "Müller ╔═ ☺"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"bell\a tab\t line\n cr\r", "bell\\x07 tab\\x09 line\\x0A cr\\x0D"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b csi", "c1 \\xC2\\x9B csi"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
        {"latin-1 M\xfcller", "latin-1 M\\xFCller"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {std::string("nul \0 here", 10), "nul \\x00 here"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownSafely(c.text), c.shown) << c.shown;
}

TEST(CommandLineMessages, InputIsQuotedByItsFirstTwentyCharacters) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", "12345678901234567890…"},
        {std::string(1000, '9'), std::string(20, '9') + "…"},
        // Characters, not bytes: a UTF-8 character is never cut in two.
        {"ääääääääääääääääääääää", "ääääääääääääääääääää…"},
        {"\xff\xfe" + std::string(30, 'x'), "\xff\xfe" + std::string(18, 'x') + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortened(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace kavorin
