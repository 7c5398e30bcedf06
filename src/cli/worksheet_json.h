#pragma once
// A worksheet as JSON and CSV for other programs, and back from JSON.
//
// The object's keys, in this order (documented in kavorin(1)):
//   "file"     the file it was read from (ignored by the import)
//   the stored items, exactly as the worksheet file holds them: "name",
//              "address", "funds" (10 lines), "funds_available",
//              "emergency_fund", "closing_cost", "reserves_total",
//              "down_payment_funds", "income" (4 lines), "total_income",
//              "cash_checking", "expenses" (10 lines), "total_expenses",
//              "annual_taxes", "annual_insurance", "monthly_taxes",
//              "monthly_insurance", "monthly_utilities", "monthly_repairs",
//              "ownership_cost", "years_financed", "interest_rate",
//              "payment_funds", "payment_per_1000", "loan_amount",
//              "sale_price", "mortgage_ratio", "total_ratio", "spare" (7)
//   "derived"  what the main worksheet screen works out from them, with the
//              limits of kavorin.ini and the state of each alert (ignored by
//              the import)
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/figures.h"
#include "core/records.h"

namespace kavorin {

// One JSON type throughout, the one that keeps the keys in the order written.
using Json = nlohmann::ordered_json;

// The figures of the main worksheet screen after its calculation.
struct DerivedFigures {
    Figures figures;    // computeFigures of the worksheet with settings
    Settings settings;  // the limits
};

Json worksheetJson(std::string_view fileName, const Worksheet& stored,
                   const DerivedFigures& derived);

// One header row, then one row per worksheet: the object's keys flattened,
// "funds.1" to "funds.10" for the lines of a form, "derived.loan_amount" for
// the derived figures. Each row ends with a line feed.
std::string csvHeader();
std::string csvRow(const Json& worksheet);

// The stored items of a JSON object as a worksheet. Every stored key must
// be there and nothing else but "file" and "derived"; std::nullopt and a
// message naming the key (or the line and column of a syntax error or of a
// NUL byte, which is refused wherever it stands) for
// anything that would not come back from the worksheet file as given: a
// number beyond single precision, a text without a code page 437 form or
// with a NUL, a list or object nested deeper than a worksheet's. A double
// quote in a text becomes an apostrophe, as in a worksheet file read.
std::optional<Worksheet> worksheetFromJson(std::string_view text, std::string& error);

// The JSON number for an amount: the exact value of the single-precision
// figure the program holds (0.1 is 0.10000000149011612), so that rounded to
// the cents it is what the screen and the pages show, and it reads back as
// the same figure.
double jsonNumber(float value);

}  // namespace kavorin
