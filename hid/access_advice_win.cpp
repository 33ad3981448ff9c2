// On Windows a HID interface is refused when another program holds it without sharing, not for want of a rule.
#include "hid/access_advice.h"

#include <windows.h>

namespace qv7::hid {

std::string_view udevRulePath() { return {}; }

bool accessDenied(int error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

std::string accessAdvice(const std::string& path) {
    return "a Tolka is at " + path + " but this user may not open it (access denied).\n" +
           "Another program may hold it: close other programs that use the Tolka and try again.";
}

}  // namespace qv7::hid
