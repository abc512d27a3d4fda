/*
 * Formats messages into bar-separated records for a receiver and splits such records back into
 * fields. SendFmt expands its arguments and passes the text to Send, whose record lives on the
 * stack only during the receiver's call.
 */
#include "ClsQzTrace.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace {
// The precision of %.*s is an int, so longer sizes are capped at 1024, already more than a record
// holds.
int FieldLength(std::string_view text) {
    return text.size() < TqzTrace::RecordSize ? int(text.size()) : TqzTrace::RecordSize;
}
} // namespace

void TqzTrace::Send(int level, std::string_view source, std::string_view text) {
    if (!target)
        return;
    char record[RecordSize];
    const int length = std::snprintf(record, sizeof record, "%d|%.*s|%.*s|", level, FieldLength(source),
                                     source.data(), FieldLength(text), text.data());
    if (length < 0)
        return;
    // snprintf returns the uncut length: for 1500, the 1023 characters actually stored are passed
    // on.
    target->ReceiveRecord(std::string_view(record, length < RecordSize ? length : RecordSize - 1));
}

void TqzTrace::SendFmt(int level, std::string_view source, const char* format, ...) {
    if (!target)
        return;
    char text[TextSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;
    Send(level, source, text);
}

namespace {
// The field up to the next bar; rest moves past that bar, or to the end when there is none.
std::string_view TakeField(std::string_view& rest) {
    const std::size_t bar = rest.find('|');
    const std::string_view field = rest.substr(0, bar);
    // Without the npos test, bar + 1 would wrap to 0 and the next call would read the same field
    // again.
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    return field;
}
} // namespace

TqzTraceRecord ParseTraceRecord(std::string_view record) {
    TqzTraceRecord result;
    const std::string_view level = TakeField(record);
    int value = 0;
    const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), value);
    // The number must fill the field: 12 is accepted, 12x leaves Level at 0.
    if (error == std::errc() && end == level.data() + level.size() && !level.empty())
        result.Level = value;
    result.Source = std::string(TakeField(record));
    result.Text = std::string(TakeField(record));
    return result;
}
