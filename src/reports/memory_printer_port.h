#pragma once
// A printer port that keeps what it is sent in memory, with a status byte and
// faults set by the caller: the printer of the tests and the benchmarks.
#include <climits>
#include <string>
#include <vector>

#include "reports/printer_port.h"

namespace kavorin {

class MemoryPrinterPort : public PrinterPort {
  public:
    std::uint8_t statusByte = printer_status::kReady;
    bool refuseOpen = false;
    // Writes failWritesFrom to failWritesTo - 1 (counted from 0) fail; -1: none do.
    int failWritesFrom = -1;
    int failWritesTo = INT_MAX;
    bool failClose = false;

    std::string bytes;                // every byte taken, in order
    std::vector<std::string> writes;  // each write that was taken
    int writeCalls = 0;               // taken or failed
    int opens = 0;
    int closes = 0;
    bool isOpen = false;

    std::uint16_t status() override { return statusWord(statusByte); }

    bool open() override {
        ++opens;
        if (refuseOpen) return false;
        isOpen = true;
        return true;
    }

    bool write(std::string_view data) override {
        const int call = writeCalls++;
        if (!isOpen || (failWritesFrom >= 0 && call >= failWritesFrom && call < failWritesTo))
            return false;
        bytes.append(data);
        writes.emplace_back(data);
        return true;
    }

    bool close() override {
        if (!isOpen) return true;
        ++closes;
        isOpen = false;
        return !failClose;
    }
};

}  // namespace kavorin
