/*
 * Lays out a printed report of statistics as three bands: a title block, one detail band per row
 * and a page footer. SetReportData must come first: it turns the entries into plain texts and
 * fills the labels, so the bands later read only stored strings and the stored picture. The rows
 * travel from FRows through an adapter into the feed, which hands them out one at a time as detail
 * records. All positions are in millimetres, and the column lefts are shared by the table heading
 * and the detail rows.
 */
#include "FormReportStatistic.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

#include "ClsDataSources.h"
#include "ClsReportDesign.h"
#include "ClsStatistic.h"
#include "QVNumCast.h"

namespace lens {

namespace {

// Column lefts of Tag, Min, Max, P-P and Average in millimetres.
constexpr double Columns[5] = {2, 76, 104, 132, 160};

QString ReportFileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The value counts days from 1899-12-30, with the time of day as the fraction: 2.25 gives
// 1900-01-01 06:00:00. Rounding to whole milliseconds keeps a value a hair under a full second
// from showing the second before. A value that does not fit the integer gives an empty text.
QString DayTimeText(double value) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    const std::optional<qint64> ms = RoundTo<qint64>(value * 86400000.0);
    return ms ? base.addMSecs(*ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(); // no time
}

// A template because both recorder list types offer the same Path and Header members. Interval and
// description are emptied first, so a missing or short header leaves them blank while the file
// name still shows.
template <typename TList>
void RecorderTexts(const TList& n, QString& file, QString& interval, QString& description) {
    file = ReportFileName(n.Path);
    interval.clear();
    description.clear();
    if (!n.Header || n.Header->size() < size_t(lrd::LogIntervalOffset + 2))
        return;
    const uint8_t* h = n.Header->data();
    // Two bytes, low byte first: 0x2C then 0x01 is 0x012C, shown as "300 sec".
    interval = QString::number(unsigned(h[lrd::LogIntervalOffset] | h[lrd::LogIntervalOffset + 1] << 8)) +
               QStringLiteral(" sec");
    // The text ends at the first zero byte, or at the limit when there is none, so it needs no
    // terminator and the scan never leaves the header.
    const size_t limit = std::min<size_t>(lrd::ModelTextBytes, n.Header->size());
    size_t end = 0;
    while (end < limit && h[end])
        ++end;
    description = QString::fromLocal8Bit(reinterpret_cast<const char*>(h), qsizetype(end));
}

} // namespace

bool TfrmReportStatistic::TRowFeed::Next(TDetailRecord& record) {
    // Running out of rows also rewinds the position, so the next pass starts again at the first
    // row.
    if (!FRows || FPos.Row >= FRows->Count()) {
        FPos = {};
        return false;
    }
    record.Texts = FRows->Fields(FPos.Row++);
    return true;
}

TfrmReportStatistic::TfrmReportStatistic(QObject* owner) : TBandReport(owner) {
    setObjectName(QStringLiteral("frmReportStatistic"));
    SetMargins(10, 10, 10, 10);
}

TfrmReportStatistic::~TfrmReportStatistic() = default;

// Returns five texts for each entry, run or not, so that each one stays under its column heading.
QStringList TfrmReportStatistic::RowTexts(const TDAQData_Info& e) {
    QStringList texts{QString::fromStdString(StatisticTitle(e))};
    for (int column = 1; column <= 4; ++column)
        texts << (e.CalcValid ? QString::fromStdString(StatisticCell(e, column)) : QString());
    return texts;
}

// Rows, picture and print time are renewed on every call. The labels change only when there is a
// first entry; otherwise they keep what they held. Null entries are skipped as rows, but a null
// first entry also ends the call before the labels.
void TfrmReportStatistic::SetReportData(const std::vector<TDAQData_Info*>* entries, const QString& reportNo,
                                        const QString& comment, const QString& reportTitle,
                                        const QString& gridTitle, const QPicture* picture) {
    FRows.clear();
    FPicture = QPicture();
    qrDateTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (entries)
        for (const TDAQData_Info* e : *entries)
            if (e)
                FRows.push_back(RowTexts(*e));
    // The new adapter replaces the one the feed still points at, so the feed must be given the new
    // pointer before anything reads from it.
    FAdapter = std::make_unique<TFieldRows>(&FRows);
    FFeed.SetRows(FAdapter.get());
    Invalidate();
    if (!entries || entries->empty() || !entries->front())
        return;
    const TDAQData_Info& e = *entries->front();
    qrDataType = reportNo;
    arComment = comment;
    qrTitle1 = reportTitle;
    qrTitle2 = gridTitle;
    // Without a computed range the source labels are blanked and the picture is not taken, while
    // the titles, number and comment set above stay.
    if (!e.CalcValid) {
        qrRangeDate.clear();
        qrFileName.clear();
        qrLogInterval.clear();
        qrDescription.clear();
        return;
    }
    // The stored record positions count from 0 and are printed from 1: 0 and 99 appear as "1 ~ 100
    // / ", followed by the start and end times.
    qrRangeDate = QStringLiteral("%1 ~ %2 / ")
                      .arg(int64_t(std::trunc(e.CalcStart)) + 1)
                      .arg(int64_t(std::trunc(e.CalcEnd)) + 1) +
                  DayTimeText(e.CalcStartTime) + QStringLiteral(" ~ ") + DayTimeText(e.CalcEndTime);
    if (const TChData_Info* host = e.HostChannel()) {
        qrFileName = ReportFileName(host->Path);
        qrLogInterval.clear();
        qrDescription.clear();
    } else if (const TLPX160DataList* lpx = e.LPX160()) {
        RecorderTexts(*lpx, qrFileName, qrLogInterval, qrDescription);
    } else if (const TLPX1600DataList* lpx = e.LPX1600()) {
        RecorderTexts(*lpx, qrFileName, qrLogInterval, qrDescription);
    }
    if (picture && !picture->isNull()) {
        FPicture = *picture;
        // Detaching gives the report picture data of its own, no longer shared with the caller's
        // object.
        FPicture.detach();
    }
}

// Works downwards from y, so an added label row moves everything below it. Five rows of 6 mm from
// 19 end at 49; the picture frame then spans 58 to 138.2, the table heading starts at 141.2 and
// the band is 153.2 mm high.
TReportBand TfrmReportStatistic::TitleBand() const {
    TReportBand band;
    band.Height = 149;
    const double width = PrintableMm().width();
    const QFont heading = FontOf("Arial", 18, true);
    const QFont caption = FontOf("Tahoma", 9);
    const QFont captionBold = FontOf("Tahoma", 9, true);
    const QFont normal = FontOf("Arial", 10);
    const QFont bold = FontOf("Arial", 10, true);
    band.Items.push_back(ReportLabel(1, 1, 120, QStringLiteral("Data Analysis Report"), heading,
                                     Qt::AlignLeft, QColor(128, 0, 0)));
    band.Items.push_back(ReportRule(1, 10, width / 2, 2));
    band.Items.push_back(ReportLabel(100, 11, width - 100, QStringLiteral("Log File : ") + qrFileName, normal,
                                     Qt::AlignRight | Qt::AlignTop));
    band.Items.push_back(ReportRule(0, 17, width));
    const struct {
        const char* Caption;
        const QString* Value;
        bool Bold;
    } rows[] = {{"Test Report Sheet No ", &qrDataType, false},
                {"Description", &qrDescription, false},
                {"Log Interval", &qrLogInterval, false},
                {"Comment", &arComment, false},
                {"Data Range/Time ", &qrRangeDate, true}};
    double y = 19;
    for (const auto& row : rows) {
        band.Items.push_back(
            ReportLabel(2, y, 44, QString::fromLatin1(row.Caption), row.Bold ? captionBold : caption));
        band.Items.push_back(ReportLabel(50, y, width - 52, *row.Value, normal));
        y += 6;
    }
    // The vertical line between captions and values starts at 18 and ends at the final y, so it is
    // added only after the rows are placed.
    TReportItem divider;
    divider.Kind = TReportItem::Line;
    divider.Rect = QRectF(48, 18, 0, y - 18);
    band.Items.push_back(divider);
    band.Items.push_back(ReportRule(0, y + 1, width));
    band.Items.push_back(ReportLabel(2, y + 3, 120, qrTitle1, bold));
    const QRectF frame(2, y + 9, 180.7, 80.2); // 683 x 303 at 96 per inch
    if (!FPicture.isNull()) {
        TReportItem picture;
        picture.Kind = TReportItem::Picture;
        picture.Rect = frame;
        picture.Image = FPicture;
        band.Items.push_back(picture);
    }
    // The grey frame is drawn with or without a picture, so the layout below it does not shift.
    for (const QLineF& edge :
         {QLineF(frame.topLeft(), frame.topRight()), QLineF(frame.bottomLeft(), frame.bottomRight())}) {
        TReportItem rule = ReportRule(edge.x1(), edge.y1(), frame.width());
        rule.Color = QColor(192, 192, 192);
        band.Items.push_back(rule);
    }
    for (double x : {frame.left(), frame.right()}) {
        TReportItem side;
        side.Kind = TReportItem::Line;
        side.Rect = QRectF(x, frame.top(), 0, frame.height());
        side.Color = QColor(192, 192, 192);
        band.Items.push_back(side);
    }
    const double table = frame.bottom() + 3;
    band.Items.push_back(ReportLabel(2, table, 120, qrTitle2, bold));
    const char* titles[5] = {"Tag", "Min", "Max", "P-P", "Average"};
    // Each heading ends 1 mm before the next column: Tag gets 76 - 2 - 1 = 73 mm. The last one
    // runs to 1 mm before the printable edge.
    for (int i = 0; i < 5; ++i)
        band.Items.push_back(ReportLabel(Columns[i], table + 6,
                                         (i < 4 ? Columns[i + 1] : width) - Columns[i] - 1,
                                         QString::fromLatin1(titles[i]), captionBold));
    band.Height = table + 12;
    // The label rows have a fixed pitch, so a long comment or file name must stay on one line
    // instead of running into the row below.
    for (TReportItem& item : band.Items)
        item.Wrap = false;
    return band;
}

TReportBand TfrmReportStatistic::DetailBand(const TDetailRecord& record) const {
    TReportBand band;
    band.Height = 7.1;
    band.LineTop = true;
    band.LineBottom = true;
    band.LineStyle = Qt::DotLine;
    const double width = PrintableMm().width();
    const QFont font = FontOf("Arial", 10);
    for (int i = 0; i < 5; ++i) {
        const double right = i < 4 ? Columns[i + 1] - 1 : width;
        // value(i) gives an empty text when the record holds fewer than five, so a short record
        // prints blank cells.
        band.Items.push_back(ReportLabel(Columns[i], 1.3, right - Columns[i], record.Texts.value(i), font));
    }
    return band;
}

TReportBand TfrmReportStatistic::FooterBand(int page) const {
    TReportBand band;
    band.Height = 8.5;
    band.LineTop = true;
    band.LinePen = 2;
    const double width = PrintableMm().width();
    const QFont font = FontOf("Tahoma", 10, true);
    band.Items.push_back(ReportLabel(1.3, 2.0, 60, QStringLiteral("Data Analysis"), font));
    band.Items.push_back(
        ReportLabel(70, 2.0, 60, qrDateTime, FontOf("Tahoma", 10), Qt::AlignHCenter | Qt::AlignTop));
    // Pages are counted from 0 and printed from 1. The box ends 2 mm before the right printable
    // edge.
    band.Items.push_back(
        ReportLabel(width - 30, 2.0, 28, QString::number(page + 1), font, Qt::AlignRight | Qt::AlignTop));
    for (TReportItem& item : band.Items)
        item.Wrap = false;
    return band;
}

} // namespace lens
