// What a command-line program asks of the system about itself: its id, its arguments as UTF-8, its standard
// streams, an interrupt, local time. Each platform answers in its own file (process_posix.cpp, process_win.cpp).
#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

namespace qv7 {

long currentProcessId();

// The program's arguments in UTF-8 (argv[0] included). Windows hands main() its arguments in the ANSI code page,
// where Chinese file names do not survive; the wide command line is read instead.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Standard output and error carry UTF-8 bytes exactly as written (Windows: binary mode, no "\r\n", the console
// told to show UTF-8), so output and JSON are the same bytes on every platform.
void useUtf8StandardStreams();

bool standardErrorIsTerminal();

// Sets `stop` on Ctrl+C or a termination request (SIGINT/SIGTERM; Windows console control events).
void stopOnInterrupt(std::atomic<bool>& stop);

// The local time of `t` (localtime_r; localtime_s on Windows); all zero when it cannot be had.
std::tm localTime(std::time_t t);

}  // namespace qv7
