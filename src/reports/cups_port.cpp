// A CUPS queue as the printer, through the module cups.so: nothing of CUPS
// is loaded until the queue's status is first asked, and where the module or
// libcups is missing the queue is a printer that is not ready.
#include "reports/printer_module.h"
#include "reports/printer_port.h"

namespace kavorin {
namespace {

using namespace printer_status;

class CupsPort final : public PrinterPort {
  public:
    explicit CupsPort(std::string queue) : queue_(std::move(queue)) {}
    ~CupsPort() override {
        if (handle_) cups_->release(handle_);
    }
    CupsPort(const CupsPort&) = delete;
    CupsPort& operator=(const CupsPort&) = delete;

    std::uint16_t status() override {
        return load() ? cups_->status(handle_) : statusWord(kOffline);
    }
    bool open() override { return load() && cups_->open(handle_); }
    bool write(std::string_view bytes) override {
        return handle_ && cups_->write(handle_, bytes.data(), bytes.size());
    }
    bool close() override { return !handle_ || cups_->close(handle_); }
    std::string notReadyReason() override { return loadError_; }

  private:
    // The module's queue, made the first time it is needed.
    bool load() {
        if (handle_) return true;
        cups_ = cupsModule(&loadError_);
        if (cups_) handle_ = cups_->openQueue(queue_.c_str());
        return handle_ != nullptr;
    }

    std::string queue_;
    const CupsModule* cups_ = nullptr;
    void* handle_ = nullptr;
    std::string loadError_;  // why the module could not be loaded
};

}  // namespace

std::unique_ptr<PrinterPort> makeCupsPort(std::string queue) {
    return std::make_unique<CupsPort>(std::move(queue));
}

bool cupsAvailable() {
    return cupsModule() != nullptr;
}

bool cupsHasDefaultQueue() {
    const CupsModule* cups = cupsModule();
    return cups && cups->hasDefaultQueue();
}

}  // namespace kavorin
