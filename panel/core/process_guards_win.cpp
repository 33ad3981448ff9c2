// Windows needs neither guard: a window program's missing standard handles are not numbers a later file could
// take over (the C runtime reports them as -2 and writes to them fail), and a write to a pipe nobody reads fails
// with ERROR_NO_DATA instead of raising a signal. What it lacks instead is a console: started from one, --help,
// --version and --trace write to that console, so they show where they were asked for.
#include "panel/core/process_guards.h"

#include <windows.h>

#include <cstdio>

namespace qv7::panel {

namespace {
bool usable(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}
}  // namespace

void reopenClosedStandardStreams() {
    // The C runtime buffers stderr whenever it is not a console: a note to a file or a pipe would wait for the
    // buffer to fill, and be lost with a process that is ended. Written as it comes, as on POSIX.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Streams redirected to a file or a pipe stay where they were sent.
    const bool out = usable(STD_OUTPUT_HANDLE), err = usable(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* reopened = nullptr;
    if (!out) (void)freopen_s(&reopened, "CONOUT$", "w", stdout);
    if (!err) {
        (void)freopen_s(&reopened, "CONOUT$", "w", stderr);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void surviveBrokenPipes() {}

}  // namespace qv7::panel
