// The item rules shared by worksheet files and kavorin.ini: how bytes split
// into items, what malformed items read as, and what a read step reports.
#include "files/items.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "files_support.h"

namespace kavorin {
namespace {

using namespace std::string_literals;
using Value = std::variant<float, std::string>;

constexpr float kOldNumber = 7;
const std::string kOldText = "old";

struct ItemCase {
    const char* name;
    std::string bytes;
    std::string kinds;  // one letter per item of the step: n number, t text
    std::vector<Value> expected;
    std::vector<Failure> failures;
};

// One read step of the given kinds over the bytes; every target starts
// with an old value so that an item left unread shows.
std::vector<Value> readStep(const std::string& bytes, const std::string& kinds,
                            test::Reports& reports) {
    std::vector<float> numbers(kinds.size(), kOldNumber);
    std::vector<std::string> texts(kinds.size(), kOldText);
    std::vector<Item> items;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        items.push_back(kinds[i] == 'n' ? numberItem(numbers[i]) : textItem(texts[i]));
    StringItems source(bytes, reports.handler());
    source.readItems(items);
    std::vector<Value> got;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        got.push_back(kinds[i] == 'n' ? Value(numbers[i]) : Value(texts[i]));
    return got;
}

class ItemRules : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemRules, ReadsTheItemsAndReportsOnlyWhatFails) {
    const ItemCase& c = GetParam();
    test::Reports reports;
    EXPECT_EQ(readStep(c.bytes, c.kinds, reports), c.expected);
    EXPECT_EQ(reports.seen, c.failures);
}

const std::string kOld = kOldText;
const Failure kEnd = Failure::EndOfFile;
const Failure kOverflow = Failure::Overflow;

INSTANTIATE_TEST_SUITE_P(
    Items, ItemRules,
    ::testing::Values(
        // Well-formed items.
        ItemCase{"commas", "1,2.5,-3", "nnn", {1.f, 2.5f, -3.f}, {}},
        ItemCase{"line_ends_separate_like_commas", "1\r\n2\r\n3", "nnn", {1.f, 2.f, 3.f}, {}},
        ItemCase{"lone_lf_and_lone_cr", "1\n2\r3", "nnn", {1.f, 2.f, 3.f}, {}},
        ItemCase{"blank_lines_carry_no_items", "\r\n\r\n   \r\n5", "n", {5.f}, {}},
        ItemCase{"blanks_before_items", "  4 ,   5", "nn", {4.f, 5.f}, {}},
        ItemCase{"number_rule_inside_an_item",
                 "1 500,2.5e1,&H1F,9%",
                 "nnnn",
                 {1500.f, 25.f, 31.f, 9.f},
                 {}},
        ItemCase{"settings_line", "0,2,28,36,\"\"\r\n", "nnnnt", {0.f, 2.f, 28.f, 36.f, ""s}, {}},
        ItemCase{"quoted_text_keeps_commas_and_blanks",
                 "\"SMITH, JOHN\",\"  12 Elm St  \"",
                 "tt",
                 {"SMITH, JOHN"s, "  12 Elm St  "s},
                 {}},
        ItemCase{"quoted_text_across_a_line_end", "\"A\r\nB\",C", "tt", {"A\r\nB"s, "C"s}, {}},
        ItemCase{"blanks_after_the_closing_quote", "\"A\"   ,\"B\"", "tt", {"A"s, "B"s}, {}},
        ItemCase{"unquoted_text_loses_trailing_blanks", "  SMITH   ,X", "tt", {"SMITH"s, "X"s}, {}},
        ItemCase{"empty_quoted_texts", "\"\",\"\",\"\"", "ttt", {""s, ""s, ""s}, {}},
        ItemCase{"text_then_number_on_the_next_line", "\"N\"\r\n42", "tn", {"N"s, 42.f}, {}},
        // A quote inside a name cuts it there; the rest is the next text, in
        // which a double quote reads as the apostrophe a save writes for it.
        ItemCase{"quote_inside_a_text", "\"AB\"CD\",\"\"", "ttt", {"AB"s, "CD'"s, ""s}, {}},
        ItemCase{"quotes_inside_an_unquoted_text", "JOE \"BIG\",X", "tt", {"JOE 'BIG'"s, "X"s}, {}},
        // Malformed items.
        ItemCase{"empty_number_item_reads_0", "1,,3", "nnn", {1.f, 0.f, 3.f}, {}},
        ItemCase{"blank_number_item_reads_0", "1,   ,3", "nnn", {1.f, 0.f, 3.f}, {}},
        ItemCase{"letters_after_digits", "12abc,3", "nn", {12.f, 3.f}, {}},
        ItemCase{"letters_only", "abc,3", "nn", {0.f, 3.f}, {}},
        ItemCase{"quoted_number_reads_0", "\"5\",6", "nn", {0.f, 6.f}, {}},
        ItemCase{"too_large_keeps_the_old_value_and_goes_on",
                 "1e39,5",
                 "nn",
                 {kOldNumber, 5.f},
                 {kOverflow}},
        ItemCase{"percent_after_a_fraction", "9.5%,5", "nn", {kOldNumber, 5.f}, {kOverflow}},
        // The number rule reads 128 characters: a longer item would read as
        // the number its first 128 make, so it is refused instead.
        ItemCase{
            "128_characters_are_a_number", std::string(127, '0') + "5,6", "nn", {5.f, 6.f}, {}},
        // ... and the file is read no further: the item after it is not read.
        ItemCase{"longer_than_128_characters_is_refused",
                 std::string(130, '0') + "5,6",
                 "nn",
                 {kOldNumber, kOldNumber},
                 {kOverflow}},
        ItemCase{
            "one_character_too_many", std::string(128, '0') + "5", "n", {kOldNumber}, {kOverflow}},
        ItemCase{"blanks_after_128_characters_change_nothing",
                 std::string(127, '0') + "5" + std::string(40, ' ') + ",6",
                 "nn",
                 {5.f, 6.f},
                 {}},
        ItemCase{"unclosed_quote_runs_to_the_end",
                 "\"unclosed,text\r\nmore",
                 "tt",
                 {"unclosed,text\r\nmore"s, kOld},
                 {kEnd}},
        ItemCase{"nul_and_binary_bytes_in_texts",
                 "\"A\0B\xff\x01\",\0Z\xfe"s,
                 "tt",
                 {"A\0B\xff\x01"s, "\0Z\xfe"s},
                 {}},
        ItemCase{"nul_ends_a_number",
                 "1\0"
                 "2,3"s,
                 "nn",
                 {1.f, 3.f},
                 {}},
        // The end of the file.
        ItemCase{"short_step_stops_at_the_end",
                 "1,2",
                 "nnnn",
                 {1.f, 2.f, kOldNumber, kOldNumber},
                 {kEnd}},
        ItemCase{"empty_file", "", "nt", {kOldNumber, kOld}, {kEnd}},
        ItemCase{"only_line_ends", "\r\n\r\n", "n", {kOldNumber}, {kEnd}},
        ItemCase{"trailing_comma_then_end", "1,", "nn", {1.f, kOldNumber}, {kEnd}},
        ItemCase{
            "ctrl_z_is_the_end", "1,2\x1a,3,4", "nnnn", {1.f, 2.f, kOldNumber, kOldNumber}, {kEnd}},
        // A name typed with a Ctrl-Z in it comes back whole.
        ItemCase{"ctrl_z_inside_a_quoted_text_is_text",
                 "\"AB\x1a"
                 "CD\",\"E\"",
                 "tt",
                 {"AB\x1a"
                  "CD"s,
                  "E"s},
                 {}},
        ItemCase{"ctrl_z_first",
                 "\x1a"
                 "1,2",
                 "n",
                 {kOldNumber},
                 {kEnd}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemRules, AStepGoesOnFromWhereTheLastOneStopped) {
    test::Reports reports;
    float a = 0, b = 0, c = 0;
    std::string t;
    StringItems source("1,2\r\n3,\"X\"\r\n", reports.handler());
    source.readItems({numberItem(a), numberItem(b)});
    source.readItems({numberItem(c), textItem(t)});
    EXPECT_EQ((std::vector<float>{a, b, c}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(t, "X");
    source.readItems({numberItem(a)});
    source.readItems({numberItem(a)});
    EXPECT_EQ(a, 1) << "after the end every step fails and stores nothing";
    EXPECT_EQ(reports.seen, (std::vector<Failure>{kEnd, kEnd}));
}

TEST(ItemRules, DroppedItemsAreReadButStoreNothing) {
    test::Reports reports;
    float a = 0;
    StringItems source("1e39,\"x,y\",5", reports.handler());
    source.readItems({kDroppedNumber, kDroppedText, numberItem(a)});
    EXPECT_EQ(a, 5);
    EXPECT_TRUE(reports.seen.empty())
        << "a dropped number is never converted, so it cannot overflow";
}

// Bytes as a file gives them, counting how many were taken.
class CountingSource : public ByteSource {
  public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    int next() override {
        return taken_ < bytes_.size() ? static_cast<unsigned char>(bytes_[taken_++]) : -1;
    }
    std::size_t taken() const { return taken_; }

  private:
    std::string bytes_;
    std::size_t taken_ = 0;
};

// A huge number item (a file that is no worksheet, a disk image opened by
// mistake) is refused at its 129th character: the reader takes no more of the
// file, and the later steps end at once without a report of their own.
TEST(ItemRules, AHugeNumberItemEndsTheReadingAtOnce) {
    test::Reports reports;
    float a = kOldNumber, b = kOldNumber, c = kOldNumber;
    CountingSource source(std::string(1'000'000, '1') + ",2,3");
    ItemReader reader(source);
    reader.read(std::vector<Item>{numberItem(a), numberItem(b)}, reports.handler());
    EXPECT_EQ(a, kOldNumber) << "the first 128 digits are a number far beyond single precision";
    EXPECT_EQ(b, kOldNumber);
    EXPECT_LE(source.taken(), 130u) << "the item is not read to its end";
    reader.read(std::vector<Item>{numberItem(c)}, reports.handler());
    EXPECT_EQ(c, kOldNumber);
    EXPECT_EQ(reports.seen, std::vector<Failure>{kOverflow});
    EXPECT_LE(source.taken(), 130u);
}

TEST(ItemRules, HugeTextItemsAreReadPastWithoutKeepingThemWhole) {
    test::Reports reports;
    float b = 0;
    std::string t, u;
    const std::string letters(100'000, 'A');
    StringItems source("\"" + letters + "\",2," + letters + ",X", reports.handler());
    source.readItems({textItem(t), numberItem(b), textItem(u)});
    EXPECT_EQ(t, letters.substr(0, kMaxTextItem));
    EXPECT_EQ(b, 2) << "the items after a huge text are still found";
    EXPECT_EQ(u, letters.substr(0, kMaxTextItem));
    EXPECT_TRUE(reports.seen.empty());
}

}  // namespace
}  // namespace kavorin
