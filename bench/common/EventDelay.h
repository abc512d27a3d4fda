// The main thread's event delay: how late a precise probe timer fires while the event loop runs.
#pragma once
#include <vector>

// Runs the event loop for seconds with a probe timer of periodMs; the lateness of each firing, ms.
std::vector<double> ProbeEventDelay(int seconds, int periodMs = 10);
