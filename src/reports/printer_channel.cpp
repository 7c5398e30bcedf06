/*
 * Builds each step in step_ and sends it to the context's printer as one write. Two positions run
 * side by side: stepPosition_ follows the bytes being built, and position_ catches up only when
 * send succeeds. Failures go to ctx_.fail, except in the destructor, which closes silently.
 */
#include "reports/printer_channel.h"

#include "core/context.h"
#include "reports/printer_port.h"

namespace kavorin {

PrinterChannel::PrinterChannel(Context& ctx) : ctx_(ctx) {}

PrinterChannel::~PrinterChannel() {
    if (open_ && ctx_.printer) ctx_.printer->close();
}

void PrinterChannel::open() {
    step_.clear();
    position_ = stepPosition_ = 1;
    stepFailed_ = false;
    if (!ctx_.printer || !ctx_.printer->open()) {
        ctx_.fail(Failure::Device);
        return;
    }
    open_ = true;
}

void PrinterChannel::close() {
    if (!open_) return;
    // Cleared first, so that the destructor does not close the printer again.
    open_ = false;
    if (!ctx_.printer->close()) ctx_.fail(Failure::Device);
}

void PrinterChannel::put(char byte) {
    // After 80 bytes the position is 81, and the line end waits for the next byte: a full line
    // followed by lineEnd gets no blank line.
    if (stepPosition_ > kLineWidth) lineEnd();
    step_ += byte;
    ++stepPosition_;
}

PrinterChannel& PrinterChannel::stop(int column) {
    if (stepPosition_ > column) {
        lineEnd();
    }
    while (stepPosition_ < column) put(' ');
    return *this;
}

PrinterChannel& PrinterChannel::text(std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        put(byte < 0x20 || byte == 0x7F ? ' ' : c);
    }
    return *this;
}

PrinterChannel& PrinterChannel::lineEnd() {
    step_ += "\r\n";
    stepPosition_ = 1;
    return *this;
}

PrinterChannel& PrinterChannel::formFeed() {
    step_ += '\f';
    stepPosition_ = 1;
    return *this;
}

PrinterChannel& PrinterChannel::command(std::string_view bytes) {
    step_.append(bytes);
    return *this;
}

void PrinterChannel::send() {
    // open_ is tested first: a channel that failed to open may have no printer to call.
    const bool sent = open_ && ctx_.printer->write(step_);
    step_.clear();
    if (sent) {
        position_ = stepPosition_;
    } else {
        stepPosition_ = position_;
        stepFailed_ = true;
        ctx_.fail(Failure::Device);
    }
}

}  // namespace kavorin
