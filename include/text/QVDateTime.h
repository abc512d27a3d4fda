// Day-based date-time values: days since 30 December 1899, the time of day as the fraction, as the
// value records and data files store them.
#pragma once

// The current local time.
double DateTimeNow();
