/*
 * Checks the trace records that TqzTrace builds and hands to a receiver, and the parser that takes
 * them apart again. A record is level, source and text, each closed by a bar. The receiver keeps
 * what it is given, so a test can compare the exact bytes and feed them back to ParseTraceRecord.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClsQzTrace.h"

namespace {

// Stands for the host's message window: keeps every record it is handed.
class TMessageWindow : public TqzTraceReceiver {
public:
    // The view is copied into a string of its own, so the record can be read after the sender's
    // buffer is gone.
    void ReceiveRecord(std::string_view record) override { records.emplace_back(record); }
    std::vector<std::string> records;
};

} // namespace

TEST(TqzTrace, RecordsReachTheReceiverAndParseBack) {
    TMessageWindow window;
    TqzTrace trace(&window);
    trace.Send(2, "src", "abc");
    trace.SendFmt(3, "Port", "%s %d", "timeout", 2000);
    ASSERT_EQ(window.records.size(), 2u);
    EXPECT_EQ(window.records[0], "2|src|abc|");
    EXPECT_EQ(window.records[1], "3|Port|timeout 2000|");

    const TqzTraceRecord record = ParseTraceRecord(window.records[1]);
    EXPECT_EQ(record.Level, 3);
    EXPECT_EQ(record.Source, "Port");
    EXPECT_EQ(record.Text, "timeout 2000");
}

TEST(TqzTrace, RecordsAreCutAt1024Bytes) {
    TMessageWindow window;
    TqzTrace trace(&window);
    const std::string text(2000, 't');
    trace.Send(4, "src", text);
    trace.SendFmt(4, "src", "%s", std::string(5000, 'u').c_str());
    ASSERT_EQ(window.records.size(), 2u);
    // A record holds 1023 characters. The prefix 4|src| takes 6 of them, which leaves 1017 for the
    // text, and the closing bar is lost.
    EXPECT_EQ(window.records[0], "4|src|" + text.substr(0, 1023 - 6));
    EXPECT_EQ(window.records[1].size(), 1023u);
    EXPECT_EQ(ParseTraceRecord(window.records[0]).Text, text.substr(0, 1017)) << "text runs to the cut";
}

TEST(TqzTrace, ParseTakesTheFirstThreeBars) {
    struct {
        const char* record;
        int level;
        const char* source;
        const char* text;
    } const cases[] = {
        {"2|src|abc|", 2, "src", "abc"},
        {"-3|a|b|c|", -3, "a", "b"}, // a bar in the text ends it
        {"x|a|b|", 0, "a", "b"},     // no number
        {"7x|a|b|", 0, "a", "b"},    // not wholly a number
        {"|a|b|", 0, "a", "b"},
        {"12", 12, "", ""},
        {"5|only source", 5, "only source", ""},
        {"", 0, "", ""},
    };
    // Missing fields come back empty and a level that is not wholly a number comes back as 0, so a
    // damaged record still yields a result.
    for (const auto& c : cases) {
        const TqzTraceRecord record = ParseTraceRecord(c.record);
        EXPECT_EQ(record.Level, c.level) << c.record;
        EXPECT_EQ(record.Source, c.source) << c.record;
        EXPECT_EQ(record.Text, c.text) << c.record;
    }
}
