// The module cups.so: a CUPS queue as the printer. The pages of one visit
// of the print menu go to the queue as one raw job, and the queue's state
// stands for the status byte. Linked against libcups; the program loads it
// the first time a CUPS queue's status is asked (reports/printer_module.h).
#include <cups/cups.h>

#include <sstream>

#include "reports/printer_module.h"
#include "reports/printer_port.h"

namespace kavorin {

namespace {

using namespace printer_status;

// The destination of a queue name (empty: the default queue), or null.
struct Destination {
    explicit Destination(const std::string& queue)
        : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(),
                                nullptr)) {}
    ~Destination() {
        if (dest) cupsFreeDests(1, dest);
    }
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    std::string option(const char* name) const {
        const char* value = cupsGetOption(name, dest->num_options, dest->options);
        return value ? value : "";
    }

    cups_dest_t* dest;
};

// Whether the comma-separated state reasons say the paper ran out. A reason
// with the suffix "-report" or "-warning" does not stop the printer; one with
// "-error" or no suffix does.
bool paperOut(const std::string& reasons) {
    std::istringstream in(reasons);
    std::string reason;
    while (std::getline(in, reason, ',')) {
        for (const std::string_view suffix : {"-report", "-warning", "-error"}) {
            if (!reason.ends_with(suffix)) continue;
            reason.resize(suffix == "-error" ? reason.size() - suffix.size() : 0);
            break;
        }
        if (reason == "media-empty" || reason == "media-needed") return true;
    }
    return false;
}

// One queue, as the port of reports/printer_port.h describes it.
class CupsPort final {
  public:
    explicit CupsPort(std::string queue) : queue_(std::move(queue)) {}
    ~CupsPort() { close(); }
    CupsPort(const CupsPort&) = delete;
    CupsPort& operator=(const CupsPort&) = delete;

    // Idle or processing and accepting jobs: ready. Out of paper, stopped, not
    // accepting jobs, or no such queue (or no server): not ready.
    std::uint16_t status() {
        const Destination d(queue_);
        if (!d.dest) return statusWord(kOffline);
        if (paperOut(d.option("printer-state-reasons"))) return statusWord(kPaperOut);
        const std::string state = d.option("printer-state");
        const bool accepting = d.option("printer-is-accepting-jobs") == "true";
        if (!accepting || (state != "3" && state != "4")) return statusWord(kOffline);
        return statusWord(kReady);
    }

    // The job itself is made with the first bytes, so a visit that prints
    // nothing leaves no empty job in the queue.
    bool open() {
        close();
        const Destination d(queue_);
        if (!d.dest) return false;
        name_ = d.dest->name;
        open_ = true;
        return true;
    }

    bool write(std::string_view bytes) {
        if (!open_ || failed_) return false;
        if (job_ == 0 && !startJob()) return false;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) !=
            HTTP_STATUS_CONTINUE) {
            failed_ = true;
            return false;
        }
        return true;
    }

    bool close() {
        if (!open_) return true;
        bool ok = true;
        if (job_ != 0) {
            ok = cupsFinishDocument(CUPS_HTTP_DEFAULT, name_.c_str()) == IPP_STATUS_OK && !failed_;
            // A job that lost bytes on the way is not printed half.
            if (failed_) cupsCancelJob2(CUPS_HTTP_DEFAULT, name_.c_str(), job_, 0);
        }
        open_ = false;
        failed_ = false;
        job_ = 0;
        return ok;
    }

  private:
    bool startJob() {
        job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, name_.c_str(), "kavorin worksheet", 0, nullptr);
        if (job_ == 0) {
            failed_ = true;
            return false;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, name_.c_str(), job_, "worksheet", CUPS_FORMAT_RAW,
                              1) != HTTP_STATUS_CONTINUE) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::string queue_;
    std::string name_;  // the queue of the open channel, the default resolved
    bool open_ = false;
    bool failed_ = false;
    int job_ = 0;
};

// The table's functions: each keeps every exception inside the module.
CupsPort* queueOf(void* queue) {
    return static_cast<CupsPort*>(queue);
}

void* openQueue(const char* queue) noexcept {
    try {
        return new CupsPort(queue ? queue : "");
    } catch (...) {
        return nullptr;
    }
}

std::uint16_t status(void* queue) noexcept {
    try {
        return queueOf(queue)->status();
    } catch (...) {
        return statusWord(kOffline);
    }
}

int open(void* queue) noexcept {
    try {
        return queueOf(queue)->open();
    } catch (...) {
        return 0;
    }
}

int write(void* queue, const char* bytes, std::size_t length) noexcept {
    try {
        return queueOf(queue)->write(std::string_view(bytes, length));
    } catch (...) {
        return 0;
    }
}

int close(void* queue) noexcept {
    try {
        return queueOf(queue)->close();
    } catch (...) {
        return 0;
    }
}

void release(void* queue) noexcept {
    delete queueOf(queue);
}

int hasDefaultQueue() noexcept {
    try {
        const Destination d("");
        return d.dest != nullptr;
    } catch (...) {
        return 0;
    }
}

constexpr CupsModule kModule = {{kPrinterModuleVersion, sizeof(CupsModule)},
                                openQueue,
                                status,
                                open,
                                write,
                                close,
                                release,
                                hasDefaultQueue};

}  // namespace
}  // namespace kavorin

extern "C" __attribute__((visibility("default"))) const void* kavorin_cups_module() {
    return &kavorin::kModule;
}
