#include "entry/single_value.h"

#include <string>

#include "core/context.h"
#include "core/figures.h"
#include "core/main_screen.h"
#include "core/message_row.h"
#include "core/recovery.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {

struct SingleValue {
    std::string_view prompt;  // kEntryPromptWidth characters, on the message row
    MainPlace place;          // where it is typed and written back
    LineEnd end;              // after a number written back; a text ends its line
};

constexpr SingleValue kTerm{" Enter term in whole numbers: 30 years enter 30  ",
                            MainPlace::YearsFinanced, LineEnd::NewLine};
constexpr SingleValue kRate{"  Enter rate in whole numbers:  for 9% enter 9   ",
                            MainPlace::InterestRate, LineEnd::NewLine};
constexpr SingleValue kName{"    Enter Client's Name 30 characters or less    ",
                            MainPlace::ClientName, LineEnd::NewLine};
constexpr SingleValue kAddress{"  Enter Client's Address 35 characters or less   ",
                               MainPlace::ClientAddress, LineEnd::NewLine};
constexpr SingleValue kCash{" Enter Higher or Lower Amount to change RATIO %  ",
                            MainPlace::CashCheckingField, LineEnd::Stay};

// The prompt, then the line typed in the value's place.
std::string askFor(Context& ctx, const SingleValue& item) {
    writeAt(ctx, kMessageRow, kEntryPromptCol, item.prompt, LineEnd::NewLine);
    return inputField(ctx, place(item.place).field());
}

void clearPrompt(Context& ctx) {
    writeAt(ctx, kMessageRow, kEntryPromptCol, std::string(kEntryPromptWidth, ' '),
            LineEnd::NewLine);
}

void numberEntry(Context& ctx, const SingleValue& item, float& target) {
    storeNumber(ctx, target, askFor(ctx, item));
    ctx.console.setColors(ctx.colors.normal);
    writeFigure(ctx, item.place, target, item.end);
}

// The name and the address are kept whole as typed; the screen shows what
// fits the field.
void textEntry(Context& ctx, const SingleValue& item, std::string& target) {
    target = askFor(ctx, item);
    ctx.console.setColors(ctx.colors.normal);
    writeClientText(ctx, item.place, target);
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

// Cash/checking is also the first line of the expenses: their total follows it.
void cashCheckingEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    numberEntry(ctx, kCash, w.cashChecking);
    storeSingle(ctx, w.totalExpenses, expensesTotal(w));
    clearPrompt(ctx);
}

}  // namespace kavorin
