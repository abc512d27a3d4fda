/*
 * Keeps one process-wide text behind a mutex; each new diagnostic replaces the one before, and
 * readers receive their own copy.
 */
#include "Diagnostic.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ktr4qcard_lib.h"

namespace ktr4q {

namespace {
std::mutex lock;
char buffer[KTR4Q_DIAGNOSTIC_LENGTH + 1];
} // namespace

void Diagnose(const char* format, ...) {
    std::lock_guard<std::mutex> guard(lock);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
}

std::string LastDiagnostic() {
    std::lock_guard<std::mutex> guard(lock);
    return buffer;
}

void ClearDiagnostic() {
    std::lock_guard<std::mutex> guard(lock);
    buffer[0] = 0;
}

std::string ErrorText(int error) {
    char text[128];
    // The GNU strerror_r returns the text's address, which may lie outside the local array.
    return strerror_r(error, text, sizeof text);
}

} // namespace ktr4q
