/*
 * Appends each message to a file chosen by its date and keeps no file open between calls. Append
 * works out the month folder and day file, makes the folder when the month differs from the last
 * one made, and passes the finished line to WriteLine. WriteLine reports a failure through FError
 * for the caller and through errno for Append, which retries once on ENOENT. SetFolder has to come
 * first, because Append fails while the folder is empty.
 */
#include "ClsDailyMessageLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "ClsLogFolders.h"

namespace {
std::string MonthName(const QDate& date) {
    char name[16];
    // The precision pads with zeros, so March 2024 gives "202403" and names sort by date.
    std::snprintf(name, sizeof name, "%.04d%.02d", date.year(), date.month());
    return name;
}
std::string DayName(const QDate& date) {
    char name[24];
    std::snprintf(name, sizeof name, "%.04d%.02d%.02d.log", date.year(), date.month(), date.day());
    return name;
}
} // namespace

void TDailyMessageLog::SetFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    FFolder = std::move(folder);
    // Makes the next Append call MakeFolder again, even if the same folder was set.
    FMadeMonth.clear();
}

std::string TDailyMessageLog::FileOf(const QDate& date) const {
    return FFolder + MonthName(date) + "/" + DayName(date);
}

std::string TDailyMessageLog::Line(int32_t level, const std::string& timeText, const std::string& tag,
                                   const std::string& text) {
    std::string line = std::to_string(level);
    // The 5 covers three commas and the CR LF.
    line.reserve(line.size() + timeText.size() + tag.size() + text.size() + 5);
    line += ',';
    line += timeText;
    line += ',';
    line += tag;
    line += ',';
    line += text;
    line += "\r\n";
    return line;
}

bool TDailyMessageLog::Append(const QDate& date, int32_t level, const std::string& timeText,
                              const std::string& tag, const std::string& text) {
    if (FFolder.empty()) {
        FError = "no message folder";
        return false;
    }
    const std::string month = FFolder + MonthName(date);
    if (month != FMadeMonth) {
        if (!TLogFolders::MakeFolder(month)) {
            FError = "cannot create the folder " + month;
            return false;
        }
        FMadeMonth = month;
    }
    const std::string path = month + "/" + DayName(date);
    if (WriteLine(path, Line(level, timeText, tag, text)))
        return true;
    if (errno == ENOENT) { // the folder went away since it was made
        // Cleared before the retry, so that a failed retry leaves the next call to make the folder
        // again.
        FMadeMonth.clear();
        if (TLogFolders::MakeFolder(month) && WriteLine(path, Line(level, timeText, tag, text))) {
            FMadeMonth = month;
            return true;
        }
    }
    return false;
}

bool TDailyMessageLog::WriteLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        FError = path + ": " + std::strerror(errno);
        return false;
    }
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so ENOSPC stands in for it.
            const int error = n < 0 ? errno : ENOSPC;
            FError = path + ": " + std::strerror(error);
            ::close(fd);
            // close may change errno, and Append still has to test it.
            errno = error;
            return false;
        }
        // A write may take only part of the line; the loop goes on with the rest.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        FError = path + ": " + std::strerror(error);
        errno = error;
        return false;
    }
    return true;
}
