// The date and time patterns of CSV data files: one shared record that the tag list holds, the
// project window fills and the CSV writers read. The default rule, which projects without a rule of
// their own follow, is kept in config.ini (section Config).
#pragma once
#include <cstdint>
#include <string>

class TIniFile;

struct TQVCSVRule {
    static constexpr int DateRuleCount = 2; // 0 the fixed pattern, 1 the user's
    static constexpr int TimeRuleCount = 6; // 0 to 4 fixed patterns, 5 the user's
    static constexpr int UserTimeRule = 5;
    static constexpr const char* FixedDatePattern = "yyyy/mm/dd";
    // The fixed time patterns, by rule.
    static const char* FixedTimePattern(int rule);

    int32_t DateRule = 0;
    int32_t TimeRule = 4;
    std::string DateUserRule = FixedDatePattern;
    std::string TimeUserRule = "hh.nn.ss.zzz";

    // The patterns the files are written with (letters y m d h n s z).
    std::string DatePattern() const;
    std::string TimePattern() const;

    // The default rule of config.ini: keys DateRule, TimeRule, DateUserRule, TimeUserRule.
    void ReadDefault(const TIniFile& ini);
    void WriteDefault(TIniFile& ini) const;
    bool operator==(const TQVCSVRule&) const = default;
};
