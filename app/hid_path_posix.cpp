// Linux: a hidraw node under /dev.
#include "app/hid_path.h"

namespace qv7 {

bool isHidPath(std::string_view text) { return text.starts_with("/dev/"); }

const char* hidPathHelp() { return "a hidraw path (/dev/hidrawN)"; }

}  // namespace qv7
