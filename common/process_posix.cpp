// The program's own facts on POSIX systems: arguments are already bytes, streams need nothing.
#include "common/process.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace qv7 {

namespace {

// Set once by stopOnInterrupt; until then the handler changes nothing.
std::atomic<bool>* interruptFlag = nullptr;

void onInterrupt(int) {
    if (interruptFlag) interruptFlag->store(true);
}

}  // namespace

long currentProcessId() { return static_cast<long>(::getpid()); }

// The argv bytes are copied as they are, argv[0] included.
std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void useUtf8StandardStreams() {}

bool standardErrorIsTerminal() { return ::isatty(fileno(stderr)) != 0; }

void stopOnInterrupt(std::atomic<bool>& stop) {
    // Stored before the handlers go in, so the first signal already finds the flag.
    interruptFlag = &stop;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::tm localTime(std::time_t t) {
    std::tm local{};
    // A time localtime_r cannot convert gives an all-zero tm.
    if (!localtime_r(&t, &local)) return std::tm{};
    return local;
}

}  // namespace qv7
