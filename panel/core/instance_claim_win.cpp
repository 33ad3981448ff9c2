// The single-instance rule on Windows: a semaphore named after the program, in the session's namespace, marks the
// copy that runs; it stays open until that process ends, however it ends. A later start asks the running copy,
// over its named pipe, to come forward. Pipe names are global to the machine, so the session's number is part of
// the name, and the pipe itself admits only its user (app/local_listener_win.cpp).
#include "panel/core/instance_claim.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "common/system_error.h"
#include "common/wide_text.h"

namespace qv7::panel {

namespace {

using Clock = std::chrono::steady_clock;

enum class Asked { Shown, Nobody, Silent };

std::string pipeName(const std::string& name) {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0;
    return "\\\\.\\pipe\\" + name + "-session-" + std::to_string(session);
}

// One overlapped read or write finished by `deadline`, cancelled after it.
bool transfer(HANDLE pipe, HANDLE done, bool writing, void* data, DWORD size, DWORD& moved,
              Clock::time_point deadline) {
    OVERLAPPED ov{};
    ov.hEvent = done;
    const BOOL started = writing ? WriteFile(pipe, data, size, nullptr, &ov) : ReadFile(pipe, data, size, nullptr, &ov);
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (WaitForSingleObject(done, left > 0 ? static_cast<DWORD>(left) : 0) != WAIT_OBJECT_0) CancelIoEx(pipe, &ov);
    return GetOverlappedResult(pipe, &ov, &moved, TRUE) != 0;
}

// Nobody: no pipe yet (the holder is starting) or it went away before answering; worth asking again. Silent:
// connected, but no answer by the deadline.
Asked askToShow(const std::string& pipe, Clock::time_point deadline) {
    const std::wstring path = utf8ToWide(pipe);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Every instance taken: a moment for the holder to open the next, then the caller asks again.
        if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(path.c_str(), 100);
        return Asked::Nobody;
    }
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Asked result = Asked::Nobody;
    std::string request = kShowRequest;
    DWORD moved = 0;
    if (done != nullptr &&
        transfer(h, done, true, request.data(), static_cast<DWORD>(request.size()), moved, deadline) &&
        moved == request.size()) {
        result = Asked::Silent;
        char reply[sizeof kShownReply] = {};
        std::size_t got = 0;
        while (got < sizeof reply - 1 && !std::memchr(reply, '\n', got)) {
            if (!transfer(h, done, false, reply + got, static_cast<DWORD>(sizeof reply - 1 - got), moved, deadline)) {
                // A broken pipe is a holder that went away; a cancelled read one that did not answer in time.
                if (GetLastError() == ERROR_BROKEN_PIPE) result = Asked::Nobody;
                break;
            }
            if (moved == 0) break;
            got += moved;
        }
        if (got == sizeof kShownReply - 1 && std::memcmp(reply, kShownReply, got) == 0) result = Asked::Shown;
    }
    if (done != nullptr) CloseHandle(done);
    CloseHandle(h);
    return result;
}

}  // namespace

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept { *this = std::move(other); }

InstanceClaim& InstanceClaim::operator=(InstanceClaim&& other) noexcept {
    if (this != &other) {
        reset();
        outcome_ = other.outcome_;
        semaphore_ = std::exchange(other.semaphore_, nullptr);
        socketPath_ = std::move(other.socketPath_);
        detail_ = std::move(other.detail_);
    }
    return *this;
}

InstanceClaim::~InstanceClaim() { reset(); }

void InstanceClaim::reset() {
    if (semaphore_ != nullptr) CloseHandle(semaphore_);
    semaphore_ = nullptr;
}

int InstanceClaim::takeListeningSocket() { return -1; }

InstanceClaim InstanceClaim::take(const std::string& name, int answerMs) {
    InstanceClaim c;
    c.socketPath_ = pipeName(name);
    const std::wstring semaphoreName = utf8ToWide(name);
    auto finish = [&c](Outcome outcome, std::string detail = {}) {
        c.outcome_ = outcome;
        if (!detail.empty()) c.detail_ = std::move(detail);
        if (outcome != Outcome::Claimed) c.reset();
        return std::move(c);
    };
    // The running copy brings its window to the front on request; Windows lets it only with this start's leave.
    AllowSetForegroundWindow(ASFW_ANY);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(answerMs, 1));
    for (;;) {
        HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, semaphoreName.c_str());
        if (semaphore == nullptr) return finish(Outcome::NoPlace, platformError("semaphore " + name, GetLastError()));
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            c.semaphore_ = semaphore;
            return finish(Outcome::Claimed);
        }
        CloseHandle(semaphore);
        // The holder may still be building its window, or on its way out: ask until it answers or the time is up.
        switch (askToShow(c.socketPath_, deadline)) {
        case Asked::Shown:
            return finish(Outcome::Forwarded);
        case Asked::Silent:
            return finish(Outcome::NoAnswer);
        case Asked::Nobody:
            break;
        }
        if (Clock::now() >= deadline) return finish(Outcome::NoAnswer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace qv7::panel
