// Environment variables and calendar times the way both platforms can: setenv/unsetenv and timegm are POSIX;
// Windows has _putenv_s and _mkgmtime.
#pragma once

#include <stdlib.h>

#include <ctime>
#include <string>

namespace qv7::test {

inline void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    // An empty value would remove the variable on Windows; none of the tests sets one.
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnv(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// Seconds since 1970 of a UTC calendar time (timegm).
inline std::time_t utcTime(std::tm t) {
#ifdef _WIN32
    return ::_mkgmtime(&t);
#else
    return ::timegm(&t);
#endif
}

}  // namespace qv7::test
