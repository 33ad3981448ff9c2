// Wide strings (wchar_t, as HID backends hand out serial numbers and product names; UTF-16 on Windows, UTF-32 on
// Linux) to UTF-8 and back.
#pragma once

#include <string>
#include <string_view>

namespace qv7 {

// UTF-8 of the zero-terminated `text`; null gives "". A value that is no Unicode scalar (a lone surrogate, or
// above U+10FFFF) becomes U+FFFD, so what comes out is always valid UTF-8 whatever a device reported. Where
// wchar_t is 16 bits wide a surrogate pair is one character.
std::string wideToUtf8(const wchar_t* text);
std::string wideToUtf8(std::wstring_view text);

// The same for UTF-16 whatever wchar_t is, so the pairing is tested on every platform.
std::string utf16ToUtf8(std::u16string_view text);

// Wide text of `utf8`, for the system's wide-character calls; an invalid sequence becomes U+FFFD.
std::wstring utf8ToWide(std::string_view utf8);
std::u16string utf8ToUtf16(std::string_view utf8);

}  // namespace qv7
