// Local-link transport: lets a simulator or a device written in any language play the Tolka.
#include "device/local_transport.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv7 {

std::unique_ptr<LocalTransport> LocalTransport::connect(const std::string& name, std::string& error) {
    auto link = LocalLink::connect(name, error);
    if (!link) return nullptr;
    return std::unique_ptr<LocalTransport>(new LocalTransport(std::move(link), name));
}

std::string LocalTransport::describe() const { return std::string(localLinkScheme()) + ":" + name_; }

bool LocalTransport::write(std::span<const uint8_t> data) {
    if (data.size() > kReportLength) return false;
    uint8_t buf[kReportLength] = {};
    std::copy(data.begin(), data.end(), buf);
    // Bounded like a HID write: wait at most 100 ms for room on the link.
    return link_->send(buf, 100);
}

ReadStatus LocalTransport::read(std::vector<uint8_t>& report, int timeoutMs) {
    std::vector<uint8_t> message;
    const ReadStatus status = link_->receive(message, timeoutMs);
    if (status != ReadStatus::Report) return status;
    if (message.size() >= kBusyPrefix.size() &&
        std::memcmp(message.data(), kBusyPrefix.data(), kBusyPrefix.size()) == 0) {
        // Shown to the user: printable text only, bounded.
        refusal_.clear();
        for (std::size_t i = kBusyPrefix.size(); i < message.size() && refusal_.size() < kMaxRefusalChars; ++i)
            if (std::isprint(message[i])) refusal_ += static_cast<char>(message[i]);
        if (refusal_.empty()) refusal_ = "busy";
        return ReadStatus::Gone;
    }
    // Longer messages are cut to one report; shorter ones are zero-padded.
    report.assign(kReportLength, 0);
    std::copy_n(message.begin(), std::min(message.size(), kReportLength), report.begin());
    return ReadStatus::Report;
}

void LocalTransport::interrupt() { link_->interrupt(); }

}  // namespace qv7
