// Wide text and UTF-8 by hand: the locale's converters depend on the environment, this must not.
#include "common/wide_text.h"

#include <cstdint>
#include <type_traits>

namespace qv7 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendUtf8(std::string& s, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code units of 16 bits: a high surrogate followed by a low one is one character, either alone is none.
template <typename Unit>
std::string fromUtf16(std::basic_string_view<Unit> text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
        if (isHighSurrogate(c) && i + 1 < text.size()) {
            const auto next = static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i + 1]));
            if (isLowSurrogate(next)) {
                appendUtf8(s, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(s, c);
    }
    return s;
}

// Each code unit one character (UTF-32); through the unsigned type of the same width, so a negative wchar_t is
// out of range, not sign-extended.
std::string fromUtf32(std::wstring_view text) {
    std::string s;
    for (const wchar_t w : text) appendUtf8(s, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w)));
    return s;
}

// The next character of `utf8` from `at`, which moves past it; U+FFFD for a sequence that is not valid UTF-8
// (overlong, a surrogate, beyond U+10FFFF, cut short), skipping one byte.
char32_t nextCharacter(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) length = 2, c = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, c = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07, least = 0x10000;
    if (length == 0 || at + length > utf8.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(utf8[at + k]);
        if ((b & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

template <typename Unit>
std::basic_string<Unit> toUtf16(std::string_view utf8) {
    std::basic_string<Unit> out;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCharacter(utf8, at);
        if (c >= 0x10000) {
            out += static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<Unit>(c);
        }
    }
    return out;
}

}  // namespace

std::string wideToUtf8(std::wstring_view text) {
    if constexpr (sizeof(wchar_t) == 2) return fromUtf16(text);
    else return fromUtf32(text);
}

std::string wideToUtf8(const wchar_t* text) { return text ? wideToUtf8(std::wstring_view(text)) : std::string(); }

std::string utf16ToUtf8(std::u16string_view text) { return fromUtf16(text); }

std::u16string utf8ToUtf16(std::string_view utf8) { return toUtf16<char16_t>(utf8); }

std::wstring utf8ToWide(std::string_view utf8) {
    if constexpr (sizeof(wchar_t) == 2) {
        return toUtf16<wchar_t>(utf8);
    } else {
        std::wstring out;
        for (std::size_t at = 0; at < utf8.size();) out += static_cast<wchar_t>(nextCharacter(utf8, at));
        return out;
    }
}

}  // namespace qv7
