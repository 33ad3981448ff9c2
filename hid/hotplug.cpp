// What every platform's hot-plug source shares: reading a HID device's identifiers.
#include "hid/hotplug.h"

#include <charconv>

namespace qv7 {

std::optional<HidId> parseHidId(std::string_view text) {
    // Strict on purpose: a field of more than eight digits must not wrap around into a known identifier.
    uint32_t fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != ':') return std::nullopt;
            text.remove_prefix(1);
        }
        const auto r = std::from_chars(text.data(), text.data() + text.size(), fields[i], 16);
        const auto digits = static_cast<std::size_t>(r.ptr - text.data());
        if (r.ec != std::errc() || digits == 0 || digits > 8) return std::nullopt;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return HidId{fields[0], fields[1], fields[2]};
}

}  // namespace qv7
