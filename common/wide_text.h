// Wide strings (wchar_t: UTF-32 from hidapi on Linux, UTF-16 from HidD_* on Windows) to UTF-8.
#pragma once

#include <string>

namespace qv7 {

// UTF-8 of the zero-terminated `text`; null gives "". Where wchar_t is UTF-16 (Windows) a surrogate pair is one
// character. A value that is no Unicode scalar (a surrogate not in a pair, or above U+10FFFF) becomes U+FFFD, so
// what comes out is always valid UTF-8 whatever a device reported.
std::string wideToUtf8(const wchar_t* text);

}  // namespace qv7
