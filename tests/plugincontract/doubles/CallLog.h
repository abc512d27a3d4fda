// One call log per test process, shared by the test binary and the test-double plug-ins.
#pragma once
#include <string>
#include <vector>

#include "QVExport.h"

QV_EXPORT void CallLogAdd(const std::string& line);
// The lines logged since the last take, in order; the log is emptied.
QV_EXPORT std::vector<std::string> CallLogTake();
// What a double keeps for the test to read later (a record it was handed, as bytes or text);
// a later keep under the same key replaces it.
QV_EXPORT void CallLogKeep(const std::string& key, const std::string& value);
// The value kept under key, empty when none.
QV_EXPORT std::string CallLogKept(const std::string& key);
// Forgets every kept value.
QV_EXPORT void CallLogForget();
