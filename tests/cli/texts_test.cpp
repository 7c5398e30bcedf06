// Worksheet texts between code page 437 and UTF-8.
#include "cli/texts.h"

#include <gtest/gtest.h>

namespace kavorin {
namespace {

TEST(WorksheetTexts, EveryByteButNulComesBackFromItsUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = worksheetTextToUtf8(all);
    const std::optional<std::string> back = utf8ToCp437(utf8);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all);
}

TEST(WorksheetTexts, BytesShowAsTheirGlyphs) {
    EXPECT_EQ(worksheetTextToUtf8("M\x81ller \x01\xc9\xcd"), "Müller ☺╔═");
    // Byte 0 shows as a blank: no NUL reaches JSON or CSV.
    EXPECT_EQ(worksheetTextToUtf8(std::string("a\0b", 3)), "a b");
    // ASCII control characters typed as themselves are the same bytes as their glyphs.
    EXPECT_EQ(utf8ToCp437("\x01\t"), utf8ToCp437("☺○"));
}

TEST(WorksheetTexts, WhatHasNoCodePage437FormIsRefusedAndNamed) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string problem;
    };
    const Case cases[] = {
        {"a character outside code page 437", "Anna 李",
         "the character 李 (U+674E) has no code page 437 form"},
        {"an emoji", "\xf0\x9f\x98\x80",
         "the character \xf0\x9f\x98\x80 (U+1F600) has no code page 437 form"},
        {"a lone continuation byte", "a\x80", "it is not UTF-8"},
        {"a cut sequence", "\xc3", "it is not UTF-8"},
        {"an overlong slash", "\xc0\xaf", "it is not UTF-8"},
        {"a surrogate", "\xed\xa0\x80", "it is not UTF-8"},
        {"Latin-1 bytes", "M\xfcller", "it is not UTF-8"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(utf8ToCp437(c.utf8, &problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
}

}  // namespace
}  // namespace kavorin
