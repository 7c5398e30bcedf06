#include "cli/worksheet_json.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>
#include <vector>

#include "cli/messages.h"
#include "cli/texts.h"
#include "console/number_rule.h"
#include "files/items.h"

namespace kavorin {
namespace {

// One stored item of the worksheet: a text, an amount, or the lines of a form.
struct StoredKey {
    const char* key;
    std::string Worksheet::*text = nullptr;
    float Worksheet::*number = nullptr;
    std::span<float> (*lines)(Worksheet&) = nullptr;
    const char* form = nullptr;  // the form whose lines they are, for messages
};

template <std::size_t N, std::array<float, N> Worksheet::*Field>
std::span<float> linesOf(Worksheet& w) {
    return w.*Field;
}

StoredKey text(const char* key, std::string Worksheet::*field) {
    return {key, field, nullptr, nullptr, nullptr};
}
StoredKey number(const char* key, float Worksheet::*field) {
    return {key, nullptr, field, nullptr, nullptr};
}
StoredKey lines(const char* key, std::span<float> (*field)(Worksheet&), const char* form) {
    return {key, nullptr, nullptr, field, form};
}

const std::vector<StoredKey>& storedKeys() {
    static const std::vector<StoredKey> keys = {
        text("name", &Worksheet::clientName),
        text("address", &Worksheet::clientAddress),
        lines("funds", linesOf<10, &Worksheet::fundItems>, "funds available"),
        number("funds_available", &Worksheet::fundsAvailable),
        number("emergency_fund", &Worksheet::emergencyFund),
        number("closing_cost", &Worksheet::closingCost),
        number("reserves_total", &Worksheet::reservesTotal),
        number("down_payment_funds", &Worksheet::downPaymentFunds),
        lines("income", linesOf<4, &Worksheet::incomeItems>, "income"),
        number("total_income", &Worksheet::totalIncome),
        number("cash_checking", &Worksheet::cashChecking),
        lines("expenses", linesOf<10, &Worksheet::expenseItems>, "monthly expenses"),
        number("total_expenses", &Worksheet::totalExpenses),
        number("annual_taxes", &Worksheet::annualTaxes),
        number("annual_insurance", &Worksheet::annualInsurance),
        number("monthly_taxes", &Worksheet::monthlyTaxes),
        number("monthly_insurance", &Worksheet::monthlyInsurance),
        number("monthly_utilities", &Worksheet::monthlyUtilities),
        number("monthly_repairs", &Worksheet::monthlyRepairs),
        number("ownership_cost", &Worksheet::ownershipCost),
        number("years_financed", &Worksheet::yearsFinanced),
        number("interest_rate", &Worksheet::interestRate),
        number("payment_funds", &Worksheet::paymentFunds),
        number("payment_per_1000", &Worksheet::paymentPer1000),
        number("loan_amount", &Worksheet::loanAmount),
        number("sale_price", &Worksheet::salePrice),
        number("mortgage_ratio", &Worksheet::mortgageRatio),
        number("total_ratio", &Worksheet::totalRatio),
        lines("spare", linesOf<7, &Worksheet::spareAmounts>, "spare amounts"),
    };
    return keys;
}

constexpr const char* kFileKey = "file";
constexpr const char* kDerivedKey = "derived";

constexpr const char* kTooLarge =
    " does not fit single precision (at most about 3.4e+38 either way)";

std::string keyName(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

std::string csvField(const Json& value) {
    if (value.is_null()) return "";
    if (!value.is_string()) return value.dump();
    const std::string& s = value.get_ref<const std::string&>();
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Every key and value of an object in order, forms and the derived figures
// flattened, as the CSV columns are.
void flatten(const Json& object, const std::string& prefix,
             std::vector<std::pair<std::string, const Json*>>& out) {
    for (const auto& [key, value] : object.items()) {
        if (value.is_object()) {
            flatten(value, prefix + key + ".", out);
        } else if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                out.emplace_back(prefix + key + "." + std::to_string(i + 1), &value[i]);
        } else {
            out.emplace_back(prefix + key, &value);
        }
    }
}

std::string typeName(const Json& value) {
    if (value.is_string()) return "a text";
    if (value.is_boolean()) return "true or false";
    if (value.is_null()) return "null";
    if (value.is_array()) return "a list";
    if (value.is_object()) return "an object";
    return "a number";
}

// The amount a JSON value gives, or a message.
std::optional<float> amountOf(const Json& value, const std::string& where, std::string& error) {
    if (!value.is_number()) {
        error = where + ": a number is needed, not " + typeName(value);
        return std::nullopt;
    }
    const std::optional<float> single = toSingle(value.get<double>());
    if (!single) error = where + ": " + shortened(value.dump()) + kTooLarge;
    return single;
}

std::optional<std::string> textOf(const Json& value, const std::string& where, std::string& error) {
    if (!value.is_string()) {
        error = where + ": a text in double quotes is needed, not " + typeName(value);
        return std::nullopt;
    }
    std::string problem;
    std::optional<std::string> bytes = utf8ToCp437(value.get_ref<const std::string&>(), &problem);
    if (!bytes) {
        error = where + ": " + problem;
        return std::nullopt;
    }
    if (bytes->find('\0') != std::string::npos) {
        error = where + ": a NUL character (\\u0000) cannot be kept in a worksheet text";
        return std::nullopt;
    }
    // A worksheet file ends a text at a double quote; one given becomes an
    // apostrophe, as it does when a worksheet file holding one is read.
    std::replace(bytes->begin(), bytes->end(), '"', '\'');
    if (bytes->size() > kMaxTextItem) {
        error = where + ": longer than the " + std::to_string(kMaxTextItem) +
                " characters a worksheet file keeps";
        return std::nullopt;
    }
    return bytes;
}

// "line L, column C" of the byte at index at.
std::string placeOf(std::string_view text, std::size_t at) {
    std::size_t line = 1, column = 1;
    at = std::min(at, text.size());
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The text of a parse error without the library's prefix, led by its place;
// the input it quotes ("last read: '...'") shortened.
std::string syntaxMessage(const Json::parse_error& e, std::string_view text) {
    std::string what = e.what();
    const std::size_t colon = what.find(": ", what.find("column"));
    if (colon != std::string::npos) what = what.substr(colon + 2);
    constexpr std::string_view kLastRead = "last read: '";
    if (const std::size_t from = what.find(kLastRead); from != std::string::npos) {
        const std::size_t start = from + kLastRead.size();
        // The library's own words after the quote, where they follow.
        std::size_t end = what.rfind("'; expected ");
        if (end == std::string::npos || end < start) end = what.rfind('\'');
        if (end != std::string::npos && end >= start)
            what.replace(start, end - start, shortened(what.substr(start, end - start)));
    }
    return placeOf(text, e.byte > 0 ? e.byte - 1 : 0) + ": not JSON: " + what;
}

// A refusal from inside the parse: the document goes no further.
struct Refusal {
    std::string message;
};

// Where the parse is, as the messages name it: the key of each object and
// the line of each list on the way down ('key "expenses", line 3'). It also
// refuses what no worksheet holds before the parser builds it: a key twice
// in one object (which of the two was meant?), and lists or objects nested
// deeper than the worksheet's own two levels, which could otherwise be
// nested until the memory or the stack runs out.
class ParsePlace {
  public:
    bool onEvent(int depth, Json::parse_event_t event, const Json& parsed) {
        using Event = Json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (depth == 0 && event == Event::array_start)
                    throw Refusal{"a worksheet is one JSON object, not a list"};
                if (depth >= kDepth)
                    throw Refusal{where() +
                                  ": a list or an object nested deeper than in a worksheet"};
                frames_.push_back({event == Event::array_start, {}, {}, 0});
                break;
            case Event::key: {
                Frame& f = frames_.back();
                f.key = parsed.get<std::string>();
                if (!f.keys.insert(f.key).second)
                    throw Refusal{"key " + keyName(f.key) + " appears twice in one object"};
                break;
            }
            case Event::value:
                countValue();
                break;
            case Event::object_end:
            case Event::array_end:
                frames_.pop_back();
                countValue();
                break;
        }
        return true;
    }

    // Empty outside every object.
    std::string where() const {
        std::string out;
        for (const Frame& f : frames_) {
            if (!out.empty()) out += ", ";
            out += f.list ? "line " + std::to_string(f.values + 1) : "key " + keyName(f.key);
        }
        return out;
    }

  private:
    // The worksheet's object, and the lists and the figures inside it.
    static constexpr int kDepth = 2;

    struct Frame {
        bool list;
        std::string key;             // an object's latest key
        std::set<std::string> keys;  // an object's keys so far
        std::size_t values;          // a list's values so far
    };

    void countValue() {
        if (!frames_.empty() && frames_.back().list) ++frames_.back().values;
    }

    std::vector<Frame> frames_;
};

// A number beyond even double precision stops the parser itself: named by
// its key, or by its place outside every object.
std::string overflowMessage(const Json::out_of_range& e, std::string_view text,
                            const ParsePlace& place) {
    std::string what = e.what();
    const std::size_t open = what.find('\'');
    const std::size_t close = what.rfind('\'');
    if (open == std::string::npos || close <= open) return what;
    const std::string number = what.substr(open + 1, close - open - 1);
    const std::string where = place.where();
    return (where.empty() ? placeOf(text, text.find(number)) : where) + ": " + shortened(number) +
           kTooLarge;
}

// The text as one JSON object; std::nullopt and a message for a syntax
// error, a refusal of ParsePlace, a number beyond double precision or a
// document that is no object.
std::optional<Json> parseWorksheetObject(std::string_view text, std::string& error) {
    // The parser takes a NUL for the end of its input: whatever followed one
    // would go unread.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error = placeOf(text, nul) + " (byte offset " + std::to_string(nul) +
                "): a NUL byte, which JSON does not allow";
        return std::nullopt;
    }
    ParsePlace place;
    const Json::parser_callback_t follow = [&place](int depth, Json::parse_event_t event,
                                                    Json& parsed) {
        return place.onEvent(depth, event, parsed);
    };
    Json j;
    try {
        j = Json::parse(text.begin(), text.end(), follow);
    } catch (const Refusal& r) {
        error = r.message;
        return std::nullopt;
    } catch (const Json::parse_error& e) {
        error = syntaxMessage(e, text);
        return std::nullopt;
    } catch (const Json::out_of_range& e) {
        error = overflowMessage(e, text, place);
        return std::nullopt;
    }
    if (!j.is_object()) {
        error = "a worksheet is one JSON object, not " + typeName(j);
        return std::nullopt;
    }
    return j;
}

// False and a message for the first key that is neither a stored item nor
// "file" or "derived".
bool onlyKnownKeys(const Json& object, std::string& error) {
    for (const auto& [key, value] : object.items()) {
        bool known = key == kFileKey || key == kDerivedKey;
        for (const StoredKey& k : storedKeys()) known = known || key == k.key;
        if (!known) {
            error = "unknown key " + keyName(key);
            return false;
        }
    }
    return true;
}

// The lines of a form, exactly as many as it has.
bool readLines(const StoredKey& k, const Json& value, const std::string& where, Worksheet& w,
               std::string& error) {
    const std::span<float> target = k.lines(w);
    if (!value.is_array()) {
        error = where + ": a list of " + std::to_string(target.size()) +
                " amounts is needed, not " + typeName(value);
        return false;
    }
    if (value.size() != target.size()) {
        error = where + ": " + std::to_string(value.size()) + " lines, but the " + k.form +
                " form has " + std::to_string(target.size());
        return false;
    }
    for (std::size_t i = 0; i < target.size(); ++i) {
        const std::optional<float> v =
            amountOf(value[i], where + ", line " + std::to_string(i + 1), error);
        if (!v) return false;
        target[i] = *v;
    }
    return true;
}

// One stored item from its value into w; false and a message when the value
// is not one the worksheet file would give back.
bool readStoredItem(const StoredKey& k, const Json& value, Worksheet& w, std::string& error) {
    const std::string where = "key " + keyName(k.key);
    if (k.text) {
        std::optional<std::string> t = textOf(value, where, error);
        if (t) w.*k.text = std::move(*t);
        return t.has_value();
    }
    if (k.number) {
        const std::optional<float> v = amountOf(value, where, error);
        if (v) w.*k.number = *v;
        return v.has_value();
    }
    return readLines(k, value, where, w, error);
}

}  // namespace

double jsonNumber(float value) {
    return value;  // every single-precision value is exactly a double
}

Json worksheetJson(std::string_view fileName, const Worksheet& stored,
                   const DerivedFigures& derived) {
    Json j;
    j[kFileKey] = fileName;
    Worksheet w = stored;
    for (const StoredKey& k : storedKeys()) {
        if (k.text) {
            j[k.key] = worksheetTextToUtf8(w.*k.text);
        } else if (k.number) {
            j[k.key] = jsonNumber(w.*k.number);
        } else {
            Json list = Json::array();
            for (float v : k.lines(w)) list.push_back(jsonNumber(v));
            j[k.key] = std::move(list);
        }
    }
    const Figures& r = derived.figures;
    const Settings& s = derived.settings;
    Json d;
    d["reserves_total"] = jsonNumber(r.reservesTotal);
    d["down_payment_funds"] = jsonNumber(r.downPaymentFunds);
    d["payment_funds"] = jsonNumber(r.paymentFunds);
    d["payment_incl_taxes_insurance"] =
        r.paymentInclTaxIns ? Json(jsonNumber(*r.paymentInclTaxIns)) : Json(nullptr);
    d["payment_per_1000"] = jsonNumber(r.paymentPer1000);
    d["loan_amount"] = jsonNumber(r.loanAmount);
    d["sale_price"] = jsonNumber(r.salePrice);
    d["mortgage_ratio"] = jsonNumber(r.mortgageRatio);
    d["total_ratio"] = jsonNumber(r.totalRatio);
    d["max_mortgage_ratio"] = jsonNumber(s.maxMortgageRatio);
    d["max_total_ratio"] = jsonNumber(s.maxTotalRatio);
    d["mortgage_ratio_alert"] = r.mortgageOver;
    d["total_ratio_alert"] = r.totalOver;
    j[kDerivedKey] = std::move(d);
    return j;
}

std::string csvHeader() {
    std::vector<std::pair<std::string, const Json*>> columns;
    const Json blank = worksheetJson("", Worksheet{}, DerivedFigures{});
    flatten(blank, "", columns);
    std::string row;
    for (const auto& [name, value] : columns) row += (row.empty() ? "" : ",") + name;
    return row + "\n";
}

std::string csvRow(const Json& worksheet) {
    std::vector<std::pair<std::string, const Json*>> columns;
    flatten(worksheet, "", columns);
    std::string row;
    bool first = true;
    for (const auto& [name, value] : columns) {
        if (!first) row += ',';
        first = false;
        row += csvField(*value);
    }
    return row + "\n";
}

std::optional<Worksheet> worksheetFromJson(std::string_view text, std::string& error) {
    const std::optional<Json> j = parseWorksheetObject(text, error);
    if (!j || !onlyKnownKeys(*j, error)) return std::nullopt;
    Worksheet w;
    for (const StoredKey& k : storedKeys()) {
        const auto found = j->find(k.key);
        if (found == j->end()) {
            error = "missing key " + keyName(k.key);
            return std::nullopt;
        }
        if (!readStoredItem(k, *found, w, error)) return std::nullopt;
    }
    return w;
}

}  // namespace kavorin
