// Windows: a device interface's path as SetupAPI gives it (\\?\hid#vid_0416&pid_1290#...), or the same through the
// \\.\ prefix that CreateFileW also takes. A named pipe is spelt pipe:NAME, so \\.\pipe\ is none of these.
#include "app/hid_path.h"

namespace qv7 {

bool isHidPath(std::string_view text) {
    if (text.starts_with(R"(\\?\)")) return true;
    return text.starts_with(R"(\\.\)") && !text.starts_with(R"(\\.\pipe\)");
}

const char* hidPathHelp() { return R"(a HID device path as list prints it (\\?\hid#...))"; }

}  // namespace qv7
