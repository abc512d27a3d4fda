/*
 * Turns the stored date and time rule numbers into pattern strings, and copies the rule to and
 * from the Config section of an ini file.
 */
#include "ClsCSVRule.h"

#include "ClsIniFile.h"

namespace {
constexpr const char* Section = "Config";
// Indexed by time rule; UserTimeRule, 5, has no entry because its pattern is TimeUserRule.
const char* const TimePatterns[TQVCSVRule::UserTimeRule] = {"hh.nn", "hh.nn.ss", "nn.ss", "nn.ss.zzz",
                                                            "hh.nn.ss.zzz"};
} // namespace

const char* TQVCSVRule::FixedTimePattern(int rule) {
    return rule >= 0 && rule < UserTimeRule ? TimePatterns[rule] : "";
}

std::string TQVCSVRule::DatePattern() const {
    return DateRule == 1 ? DateUserRule : FixedDatePattern;
}

std::string TQVCSVRule::TimePattern() const {
    if (TimeRule == UserTimeRule)
        return TimeUserRule;
    // A number outside 0 to 5, which ReadDefault lets through, gets pattern 4: rule 7 gives
    // hh.nn.ss.zzz.
    return TimeRule >= 0 && TimeRule < UserTimeRule ? TimePatterns[TimeRule] : TimePatterns[4];
}

void TQVCSVRule::ReadDefault(const TIniFile& ini) {
    DateRule = ini.ReadInteger(Section, "DateRule", 0);
    TimeRule = ini.ReadInteger(Section, "TimeRule", 4);
    DateUserRule = ini.ReadString(Section, "DateUserRule", FixedDatePattern);
    TimeUserRule = ini.ReadString(Section, "TimeUserRule", TimePatterns[4]);
}

void TQVCSVRule::WriteDefault(TIniFile& ini) const {
    ini.WriteInteger(Section, "DateRule", DateRule);
    ini.WriteInteger(Section, "TimeRule", TimeRule);
    ini.WriteString(Section, "DateUserRule", DateUserRule);
    ini.WriteString(Section, "TimeUserRule", TimeUserRule);
}
