#pragma once
// Small helpers for the file tests: bytes in and out of files, the names in
// a directory, and a failure handler that records what it was told.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "console/failure.h"

namespace kavorin {

inline void PrintTo(Failure f, std::ostream* os) {
    static constexpr const char* kNames[] = {"FileNotFound",   "BadFileName", "FileNotOpen",
                                             "EndOfFile",      "Io",          "Overflow",
                                             "DivisionByZero", "IllegalCall", "Device"};
    *os << kNames[static_cast<int>(f)];
}

}  // namespace kavorin

namespace kavorin::test {

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::set<std::string> namesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

struct Reports {
    std::vector<Failure> seen;
    FailureHandler handler() {
        return [this](Failure f) { seen.push_back(f); };
    }
};

}  // namespace kavorin::test
