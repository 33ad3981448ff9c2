// Device names as both programs spell them; each program decides which kinds it can open.
#include "app/device_name.h"

#include "app/hid_path.h"
#include "device/local_link.h"

namespace qv7 {

std::optional<DeviceName> parseDeviceName(std::string_view text, std::string& error) {
    using Kind = DeviceName::Kind;
    const std::string scheme = std::string(localLinkScheme()) + ":";
    const std::string spelling = localLinkSpelling();
    if (text == "hid") return DeviceName{Kind::FirstTolka, {}};
    if (text == "sim") return DeviceName{Kind::Simulated, {}};
    if (text.starts_with("sim:")) return DeviceName{Kind::Simulated, std::string(text.substr(4))};
    if (text.starts_with(scheme)) {
        // Connecting to "" would only fail later, with a message about the link instead of the name.
        if (text.size() > scheme.size()) return DeviceName{Kind::Socket, std::string(text.substr(scheme.size()))};
        error = "device '" + scheme + "' names no " + (scheme == "unix:" ? "socket" : "pipe") + " (expected " +
                spelling + ")";
        return std::nullopt;
    }
    // The other platform's local link, in a script carried over.
    if (text.starts_with("unix:") || text.starts_with("pipe:")) {
        error = "device '" + std::string(text) + "': on this system a device on a local link is " + spelling;
        return std::nullopt;
    }
    if (isHidPath(text)) return DeviceName{Kind::HidPath, std::string(text)};
    error = "unknown device '" + std::string(text) + "' (expected sim, sim:VERSION, " + spelling + " or " +
            hidPathHelp() + ")";
    return std::nullopt;
}

}  // namespace qv7
