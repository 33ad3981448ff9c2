// What GBK names need beyond the conversion itself (gbk_text_posix.cpp, gbk_text_win.cpp): display of damaged
// names, byte budgets, fixed-size fields.
#include "common/gbk_text.h"

#include <algorithm>
#include <utility>

namespace qv7::gbk {
namespace {

// Length of the UTF-8 sequence starting with `lead`; 1 for stray bytes so callers always advance.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::string toUtf8Display(std::string_view gbk) {
    if (auto whole = toUtf8(gbk)) return *std::move(whole);
    // Character by character: what converts is kept, each bad character becomes U+FFFD.
    std::string out;
    while (!gbk.empty()) {
        const auto lead = static_cast<unsigned char>(gbk.front());
        // A GBK lead byte takes its trail with it; otherwise a single byte is one character (or one bad byte).
        const std::size_t length = lead >= 0x81 && lead <= 0xFE && gbk.size() >= 2 ? 2 : 1;
        if (const auto one = toUtf8(gbk.substr(0, length))) out += *one;
        else out += "\xEF\xBF\xBD";
        gbk.remove_prefix(length);
    }
    return out;
}

std::optional<std::size_t> byteLength(std::string_view utf8) {
    const auto g = fromUtf8(utf8);
    if (!g) return std::nullopt;
    return g->size();
}

std::string fitToBytes(std::string_view utf8, std::size_t maxBytes) {
    std::size_t used = 0;
    std::size_t taken = 0;
    while (taken < utf8.size()) {
        const std::size_t len =
            std::min(utf8SequenceLength(static_cast<unsigned char>(utf8[taken])), utf8.size() - taken);
        const auto g = fromUtf8(utf8.substr(taken, len));
        if (!g || used + g->size() > maxBytes) break;
        used += g->size();
        taken += len;
    }
    return std::string(utf8.substr(0, taken));
}

std::string textUpToZero(std::span<const uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

}  // namespace qv7::gbk
