// The daily message logs: one file a day, <message folder>/YYYYMM/YYYYMMDD.log, one line
// "level,date time,tag,text" ending in CR LF per message. Each line is one open, append and close, so
// other programs may read the file between lines.
#pragma once
#include <QDate>
#include <cstdint>
#include <string>

class TDailyMessageLog {
public:
    // folder: the message folder with a trailing '/'; empty writes nothing (and fails).
    void SetFolder(std::string folder);
    const std::string& Folder() const { return FFolder; }

    // Appends one line to the file of date. False when it could not be written; Error() says why.
    bool Append(const QDate& date, int32_t level, const std::string& timeText, const std::string& tag,
                const std::string& text);
    // The file of a date.
    std::string FileOf(const QDate& date) const;
    const std::string& Error() const { return FError; }

    // The line written for one message, with its CR LF.
    static std::string Line(int32_t level, const std::string& timeText, const std::string& tag,
                            const std::string& text);

private:
    bool WriteLine(const std::string& path, const std::string& line);

    std::string FFolder;
    std::string FMadeMonth; // the month folder made last
    std::string FError;
};
