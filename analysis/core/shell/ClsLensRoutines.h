// Small routines the analysis windows share: the recorders' time stamps (seconds since
// 2000-01-01 00:00:00) as calendar fields, and a fixed-size text field writer.
#pragma once
#include <cstdint>
#include <string_view>

namespace lens {

struct TDecodedTime {
    int32_t Year = 0;
    int32_t Month = 0; // 1-12
    int32_t Day = 0;   // 1-31
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
};

// Leap days from 1 January 2000 up to the month of the year; 0 outside 2000 to 2100.
int LeapDaysBefore(int year, int month);
// Every year divisible by 4 from 2000 to 2100 (2100 included); false outside.
bool IsLeapYear2000(int year);
// Calendar fields of seconds since 2000-01-01 00:00:00; always true. Calendar-correct from 2000 to
// the end of 2099.
bool DecodeSeconds2000(uint64_t seconds, TDecodedTime& time);
// The day-based date-time (0 ms) of a recorder time stamp, from its DecodeSeconds2000 fields.
double RecorderDateTime(uint32_t seconds);

// Writes text into a field of size bytes unless the field already holds its first size characters
// (read as a zero-terminated text within size bytes): the field is zeroed and those characters are
// copied in, without a terminator when text fills the field. False when nothing changed. Never
// writes beyond size bytes.
bool CopyTextToField(char* field, int size, std::string_view text);

} // namespace lens
