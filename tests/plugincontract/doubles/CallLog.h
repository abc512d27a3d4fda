// One call log per test process, shared by the test binary and the test-double plug-ins.
#pragma once
#include <string>
#include <vector>

#include "QVExport.h"

QV_EXPORT void CallLogAdd(const std::string& line);
// The lines logged since the last take, in order; the log is emptied.
QV_EXPORT std::vector<std::string> CallLogTake();
