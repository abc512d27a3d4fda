// Fuzz target of the project file's Schedule element as the log schedule reads it: the first six
// bytes are a moment (day, hour, minute, second), the rest is the element's XML text. What is read
// must write back and read again to the same entries, and every entry's check answers a decision
// code at any moment, twice in a row.
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "../FuzzSupport.h"
#include "ClsLogSchedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    TScheduleTime now;
    now.Day = 2460000 + input.Take<uint16_t>();
    now.Weekday = input.Byte() % 7;
    now.H = input.Byte() % 24;
    now.M = input.Byte() % 60;
    now.S = input.Byte() % 60;
    const std::string_view text = input.Rest();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size()))
        return 0;
    TQVLogSchedule schedule;
    schedule.LoadFromXML(doc.first_child());

    pugi::xml_document saved;
    schedule.SaveToXML(saved.append_child("Schedule"));
    TQVLogSchedule again;
    again.LoadFromXML(saved.child("Schedule"));
    Require(again.Active() == schedule.Active(), "the active flag survives saving");
    Require(again.Entries().count == schedule.Entries().count, "every entry survives saving");
    for (int i = 0; i < schedule.Entries().count; ++i)
        Require(again.Entries()[i].SameSettings(schedule.Entries()[i]),
                "an entry reads back as it was written");

    for (TQVLogScheduleInfo& entry : schedule.Entries()) {
        for (int step = 0; step < 2; ++step) {
            const int32_t code = TQVLogSchedule::getCheck(entry, now);
            Require(code >= sdNone && code <= sdSplitStop, "a decision code");
            Require(code != sdStart || entry.Logging, "a start begins a period");
            Require(code != sdStop || !entry.Logging, "a stop ends it");
        }
    }
    return 0;
}
