#include "entry/single_value.h"

#include <string>

#include "console/format.h"
#include "core/context.h"
#include "core/message_row.h"
#include "core/recovery.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {

struct SingleValue {
    std::string_view prompt;  // kEntryPromptWidth characters, on the message row
    int row, col, width;
    std::string_view format;
    LineEnd end;  // after the value written back
};

constexpr std::string_view kNameField = "\\                            \\";
constexpr std::string_view kAddressField = "\\                                 \\";

constexpr SingleValue kTerm{
    " Enter term in whole numbers: 30 years enter 30  ", 16, 25, 2, "##", LineEnd::NewLine};
constexpr SingleValue kRate{
    "  Enter rate in whole numbers:  for 9% enter 9   ", 17, 22, 5, "##.##", LineEnd::NewLine};
constexpr SingleValue kName{
    "    Enter Client's Name 30 characters or less    ", 18, 15, 30, kNameField, LineEnd::NewLine};
constexpr SingleValue kAddress{"  Enter Client's Address 35 characters or less   ",
                               19,
                               15,
                               35,
                               kAddressField,
                               LineEnd::NewLine};
constexpr SingleValue kCash{
    " Enter Higher or Lower Amount to change RATIO %  ", 11, 70, 9, "######.##", LineEnd::Stay};

// The prompt, then the line typed in the value's field.
std::string askFor(Context& ctx, const SingleValue& item) {
    writeAt(ctx, kMessageRow, kEntryPromptCol, item.prompt, LineEnd::NewLine);
    return inputField(ctx, {item.row, item.col, item.width});
}

void clearPrompt(Context& ctx) {
    writeAt(ctx, kMessageRow, kEntryPromptCol, std::string(kEntryPromptWidth, ' '),
            LineEnd::NewLine);
}

void numberEntry(Context& ctx, const SingleValue& item, float& target) {
    storeNumber(ctx, target, askFor(ctx, item));
    ctx.console.setColors(ctx.colors.normal);
    writeNumberAt(ctx, item.row, item.col, target, item.format, item.end);
}

void textEntry(Context& ctx, const SingleValue& item, std::string& target) {
    target = askFor(ctx, item);
    ctx.console.setColors(ctx.colors.normal);
    ctx.console.placeCursor(item.row, item.col);
    ctx.console.writeText(
        UserText{formatUsing(item.format, {target}, ctx.console.failureHandler())}, item.end);
}

}  // namespace

void termEntry(Context& ctx) {
    numberEntry(ctx, kTerm, ctx.worksheet.yearsFinanced);
    clearPrompt(ctx);
}

void rateEntry(Context& ctx) {
    numberEntry(ctx, kRate, ctx.worksheet.interestRate);
    clearPrompt(ctx);
}

void nameEntry(Context& ctx) {
    textEntry(ctx, kName, ctx.worksheet.clientName);
    clearPrompt(ctx);
}

void addressEntry(Context& ctx) {
    textEntry(ctx, kAddress, ctx.worksheet.clientAddress);
    clearPrompt(ctx);
}

void cashCheckingEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    numberEntry(ctx, kCash, w.cashChecking);
    double total = w.cashChecking;
    for (float item : w.expenseItems) total += item;
    storeSingle(ctx, w.totalExpenses, total);
    clearPrompt(ctx);
}

}  // namespace kavorin
