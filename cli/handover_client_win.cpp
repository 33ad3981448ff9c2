// The hand-over client on Windows: the panel's QLocalServer is a named pipe; the request is written and the reply
// read with overlapped calls, the whole exchange bounded by the time-out.
#include "cli/handover_client.h"

#include <windows.h>

#include <chrono>

#include "common/wide_text.h"

namespace qv7::cli {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring pipePath(const std::string& endpoint) {
    const std::wstring wide = utf8ToWide(endpoint);
    const std::wstring prefix = L"\\\\.\\pipe\\";
    return wide.compare(0, prefix.size(), prefix) == 0 ? wide : prefix + wide;
}

// One overlapped read or write that ends by `deadline`; false when it failed or ran out of time (then cancelled).
bool transfer(HANDLE pipe, HANDLE done, bool writing, void* data, DWORD size, DWORD& moved,
              Clock::time_point deadline) {
    OVERLAPPED ov{};
    ov.hEvent = done;
    const BOOL started = writing ? WriteFile(pipe, data, size, nullptr, &ov) : ReadFile(pipe, data, size, nullptr, &ov);
    if (!started && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (WaitForSingleObject(done, left > 0 ? static_cast<DWORD>(left) : 0) != WAIT_OBJECT_0) CancelIoEx(pipe, &ov);
    if (GetOverlappedResult(pipe, &ov, &moved, TRUE)) return true;
    return GetLastError() == ERROR_MORE_DATA;
}

}  // namespace

Sent askPanel(const std::string& endpoint, const std::string& request, int timeoutSec, handover::Reply& reply) {
    if (endpoint.empty()) return Sent::Unreachable;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSec);
    const std::wstring path = pipePath(endpoint);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 20 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                           nullptr);
        // Every instance taken by another client: the panel opens the next as it takes one.
        if (pipe == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(path.c_str(), 100)))
            break;
    }
    if (pipe == INVALID_HANDLE_VALUE) return Sent::Unreachable;
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) {
        CloseHandle(pipe);
        return Sent::Unreachable;
    }
    std::string out = request;
    DWORD moved = 0;
    Sent result = Sent::Unreachable;
    if (transfer(pipe, done, true, out.data(), static_cast<DWORD>(out.size()), moved, deadline) &&
        moved == out.size()) {
        result = Sent::NoReply;
        handover::ReplyReader reader;
        char buffer[4096];
        while (transfer(pipe, done, false, buffer, sizeof buffer, moved, deadline) && moved > 0) {
            const auto state = reader.feed(buffer, moved);
            if (state == handover::ReplyReader::State::Bad) break;
            if (state == handover::ReplyReader::State::Done) {
                reply = reader.reply();
                result = Sent::Answered;
                break;
            }
        }
    }
    CloseHandle(done);
    CloseHandle(pipe);
    return result;
}

}  // namespace qv7::cli
