// A Tolka behind a local message link (device/local_link.h): one message is one report's data bytes.
#pragma once

#include <memory>
#include <string>

#include "device/local_link.h"
#include "device/report_transport.h"

namespace qv7 {

class LocalTransport : public ReportTransport {
public:
    static constexpr std::size_t kReportLength = 64;

    // Connects to the link `name`; on failure returns null and says why in `error`.
    static std::unique_ptr<LocalTransport> connect(const std::string& name, std::string& error);

    std::string describe() const override;
    std::size_t inputReportLength() const override { return kReportLength; }
    std::size_t outputReportLength() const override { return kReportLength; }
    bool write(std::span<const uint8_t> data) override;
    ReadStatus read(std::vector<uint8_t>& report, int timeoutMs) override;
    void interrupt() override;

private:
    LocalTransport(std::unique_ptr<LocalLink> link, std::string name)
        : link_(std::move(link)), name_(std::move(name)) {}
    std::unique_ptr<LocalLink> link_;
    std::string name_;
};

}  // namespace qv7
