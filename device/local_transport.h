// A Tolka behind a local message link (device/local_link.h): one message is one report's data bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/local_link.h"
#include "device/report_transport.h"

namespace qv7 {

// A server that talks to one host at a time answers any other with one message that starts with this, the
// reason after it, and hangs up: a program of another user, which does not share our lock, learns the device is
// taken instead of waiting for answers that never come.
inline constexpr std::string_view kBusyPrefix = "qv7 busy: ";

class LocalTransport : public ReportTransport {
public:
    static constexpr std::size_t kReportLength = 64;
    static constexpr std::size_t kMaxRefusalChars = 200;

    // Connects to the link `name`; on failure returns null and says why in `error`.
    static std::unique_ptr<LocalTransport> connect(const std::string& name, std::string& error);

    std::string describe() const override;
    std::size_t inputReportLength() const override { return kReportLength; }
    std::size_t outputReportLength() const override { return kReportLength; }
    bool write(std::span<const uint8_t> data) override;
    ReadStatus read(std::vector<uint8_t>& report, int timeoutMs) override;
    void interrupt() override;
    // Why the server turned this host away (read() then said Gone); empty otherwise. On the reading thread only.
    const std::string& refusal() const { return refusal_; }

private:
    LocalTransport(std::unique_ptr<LocalLink> link, std::string name)
        : link_(std::move(link)), name_(std::move(name)) {}
    std::unique_ptr<LocalLink> link_;
    std::string name_;
    std::string refusal_;
};

}  // namespace qv7
