#include "core/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

#include "console/end_request.h"

namespace kavorin {

bool writeAll(int fd, std::string_view bytes, std::chrono::milliseconds stallLimit) {
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();
    while (!bytes.empty()) {
        // The program is asked to end: the step fails at once, and the
        // worksheet is kept as it stood before it.
        if (endRequested()) return false;
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            lastProgress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Clock::now() - lastProgress >= stallLimit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace kavorin
