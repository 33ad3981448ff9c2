// The folder for a user's sockets and lock files, shared by the panel and qv7ctl so both find the same names.
#pragma once

#include <string>

namespace qv7 {

// Linux: $XDG_RUNTIME_DIR, or else a 0700 folder of the user's in the temporary folder, created if missing.
// Windows: qv7-panel in the user's temporary folder. UTF-8. Empty, with the reason in `why`, when there is no
// folder of the user's alone.
std::string privateRuntimeDir(std::string& why);

}  // namespace qv7
