// How a user names one HID interface on this system: the path `qv7ctl list` prints. Each platform's spelling sits
// in hid_path_<platform>.cpp.
#pragma once

#include <string_view>

namespace qv7 {

// Whether `text` is spelt as a HID interface's path here (it may still name nothing).
bool isHidPath(std::string_view text);

// For --help and for the message about a name that is none of the kinds, e.g. "a hidraw path (/dev/hidrawN)".
const char* hidPathHelp();

}  // namespace qv7
