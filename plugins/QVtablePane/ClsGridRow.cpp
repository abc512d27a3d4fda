#include "ClsGridRow.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "ClsViewRows.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"

namespace {

// The system's short date and long time, without the time zone the long time form may name.
QString DateTimeFormat() {
    const QLocale locale = QLocale::system();
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time.trimmed();
}

// The day-based value is a local wall time already: it is only formatted, so it stays clear of
// the time zone (no look-up per text, and no shift of a time in a daylight-saving gap).
QDateTime FromDayBased(double dateTime) {
    const double days = std::floor(dateTime);
    const qint64 ms = qint64(std::llround((dateTime - days) * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

} // namespace

TIOList* TLinkIOData2::IO() const {
    return Source ? Source->IO : nullptr;
}

bool TLinkIOData2::Active() const {
    const TIOList* io = IO();
    return io && ReadShared(io->Active) != 0;
}

const std::string& TLinkIOData2::TimeText() const {
    if (Time == 0) {
        timeText.clear();
    } else if (Time != timeTextOf || timeText.empty()) {
        static const QString format = DateTimeFormat();
        timeText = QLocale::system().toString(FromDayBased(Time), format).toStdString();
    }
    timeTextOf = Time;
    return timeText;
}

void TLinkIOData2::ClearSample() {
    Sampled = false;
    Time = 0;
    Value = 0;
    Text.clear();
    SampleDecimals = 0;
    Alarm = false;
    Updated = false;
}

void TLinkIOData2::ResetStatistics() {
    Minimum = TablePane::NoMinimum;
    Maximum = TablePane::NoMaximum;
    Average = 0;
    AverageStarted = false;
}
