// The command line run in this process, where its memory can be made to
// run out: every allocation from a given size on fails.
#include "cli/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::size_t> failFrom{std::numeric_limits<std::size_t>::max()};

}  // namespace

// Every plain form of new and delete is replaced, so that none of them
// pairs with another allocator's (a sanitizer's) counterpart.
void* operator new(std::size_t size) {
    if (size >= failFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// GCC takes the malloc in the operator new above for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace kavorin {
namespace {

class CommandLineMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kavorin-cli-memory.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        failFrom = std::numeric_limits<std::size_t>::max();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    // Runs the command line with allocations of limit bytes and more failing;
    // its status, and what it wrote to standard error.
    std::optional<int> run(std::vector<std::string> args, std::size_t limit, std::string& err) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ScreenStart start;
        testing::internal::CaptureStderr();
        failFrom = limit;
        const std::optional<int> status =
            runCommandLine(static_cast<int>(args.size()), argv.data(), start);
        failFrom = std::numeric_limits<std::size_t>::max();
        err = testing::internal::GetCapturedStderr();
        return status;
    }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

TEST_F(CommandLineMemory, RunningOutIsAMessageAndStatusOne) {
    // A JSON file larger than the allocations allowed, and a worksheet.
    std::FILE* big = std::fopen("big.json", "wb");
    ASSERT_NE(big, nullptr);
    std::fprintf(big, "{\"file\": \"%s\"}", std::string(200000, 'x').c_str());
    std::fclose(big);
    std::FILE* ws = std::fopen("smith.kvr", "wb");
    ASSERT_NE(ws, nullptr);
    const char* zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    for (int i = 0; i < 4; ++i) std::fputs(zeros, ws);
    std::fputs("\"Smith\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n", ws);
    std::fclose(ws);

    struct Case {
        std::vector<std::string> args;
        std::size_t limit;
        std::string message;
    };
    const Case cases[] = {
        {{"kavorin", "--import", "big.json", "--output", "x"},
         65536,
         "kavorin: out of memory; nothing was written\n"},
        {{"kavorin", "--export", "smith"},
         0,
         "kavorin: out of memory; the command line was not read\n"},
        {{"kavorin", "--export", "smith"},
         256,
         "kavorin: out of memory; the export is incomplete\n"},
        {{"kavorin", "--print", "smith", "--printer", "file:p.prn"},
         256,
         "kavorin: out of memory; the print was not finished\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        const std::optional<int> status = run(c.args, c.limit, err);
        EXPECT_EQ(status, 1) << c.args[1];
        EXPECT_EQ(err, c.message) << c.args[1];
    }
    EXPECT_FALSE(std::filesystem::exists("x.kvr"));
}

}  // namespace
}  // namespace kavorin
