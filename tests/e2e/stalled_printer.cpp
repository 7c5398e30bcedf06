// A printer that takes no more bytes, for the end-to-end tests: a
// pseudo-terminal (a character device, as a printer's is) filled up and
// never read. Prints the device's path, then waits until it is killed.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

int main() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 1;
    const char* device = ::ptsname(master);
    if (!device) return 1;
    // Fill the device until it takes nothing more: the next write stalls.
    const int slave = ::open(device, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) return 1;
    char block[4096] = {};
    while (::write(slave, block, sizeof block) > 0) {
    }
    std::printf("%s\n", device);
    std::fflush(stdout);
    for (;;) ::pause();
}
