// The whole program on the scripted terminal, driven by any keys at all.
// Each input is a run from start-up in a directory of its own holding a
// worksheet (CLIENT.kvr, figures near the largest a float holds) to open,
// print and save. The run must come through without a fault the sanitizers
// see, and every figure the worksheet and the settings hold afterwards must
// be finite: a figure too large is reported, never stored.
//
// Bytes are character keys, except that 0xE0 makes the next byte the scan
// code of a key without a character. A "/" stays only where it is a line of
// its own (the calculator); elsewhere it is dropped, so that no typed file
// name leaves the run's directory. As the superuser the run's file accesses
// are made as nobody, so that "/" as a file name cannot write to the root.
#include <sys/fsuid.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/screens.h"
#include "console/scripted_terminal.h"
#include "core/context.h"
#include "core/program.h"
#include "core/records.h"
#include "files/worksheet_file.h"
#include "reports/memory_printer_port.h"

namespace {

using namespace kavorin;

constexpr std::uint8_t kExtendedPrefix = 0xE0;
constexpr std::int64_t kIdleLimitMs = 60'000;

// Ends the run a minute of virtual time after the last key, rather than
// after the day the tests' terminal waits.
class FuzzTerminal : public ScriptedTerminal {
  public:
    std::optional<Key> readKey(std::int64_t timeoutMs) override {
        if (keysLeft() == 0) {
            if (timeoutMs < 0) throw ScriptExhausted();
            if (idleSince_ < 0) idleSince_ = nowMs();
            if (nowMs() - idleSince_ > kIdleLimitMs) throw ScriptExhausted();
        } else {
            idleSince_ = -1;
        }
        return ScriptedTerminal::readKey(timeoutMs);
    }

  private:
    std::int64_t idleSince_ = -1;
};

std::vector<Key> keysOf(const std::uint8_t* data, std::size_t size) {
    std::vector<Key> keys;
    std::size_t lineStart = 0;  // index in keys where the current line began
    bool slashes = false;
    auto endLine = [&] {
        // A line with a "/" and anything else loses its "/"s.
        const bool alone = keys.size() - lineStart == 1 && keys[lineStart] == Key::character('/');
        if (slashes && !alone) {
            std::vector<Key> kept(keys.begin(), keys.begin() + static_cast<long>(lineStart));
            for (std::size_t i = lineStart; i < keys.size(); ++i)
                if (!(keys[i] == Key::character('/'))) kept.push_back(keys[i]);
            keys = std::move(kept);
        }
        slashes = false;
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == kExtendedPrefix && i + 1 < size) {
            keys.push_back(Key::extended(data[++i]));
            continue;
        }
        if (data[i] == '\r') {
            endLine();
            keys.push_back(Key::character('\r'));
            lineStart = keys.size();
            continue;
        }
        if (data[i] == '/') slashes = true;
        keys.push_back(Key::character(data[i]));
    }
    endLine();
    return keys;
}

Worksheet clientWorksheet() {
    Worksheet w;
    w.clientName = "CLIENT";
    w.clientAddress = "1 Elm St";
    w.fundItems = {3.0e38f, 3.0e38f, 1, 2, 3, 4, 5, 6, 7, 8};
    w.incomeItems = {3.4e38f, 1.0e30f, 1.0e-30f, 5000};
    w.expenseItems = {3.4e38f, -3.4e38f, 100, 0, 1.0e-38f, 0, 0, 0, 9.9e37f, 1};
    w.cashChecking = 3.3e38f;
    w.annualTaxes = 3.4e38f;
    w.annualInsurance = 1.0e38f;
    w.yearsFinanced = 30;
    w.interestRate = 7.25f;
    w.loanAmount = 3.4e38f;
    w.salePrice = 3.4e38f;
    return w;
}

bool allFinite(const Worksheet& w) {
    auto ok = [](float v) { return std::isfinite(v); };
    for (float v : w.fundItems)
        if (!ok(v)) return false;
    for (float v : w.incomeItems)
        if (!ok(v)) return false;
    for (float v : w.expenseItems)
        if (!ok(v)) return false;
    for (float v : w.spareAmounts)
        if (!ok(v)) return false;
    for (float v : {w.emergencyFund,   w.closingCost,      w.cashChecking,   w.annualTaxes,
                    w.annualInsurance, w.monthlyUtilities, w.monthlyRepairs, w.yearsFinanced,
                    w.interestRate,    w.fundsAvailable,   w.reservesTotal,  w.downPaymentFunds,
                    w.totalIncome,     w.totalExpenses,    w.monthlyTaxes,   w.monthlyInsurance,
                    w.ownershipCost,   w.paymentFunds,     w.paymentPer1000, w.loanAmount,
                    w.salePrice,       w.mortgageRatio,    w.totalRatio})
        if (!ok(v)) return false;
    return true;
}

bool allFinite(const Settings& s) {
    return std::isfinite(s.monitorType) && std::isfinite(s.printerType) &&
           std::isfinite(s.maxMortgageRatio) && std::isfinite(s.maxTotalRatio);
}

// File accesses as nobody while a run lasts, when the fuzzer runs as root.
struct AsNobody {
    const bool root = ::geteuid() == 0;
    AsNobody() {
        if (root) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
    }
    ~AsNobody() {
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Key> keys = keysOf(data, size);
    AsNobody nobody;
    std::string dirName = (std::filesystem::temp_directory_path() / "kavorin-fuzz-XXXXXX").string();
    if (!::mkdtemp(dirName.data())) std::abort();
    const std::filesystem::path dir = dirName;
    {
        std::ofstream file(dir / "CLIENT.kvr", std::ios::binary);
        for (const std::string& line : worksheetLines(clientWorksheet())) file << line << "\r\n";
    }

    bool finite = true;
    {
        FuzzTerminal term;
        for (Key k : keys) term.press(k);
        Context ctx(term, dir);
        installScreens(ctx);
        MemoryPrinterPort printer;
        ctx.printer = &printer;
        try {
            runProgram(ctx);
        } catch (const ScriptExhausted&) {
        } catch (const ProgramEnded&) {
        }
        finite = allFinite(ctx.worksheet) && allFinite(ctx.settings);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!finite) std::abort();
    return 0;
}
