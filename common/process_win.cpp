// The program's own facts on Windows: the wide command line, binary UTF-8 streams, console control events.
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "common/process.h"
#include "common/wide_text.h"

namespace qv7 {

namespace {

// Set by stopOnInterrupt; read by the console handler, which Windows runs on a thread of its own.
std::atomic<bool>* interruptFlag = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (interruptFlag) interruptFlag->store(true);
    // TRUE marks the event handled, so the default handler that ends the process is not called;
    // every event type sets the flag alike.
    return TRUE;
}

}  // namespace

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    // When the wide count differs from argc, the narrow argv is used as given, so indexes keep
    // matching main's.
    if (wide == nullptr || n != argc) {
        if (wide) LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(wideToUtf8(wide[i]));
    LocalFree(wide);
    return out;
}

void useUtf8StandardStreams() {
    // Buffered text is flushed before the mode changes, so it is written under the mode it was
    // buffered for.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void stopOnInterrupt(std::atomic<bool>& stop) {
    interruptFlag = &stop;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

std::tm localTime(std::time_t t) {
    std::tm local{};
    if (localtime_s(&local, &t) != 0) return std::tm{};
    return local;
}

}  // namespace qv7
