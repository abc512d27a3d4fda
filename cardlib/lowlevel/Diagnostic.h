// The last diagnostic of the low-level library: one text of at most 255 characters.
#pragma once
#include <string>

namespace ktr4q {

// Formats a literal format text with its arguments into the diagnostic buffer.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string LastDiagnostic();
void ClearDiagnostic();
// The system's text of an error number, for the "%s" of a status.
std::string ErrorText(int error);

} // namespace ktr4q
