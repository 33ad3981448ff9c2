// On POSIX systems the platform's error code is errno.
#include "common/system_error.h"

#include <cerrno>
#include <cstring>

namespace qv7 {

PlatformErrorCode lastPlatformError() { return static_cast<PlatformErrorCode>(errno); }

std::string platformErrorText(PlatformErrorCode code) { return std::strerror(static_cast<int>(code)); }

}  // namespace qv7
