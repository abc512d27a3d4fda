// Placeholder trace client: drops every line until the datagram sender is in place.
#include "ClsTrace.h"

const char* const TraceLevelNames[6] = {"All", "debug", "info", "warn", "error", "alarm"};

void TraceSetPlace(int, const char*, const char*) {}
void TraceWrite(int, const char*, ...) {}
void TraceWriteCat(int, int, const char*, ...) {}
