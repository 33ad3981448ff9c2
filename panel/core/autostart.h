// Starting the panel with the desktop session, hidden in the tray. Each platform's way sits in
// autostart_<platform>.cpp: the XDG autostart entry on Linux desktops (autostart_xdg.h), the current user's Run
// key on Windows.
#pragma once

#include <filesystem>

#include "common/atomic_file.h"

namespace qv7::panel {

// Where the session looks: on Linux $XDG_CONFIG_HOME/autostart/io.github.qv7panel.Qv7Panel.desktop ($HOME/.config
// when XDG_CONFIG_HOME is unset or not absolute, as the XDG base directory rules say); on Windows the Run key's
// value, spelt HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run\qv7-panel. Empty when there is
// none.
std::filesystem::path autostartPlace();

// This program, as the system knows it (symbolic links resolved).
std::filesystem::path runningProgram();

// Whether the session will start the panel from `place`: on Linux the file is there and not switched off by
// Hidden=true or X-GNOME-Autostart-enabled=false (as another tool may have left it); on Windows the value is there
// and not switched off in the Task Manager's start-up list.
bool autostartEnabled(const std::filesystem::path& place);

// Makes `place` start `running` with --minimized (atomically, creating what is missing), or removes it. The error
// says where and why.
FileResult setAutostart(const std::filesystem::path& place, bool on,
                        const std::filesystem::path& running = runningProgram());

}  // namespace qv7::panel
