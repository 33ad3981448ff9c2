// Windows error codes in the system's words: FormatMessageW in the user's language, turned into UTF-8.
#include "common/system_error.h"

#include <windows.h>

#include <string>

#include "common/wide_text.h"

namespace qv7 {

PlatformErrorCode lastPlatformError() { return GetLastError(); }

std::string platformErrorText(PlatformErrorCode code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) text = wideToUtf8(std::wstring_view(buffer, n));
    LocalFree(buffer);
    // The system's texts end in ".\r\n"; a message built around one goes on after it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace qv7
