// The one shape of a failed system call's message: what was being done, on what, and the system's reason.
#pragma once

#include <string>
#include <string_view>

namespace qv7 {

// "WHAT: REASON" for an errno value, e.g. systemError("cannot open para.bin", EACCES) -> "cannot open
// para.bin: Permission denied".
std::string systemError(std::string_view what, int err);

// The operating system's own error codes: errno on POSIX systems, GetLastError() on Windows. Files whose
// failures are reported as such a code (SmallFile::error, the device lock) say so.
using PlatformErrorCode = unsigned long;
PlatformErrorCode lastPlatformError();
// The system's words for `code`, in UTF-8 and on one line (Windows: FormatMessageW, its trailing newline dropped).
std::string platformErrorText(PlatformErrorCode code);
// "WHAT: REASON" for a platform code.
std::string platformError(std::string_view what, PlatformErrorCode code);

}  // namespace qv7
