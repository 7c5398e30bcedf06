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

    std::uint16_t status() override {
        PrinterPort* port = real();
        return port ? port->status() : statusWord(kOffline);
    }

    bool open() override {
        PrinterPort* port = real();
        return port && port->open();
    }
    bool write(std::string_view bytes) override { return real_ && real_->write(bytes); }
    bool close() override { return !real_ || real_->close(); }

  private:
    PrinterPort* real() {
        if (!real_)
            if (const CupsModule* cups = cupsModule()) real_ = cups->makePort(queue_);
        return real_.get();
    }

    std::string queue_;
    std::unique_ptr<PrinterPort> real_;  // made by the module, once it is loaded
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
