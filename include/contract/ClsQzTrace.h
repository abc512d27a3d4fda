// Message-log sender: one-line records "level|source|text|" to the host's message window.
#pragma once
#include <string>
#include <string_view>

// The message window's side: the host installs one receiver and hands its TqzTrace to the plug-ins.
// ReceiveRecord runs on the sender's thread and has taken the record when it returns; a receiver
// that shows records in widgets hands them to the main thread itself.
class TqzTraceReceiver {
public:
    virtual void ReceiveRecord(std::string_view record) = 0;

protected:
    ~TqzTraceReceiver() = default;
};

class TqzTrace {
public:
    static constexpr int RecordSize = 1024; // bytes of a record with its zero; longer ones are cut
    static constexpr int TextSize = 4097;   // SendFmt's text: at most 4,096 characters and the zero

    explicit TqzTrace(TqzTraceReceiver* target) : target(target) {}
    virtual ~TqzTrace() = default;

    // A null target sends nothing.
    void Send(int level, std::string_view source, std::string_view text);
    void SendFmt(int level, std::string_view source, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    TqzTraceReceiver* Target() const { return target; }

private:
    TqzTraceReceiver* target;
};

// A record as the message window reads it back.
struct TqzTraceRecord {
    int Level = 0; // 0 when the first field is no number
    std::string Source;
    std::string Text;
};

// Splits at the first three bars; a field whose bar is missing runs to the end of the record.
TqzTraceRecord ParseTraceRecord(std::string_view record);
