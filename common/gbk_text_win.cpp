// GBK <-> UTF-8 through Windows code page 936. Both directions refuse rather than substitute: invalid input
// fails (MB_ERR_INVALID_CHARS), a character without a GBK form fails (WC_NO_BEST_FIT_CHARS and the default
// character's flag), and whatever does not convert back to the same text fails too, as glibc's converter does with
// irreversible conversions.
#include "common/gbk_text.h"

#include <windows.h>

#include <climits>

namespace qv7::gbk {
namespace {

constexpr UINT kGbk = 936;

// Empty for empty input; nothing when `flags` refuse the input.
std::optional<std::wstring> toWide(UINT codePage, std::string_view in) {
    if (in.empty()) return std::wstring();
    if (in.size() > INT_MAX / 2) return std::nullopt;
    const int inLength = static_cast<int>(in.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inLength, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inLength, wide.data(), n) != n)
        return std::nullopt;
    return wide;
}

std::optional<std::string> fromWide(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int inLength = static_cast<int>(wide.size());
    // UTF-8 takes neither flag nor default-character report; code page 936 takes both.
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), inLength, nullptr, 0, nullptr, usedDefaultOut);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, flags, wide.data(), inLength, out.data(), n, nullptr, usedDefaultOut) != n ||
        usedDefault)
        return std::nullopt;
    return out;
}

// `in` in code page `from`, then in code page `to`; nothing unless it also converts back to exactly `in`.
std::optional<std::string> convert(UINT from, UINT to, std::string_view in) {
    const auto wide = toWide(from, in);
    if (!wide) return std::nullopt;
    auto out = fromWide(to, *wide);
    if (!out) return std::nullopt;
    const auto back = toWide(to, *out);
    if (!back || *back != *wide) return std::nullopt;
    const auto again = fromWide(from, *back);
    if (!again || *again != in) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> fromUtf8(std::string_view utf8) { return convert(CP_UTF8, kGbk, utf8); }

std::optional<std::string> toUtf8(std::string_view gbk) { return convert(kGbk, CP_UTF8, gbk); }

}  // namespace qv7::gbk
