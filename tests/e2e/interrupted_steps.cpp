// A stand-in for the system calls that keep a worksheet, loaded into the
// real program (LD_PRELOAD) by the end-to-end tests: in the middle of one
// step of writing a temporary file (".kavorin-PID-XXXXXX"), the program's
// own process is sent a signal, as a window closed or a shutdown at that
// moment would send it. INTERRUPT_STEP names the step: "temporary" (the file
// made), "write" (its first write), "fsync" (its flush to the disk) or
// "link" (the name given to it); INTERRUPT_SIGNAL the signal's number. The
// signal comes once, for the first temporary file only; every call then
// goes on to the system as it would have.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

int g_temporary = -1;  // the descriptor of the first temporary file
bool g_sent = false;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool isTemporary(const char* path) {
    return path != nullptr && std::strstr(path, "/.kavorin-") != nullptr;
}

void interruptAt(const char* step) {
    if (g_sent) return;
    const char* wanted = std::getenv("INTERRUPT_STEP");
    const char* sig = std::getenv("INTERRUPT_SIGNAL");
    if (wanted == nullptr || sig == nullptr || std::strcmp(wanted, step) != 0) return;
    g_sent = true;
    ::kill(::getpid(), std::atoi(sig));
}

}  // namespace

extern "C" {

int mkostemp(char* name, int flags) {
    static const auto real = next<int (*)(char*, int)>("mkostemp");
    const int fd = real(name, flags);
    if (fd >= 0 && g_temporary < 0 && isTemporary(name)) {
        g_temporary = fd;
        interruptAt("temporary");
    }
    return fd;
}

ssize_t write(int fd, const void* bytes, size_t length) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd >= 0 && fd == g_temporary) interruptAt("write");
    return real(fd, bytes, length);
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    if (fd >= 0 && fd == g_temporary) interruptAt("fsync");
    return real(fd);
}

int link(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("link");
    if (g_temporary >= 0 && isTemporary(from)) interruptAt("link");
    return real(from, to);
}

}  // extern "C"
