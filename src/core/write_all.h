#pragma once
// Writing a whole buffer to a file descriptor, for the worksheet and settings
// files and for the printer devices alike.
#include <chrono>
#include <string_view>

namespace kavorin {

// Writes every byte to fd, going on after an interrupted or partial write.
// A descriptor that takes nothing for stallLimit (it keeps answering "try
// again", as a non-blocking printer device does while the printer is busy)
// fails, as does any other error or a write of no bytes, and so does a
// write while the program is asked to end (console/end_request.h).
bool writeAll(int fd, std::string_view bytes,
              std::chrono::milliseconds stallLimit = std::chrono::seconds(10));

}  // namespace kavorin
