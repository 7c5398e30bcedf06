// Writing a whole buffer: partial writes, a descriptor that stalls, and a
// request to end the program, which a wait for a stalled printer must not
// hold up.
#include "core/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "console/end_request.h"

namespace kavorin {
namespace {

// A pipe that nobody reads: the write end non-blocking, as a printer device is.
struct StalledPipe {
    int fds[2] = {-1, -1};
    StalledPipe() {
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
    }
    ~StalledPipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int writer() const { return fds[1]; }
};

TEST(WriteAll, MoreThanThePipeHoldsFailsAfterTheStallLimit) {
    StalledPipe pipe;
    EXPECT_TRUE(writeAll(pipe.writer(), "fits"));
    EXPECT_FALSE(writeAll(pipe.writer(), std::string(4 << 20, 'x'), std::chrono::milliseconds(50)));
}

// The stall limit is an hour here: only the request can end the wait.
TEST(WriteAll, ARequestToEndGivesUpTheWaitForAStalledDescriptor) {
    StalledPipe pipe;
    std::thread request([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        noteEndRequest(SIGTERM);
    });
    EXPECT_FALSE(writeAll(pipe.writer(), std::string(4 << 20, 'x'), std::chrono::hours(1)));
    request.join();
    EXPECT_FALSE(writeAll(pipe.writer(), "x")) << "while the request waits, nothing is written";
    beginServingEndRequest(SIGTERM);
    EXPECT_FALSE(endRequested());
    // Served, the request no longer stops a write: the worksheet kept on the
    // way out is written through here too.
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_TRUE(writeAll(devNull, "kept"));
    ::close(devNull);
    clearEndRequest();
}

}  // namespace
}  // namespace kavorin
