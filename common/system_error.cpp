/*
 * Error messages: the given text, a colon and a space, then the C library's or the platform's
 * description of the code.
 */
#include "common/system_error.h"

#include <cstring>

namespace qv7 {

std::string systemError(std::string_view what, int err) {
    std::string text(what);
    text += ": ";
    text += std::strerror(err);
    return text;
}

std::string platformError(std::string_view what, PlatformErrorCode code) {
    std::string text(what);
    text += ": ";
    text += platformErrorText(code);
    return text;
}

}  // namespace qv7
