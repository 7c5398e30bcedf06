#include "calculator/calculator.h"

#include <optional>

#include "core/context.h"
#include "core/message_row.h"
#include "core/recovery.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {

// Everything else a user types into an entry (a dollar sign, commas, letters,
// the exponent letter) is dropped before the number is read.
constexpr std::string_view kNumberChars = ".0123456789-";

// Row 22 holds the sum, row 23 the prompts (21 cells from column 30).
constexpr int kSumRow = 22;
constexpr int kPromptCol = 30;

// The places on row 22: where each entry is typed and how it is written back.
struct Place {
    int col;
    int width;
    std::string_view format;
};
// clang-format off
//                        col  width  format
constexpr Place kFirst{     5,   10,  "#######.##"};
constexpr Place kOperator{ 20,    1,  ""};
constexpr Place kSecond{   25,    9,  "######.##"};
constexpr Place kResult{   40,   10,  "=######.##"};
constexpr int kClearedCells = 77;    // columns 1 to 77 of row 22
constexpr int kCursorAfterCol = 50;  // right after the result

// The prompts, 21 cells at row 23, column 30.
constexpr std::string_view kAskFirst    = " Enter First Variable";
constexpr std::string_view kAskOperator = "Enter   +  -   /  *  ";
constexpr std::string_view kAskSecond   = "Enter Second Variable";
constexpr std::string_view kNoPrompt    = "                     ";
// clang-format on

// Enter (carriage return), Esc and the four operations.
constexpr std::string_view kOperatorKeys = "\r\x1b+-/*";

void blankField(Context& ctx, const Place& place) {
    writeIn(ctx, kSumRow, place.col, std::string(static_cast<std::size_t>(place.width), ' '),
            ctx.colors.field);
}

void prompt(Context& ctx, std::string_view text) {
    writeIn(ctx, kMessageRow, kPromptCol, text, ctx.colors.bar);
}

// Reads one number typed at the field; a number too large for single
// precision is reported and leaves value at 0.
float readNumber(Context& ctx, const Place& place) {
    ctx.console.placeCursor(kSumRow, place.col);
    const std::string typed = ctx.console.readLine("", LineEnd::NewLine);
    float value = 0;
    storeNumber(ctx, value, keepChars(typed, kNumberChars));
    writeNumberAt(ctx, kSumRow, place.col, value, place.format);
    return value;
}

// Waits until the key is one of the operators; every other key, one without
// a character included, is ignored without a sound.
char readOperator(Context& ctx) {
    ctx.console.placeCursor(kSumRow, kOperator.col);
    for (;;) {
        const std::string key = ctx.console.waitKey();
        if (key.size() == 1 && key[0] != '\0' &&
            kOperatorKeys.find(key[0]) != std::string_view::npos)
            return key[0];
    }
}

// Esc and Enter are accepted as operators and give 0.
float compute(Context& ctx, char op, float first, float second) {
    float result = 0;
    std::optional<double> value;
    const double a = first, b = second;
    switch (op) {
        case '+':
            value = a + b;
            break;
        case '-':
            value = a - b;
            break;
        case '*':
            value = a * b;
            break;
        case '/':
            value = checkedDivide(ctx, a, b);
            break;
        default:
            value = 0.0;
            break;
    }
    if (value) storeSingle(ctx, result, *value);
    return result;
}

}  // namespace

std::string keepChars(std::string_view source, std::string_view allowed) {
    std::string kept;
    for (char c : source)
        if (allowed.find(c) != std::string_view::npos) kept += c;
    return kept;
}

void calculator(Context& ctx) {
    writeAt(ctx, kSumRow, 1, std::string(kClearedCells, ' '));

    blankField(ctx, kFirst);
    prompt(ctx, kAskFirst);
    const float first = readNumber(ctx, kFirst);

    blankField(ctx, kOperator);
    prompt(ctx, kAskOperator);
    const char op = readOperator(ctx);
    // Esc shows as the glyph of byte 27; Enter is a carriage return, which
    // moves on to the next row and leaves the blank field as it was.
    writeAt(ctx, kSumRow, kOperator.col, std::string(1, op));

    blankField(ctx, kSecond);
    prompt(ctx, kAskSecond);
    const float second = readNumber(ctx, kSecond);

    writeNumberAt(ctx, kSumRow, kResult.col, compute(ctx, op, first, second), kResult.format);

    writeAt(ctx, kMessageRow, kPromptCol, kNoPrompt);
    ctx.console.setColors(ctx.colors.normal);
    ctx.console.placeCursor(kSumRow, kCursorAfterCol);
}

}  // namespace kavorin
