// The serving loop every simulator runs: opens its line (a TCP listener on 127.0.0.1, or one end
// of a pty pair), its control socket, prints the ready line, and then serves requests, the
// control socket and the clock until SIGTERM or SIGINT. The exit codes are those of the
// simulators' command line: 0 after a stop signal, 1 when the line or the control socket cannot
// be opened, 2 for a bad command line (the caller's).
#pragma once
#include <cstdint>
#include <string>

#include "SimService.h"

// The monotonic clock of the log, in microseconds.
int64_t SimNowUs();

int RunSimulator(const std::string& program, const TSimOptions& options, TSimModel& model,
                 TSimService& service);

// The largest step of the manual clock one "clock" command makes.
inline constexpr int64_t SimMaxClockStepMs = 3600000;
