// The analysis program's reports: the two table reports and the picture page on the band layer
// (their pages and labels as the feeds fill them), PDFs rendered back with pdftoppm and compared
// with the preview's own pages, HTML read back with Python, and the preview window offscreen
// (page indicator, wheel, Ctrl, double click, Esc, printer choice, printing to a PDF target).
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <map>

#include "ClsGridFeed.h"
#include "ClsPictureFit.h"
#include "ClsReportRows.h"
#include "FormLensPrevReport.h"
#include "FormPreviewFR.h"
#include "FormReportGrid.h"
#include "FormReportGrid2.h"
#include "LanguageWalk.h"
#include "LensFixture.h"
#include "LensReports.h"
#include "common/TempFolder.h"

namespace lens {
namespace fs = std::filesystem;

namespace {

// The labels of a page by their top (0.1 mm), each line ordered by its left edge (millimetres from
// the printable left edge).
struct TLabel {
    double Left = 0;
    QString Text;
    bool Bold = false;
    // Compared with the pixelSize() of fonts built by FontOf, so a test can tell a title, a
    // heading and a plain row apart by size even where their texts agree.
    int PixelSize = 0;
};
using TLines = std::map<int, std::vector<TLabel>>;

// Labels less than 1 mm below the first of a line belong to it (a band places some a little lower).
TLines PageLines(const TBandReport& report, int page) {
    // The labels are first put in order of their tops, then cut into lines, then each line is
    // ordered from left to right. A report may list its labels in another order, so nothing below
    // relies on that order.
    TLines lines;
    const double left = report.PrintableMm().left();
    std::vector<TReportItem> labels;
    for (const TReportItem& item : report.PageItems(page))
        if (item.Kind == TReportItem::Label)
            labels.push_back(item);
    // The grouping below looks only downwards from the current line's top, so it needs the tops in
    // ascending order.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const TReportItem& a, const TReportItem& b) { return a.Rect.top() < b.Rect.top(); });
    // A start value far above the paper makes the first label open a line of its own, even one at
    // the very top of the page.
    double lineTop = -100;
    for (const TReportItem& item : labels) {
        // The distance counts from the first label of the line, not from the label before. With
        // tops at 10.0, 10.6 and 11.1 mm the first two share a line and the third opens a new one,
        // although it is only 0.5 mm below its neighbour.
        if (item.Rect.top() - lineTop >= 1.0)
            lineTop = item.Rect.top();
        // The key is the line's top rounded to tenths of a millimetre: 23.04 mm gives 230.9, cut
        // to 230. Every label of the line uses the first one's top, so they all land under one
        // key.
        lines[int(lineTop * 10 + 0.5)].push_back(
            {item.Rect.left() - left, item.Text, item.Font.bold(), item.Font.pixelSize()});
    }
    for (auto& [top, labels] : lines)
        std::sort(labels.begin(), labels.end(),
                  [](const TLabel& a, const TLabel& b) { return a.Left < b.Left; });
    return lines;
}

// The detail rows of a page: the lines of exactly n labels whose first stands at firstLeft.
std::vector<std::vector<TLabel>> DetailRows(const TBandReport& report, int page, size_t n, double firstLeft) {
    // Labels without text count as well, so a row with only two fields still has its full n
    // labels. Headers, titles and footers drop out through their count or their left edge, and the
    // map's order returns the rows from top to bottom.
    std::vector<std::vector<TLabel>> rows;
    for (const auto& [top, labels] : PageLines(report, page))
        if (labels.size() == n && std::abs(labels.front().Left - firstLeft) < 0.01)
            rows.push_back(labels);
    return rows;
}

QStringList Texts(const std::vector<TLabel>& labels) {
    QStringList texts;
    for (const TLabel& l : labels)
        texts.append(l.Text);
    return texts;
}

int CountItems(const TBandReport& report, int page, TReportItem::TKind kind) {
    int n = 0;
    // The comparison adds 1 for an item of the wanted kind and 0 for another.
    for (const TReportItem& item : report.PageItems(page))
        n += item.Kind == kind;
    return n;
}

// The whole text of one label must match, including case and blanks; a label that merely contains
// the text does not count.
bool PageHasText(const TBandReport& report, int page, const QString& text) {
    for (const TReportItem& item : report.PageItems(page))
        if (item.Kind == TReportItem::Label && item.Text == text)
            return true;
    return false;
}

QString KeptReport(const QString& name) {
    // QV_KEPT_DIR has to be a string literal, since it is joined to the folder name at compile
    // time. mkpath creates missing parent folders and is content when the folder already exists.
    const QString folder = QStringLiteral(QV_KEPT_DIR "/lens-report");
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

// The preview's pages as it shows them: each page item of its scene rendered without its shadow
// border into a picture of the given size.
std::vector<QImage> PreviewPages(QPrintPreviewWidget* preview, QSize size) {
    std::vector<QImage> pages;
    // The print preview widget draws its pages in a graphics view of its own, reached here as a
    // child. Without a view or scene the list stays empty, so the caller's check of the page count
    // fails instead of a null pointer being used.
    auto* view = preview->findChild<QGraphicsView*>();
    if (!view || !view->scene())
        return pages;
    QList<QGraphicsItem*> items = view->scene()->items();
    // A scene returns its items in stacking order, which says nothing about page numbers. Sorting
    // by the top edge gives page order as long as the pages stand one below another.
    std::sort(items.begin(), items.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
    });
    for (QGraphicsItem* item : items) {
        // The bounds are the paper plus its border on both sides. With the longer side L and a
        // border of L/25, the longer bound is 27/25 of L, so the border is that bound divided by
        // 27. For L = 297 the bound is 320.76 and the border 11.88.
        const QRectF bounds = item->sceneBoundingRect();
        // The paper with a border of 1/25 of its longer side on every side.
        const double border = std::max(bounds.width(), bounds.height()) / 27.0;
        QImage image(size, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it is filled before anything is drawn over it.
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The paper alone is stretched over the whole picture. Callers pass the size of a page
        // rendered from the PDF, so the same pixel then means the same place on both pages.
        view->scene()->render(&p, QRectF(QPointF(0, 0), QSizeF(size)),
                              bounds.adjusted(border, border, -border, -border), Qt::IgnoreAspectRatio);
        p.end();
        pages.push_back(image);
    }
    return pages;
}

// Share of the pixels that differ clearly between two pages, both smoothed to a third of their
// size: two renderers draw anti-aliased text and dotted rules a little differently, but a missing or
// moved label or rule still shows.
double PageDifference(const QImage& a, const QImage& b) {
    // Both pages are scaled to a third of the first one's size, so a second page of a slightly
    // different size can still be compared. A page of 794 x 1123 becomes 265 x 374.
    const QSize small = a.size() / 3;
    auto smooth = [&](const QImage& image) {
        // Going through gray drops pure colour differences; only a difference in brightness
        // counts.
        return image.convertToFormat(QImage::Format_Grayscale8)
            .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    };
    return DifferentShare(smooth(a), smooth(b), 64);
}

void Wheel(QWidget* viewport, bool down, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // An angle of 120 is one notch of a usual wheel, in eighths of a degree, and a negative value
    // scrolls down. The modifiers travel in the event itself and say nothing about keys pressed
    // before.
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), {}, {0, down ? -120 : 120},
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // sendEvent returns after the event has been handled, so a test can read the page indicator or
    // the scroll bar on the next line.
    QCoreApplication::sendEvent(viewport, &wheel);
}

// A preview shown (not modally) with its report run, past its start timer.
struct TShownPreview {
    // The report is handed over by address and used again when saving or printing, so it must
    // outlive this object. The tests declare the report first, which makes it the last to be
    // destroyed.
    explicit TShownPreview(TBandReport& report, int type = 0) : Window(&report) {
        // The type is set before the window is shown, so that it is in place when the start timer
        // fires.
        Window.SetReportType(type);
        Window.resize(1000, 760);
        Window.show();
        // A stopped timer alone does not tell that the report has run, so the indicator must also
        // have left its starting text "Page : 0/0". If the wait runs out, Ready stays false, and
        // tests check it before they go on.
        Ready = WaitUntil(
            [&] { return !Window.TimerPrev->isActive() && Window.actPage->text() != "Page : 0/0"; });
        View = Window.QRPreview1->findChild<QGraphicsView*>();
    }
    // Null when no graphics view was found; a test that sends wheel events has to check it first.
    QWidget* Viewport() const { return View ? View->viewport() : nullptr; }
    QString Indicator() const { return Window.actPage->text(); }
    TfrmPrevReport Window;
    QGraphicsView* View = nullptr;
    bool Ready = false;
};

} // namespace

// ---- fields and feeds

TEST(LensReportRows, CommasAlwaysSplitEmptyFieldsCountAndAClosingCommaAddsNone) {
    // A comma ends a field and opens none by itself, so "," is one empty field and "a,b," is two.
    // Quotes do not protect a comma, blanks stay in the field, and a CR LF pair separates once,
    // without an empty field in between.
    const struct {
        QString Row;
        QStringList Fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,c", {"a", "", "c"}},
        {"a,b,", {"a", "b"}},
        {"one", {"one"}},
        {"", {}},
        {",", {""}},
        {"\"x,y\",z", {"\"x", "y\"", "z"}},
        {" a , b ", {" a ", " b "}},
        {"a\r\nb", {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitReportFields(c.Row), c.Fields) << c.Row.toStdString();
    // Trimming is a step of its own: the splitter above keeps the blanks, and a report that wants
    // them gone has to call this as well. Tabs and carriage returns are taken off too.
    EXPECT_EQ(TrimReportField(QStringLiteral(" \t 3.5\r ")), "3.5");
    // Lists of fields keep a comma inside its cell.
    const std::vector<QStringList> cells{{"a, \"b\"", "c"}};
    TFieldRows rows(&cells);
    EXPECT_EQ(rows.Fields(0), (QStringList{"a, \"b\"", "c"}));
    // A row number past the end gives an empty list and not an error.
    EXPECT_EQ(rows.Fields(1), QStringList());
}

// ---- the time-value table

TEST(LensReportGrid, RowsOfFourAndTwoFieldsFillTheirLabelsOnOnePageBothBold) {
    const QStringList rows{"t0,v0,t1,v1", "t2,v2"};
    TfrmReportGrid report;
    report.SetData(&rows);
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 1);
    const auto detail = DetailRows(report, 0, 6, TfrmReportGrid::LabelLeft[0]);
    // The check ends the test here if a row is missing, because the lines below index both rows.
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(Texts(detail[0]), (QStringList{"t0", "v0", "t1", "v1", "", ""}));
    EXPECT_EQ(Texts(detail[1]), (QStringList{"t2", "v2", "", "", "", ""}));
    // Both rows are rows 0 and 1 of their group, which print as headings in bold size 10. The next
    // test shows that rows from 2 on use size 9.
    const int bold10 = TBandReport::FontOf("Tahoma", 10, true).pixelSize();
    for (const auto& row : detail)
        for (const TLabel& label : row) {
            EXPECT_TRUE(label.Bold);
            EXPECT_EQ(label.PixelSize, bold10);
        }
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(detail[0][size_t(i)].Left, TfrmReportGrid::LabelLeft[i], 1e-9);
    EXPECT_TRUE(PageHasText(report, 0, "Data Analysis"));
    EXPECT_TRUE(PageHasText(report, 0, "1")) << "the page number in the footer";
}

TEST(LensReportGrid, EightFieldsOfFiveRowsPrintFieldsSixAndSevenOnASecondPage) {
    QStringList rows;
    for (int r = 0; r < 5; ++r) {
        QStringList fields;
        // Each text names its own row and field, such as r3f7, so a cell printed in the wrong
        // place shows up by its text.
        for (int f = 0; f < 8; ++f)
            fields.append(QStringLiteral("r%1f%2").arg(r).arg(f));
        rows.append(fields.join(u','));
    }
    TfrmReportGrid report;
    report.SetData(&rows);
    report.Prepare();
    // Eight fields at six labels a row make two groups, fields 0 to 5 and fields 6 and 7. Five
    // rows fit on one page, so each group takes exactly one.
    ASSERT_EQ(report.PageCount(), 2);
    const auto first = DetailRows(report, 0, 6, TfrmReportGrid::LabelLeft[0]);
    const auto second = DetailRows(report, 1, 6, TfrmReportGrid::LabelLeft[0]);
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    const QFont regular = TBandReport::FontOf("Tahoma", 9);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(Texts(first[size_t(r)]),
                  (QStringList{QStringLiteral("r%1f0").arg(r), QStringLiteral("r%1f1").arg(r),
                               QStringLiteral("r%1f2").arg(r), QStringLiteral("r%1f3").arg(r),
                               QStringLiteral("r%1f4").arg(r), QStringLiteral("r%1f5").arg(r)}));
        EXPECT_EQ(Texts(second[size_t(r)]), (QStringList{QStringLiteral("r%1f6").arg(r),
                                                         QStringLiteral("r%1f7").arg(r), "", "", "", ""}));
        // rows 0 and 1 of every group are the headings
        EXPECT_EQ(second[size_t(r)][0].Bold, r < 2) << r;
        // Only the rows after the two headings use the regular size 9 font.
        if (r >= 2) {
            EXPECT_EQ(first[size_t(r)][0].PixelSize, regular.pixelSize());
        }
    }
    // The footer also prints "Data Analysis", so the text alone would find it on every page. The
    // size of the title font tells the title band from the footer.
    const int titleSize = TBandReport::FontOf("Arial", 18, true).pixelSize();
    auto titles = [&](int page) {
        int n = 0;
        for (const auto& [top, labels] : PageLines(report, page))
            for (const TLabel& label : labels)
                n += label.PixelSize == titleSize && label.Text == "Data Analysis";
        return n;
    };
    EXPECT_EQ(titles(0), 1);
    EXPECT_EQ(titles(1), 0) << "the title band only on the first page";
    EXPECT_TRUE(PageHasText(report, 1, "2"));
}

TEST(LensReportGrid, WithoutRowsOnlyTheTitleAndTheFooterPrint) {
    // The first round never calls SetData and the second passes an empty list; both must give the
    // same single page.
    for (const bool list : {false, true}) {
        const QStringList empty;
        TfrmReportGrid report;
        if (list)
            report.SetData(&empty);
        report.Prepare();
        ASSERT_EQ(report.PageCount(), 1);
        EXPECT_TRUE(DetailRows(report, 0, 6, TfrmReportGrid::LabelLeft[0]).empty());
        QStringList texts;
        for (const auto& [top, labels] : PageLines(report, 0))
            texts += Texts(labels);
        // The texts are joined line by line from the top and from left to right, so the comparison
        // also fixes the order and shows that nothing else is printed.
        EXPECT_EQ(texts, (QStringList{"Data Analysis", "Data Analysis", "1"})) << "title, footer title, page";
    }
    TfrmReportGrid2 table;
    const QStringList empty;
    table.SetData(&empty);
    table.Prepare();
    EXPECT_EQ(table.PageCount(), 1);
    EXPECT_EQ(table.PeriodText(), "");
    // The names come as sixteen empty texts and not as an empty list, one for each value column.
    EXPECT_EQ(table.NameLabels(), QStringList(16, QString()));
    // A data row of this table has 17 labels: the time and 16 values.
    EXPECT_TRUE(DetailRows(table, 0, 17, TfrmReportGrid2::TimeLeft).empty());
}

TEST(LensReportGrid, ARunStartsOverSoPreviewPrintAndExportEachGetTheWholeTable) {
    QStringList rows;
    // The first field is the row number, so the text of a printed row tells which row it is.
    for (int r = 0; r < 200; ++r)
        rows.append(QStringLiteral("%1,%2").arg(r).arg(r * 2));
    TfrmReportGrid report;
    report.SetData(&rows);
    report.Prepare();
    const int pages = report.PageCount();
    // Three pages or more are needed for the last page to be far from the first when they are
    // fetched out of order below.
    ASSERT_GE(pages, 3);
    int printed = 0;
    for (int page = 0; page < pages; ++page)
        printed += int(DetailRows(report, page, 6, TfrmReportGrid::LabelLeft[0]).size());
    // Adding up the rows of every page shows whether the page breaks lose or repeat some.
    EXPECT_EQ(printed, 200);
    // The last page again, then the first: each page is built from where its rows begin.
    const auto last = DetailRows(report, pages - 1, 6, TfrmReportGrid::LabelLeft[0]);
    EXPECT_EQ(last.back()[0].Text, "199");
    EXPECT_EQ(DetailRows(report, 0, 6, TfrmReportGrid::LabelLeft[0]).front()[0].Text, "0");
    // A second run must begin at row 0 again; if it went on from the end of the first, the page
    // count would change.
    report.Prepare();
    EXPECT_EQ(report.PageCount(), pages);
}

// ---- the 16-column table

TEST(LensReportGrid2, TheTitleRowNamesTheColumnsFieldsAreTrimmedAndFieldZeroNeverPrints) {
    // In the title row field 1 is the period and the names start at field 2. In a data row field 1
    // is the time and the values start at field 2. The last two rows are short on purpose: one
    // ends with a comma, the other has no value at all.
    const QStringList rows{",Period : 2016.07.10 ~ 2016.07.11, Level ,Flow", "hidden0,08:00:00,  3.5  ,\t7 ",
                           "hidden1, 08:01:00,4.5,", "hidden2,08:02:00"};
    TfrmReportGrid2 report;
    report.SetData(&rows);
    report.Prepare();
    EXPECT_EQ(report.PeriodText(), "Period : 2016.07.10 ~ 2016.07.11");
    const QStringList names = report.NameLabels();
    EXPECT_EQ(names.mid(0, 3), (QStringList{"Level", "Flow", ""}));
    ASSERT_EQ(report.PageCount(), 1);
    const auto detail = DetailRows(report, 0, 17, TfrmReportGrid2::TimeLeft);
    ASSERT_EQ(detail.size(), 3u) << "the title row prints no data row";
    // The blanks around 3.5 and the tab before 7 are gone, and a value column without a field gets
    // an empty text.
    EXPECT_EQ(Texts(detail[0]).mid(0, 4), (QStringList{"08:00:00", "3.5", "7", ""}));
    EXPECT_EQ(Texts(detail[1]).mid(0, 3), (QStringList{" 08:01:00", "4.5", ""})) << "the time untrimmed";
    EXPECT_EQ(Texts(detail[2]).mid(0, 2), (QStringList{"08:02:00", ""}));
    for (int page = 0; page < report.PageCount(); ++page)
        for (const auto& [top, labels] : PageLines(report, page))
            for (const TLabel& label : labels)
                EXPECT_FALSE(label.Text.startsWith("hidden")) << "field 0 is never printed";
    // The column header: the titles at the value columns' left edges.
    bool header = false;
    // The header is recognised by its 16 labels, since a data row has the time as a 17th. Its
    // first label stands at the first value column and not at the time.
    for (const auto& [top, labels] : PageLines(report, 0))
        if (labels.size() == 16 && labels[0].Text == "Level") {
            header = true;
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(labels[size_t(i)].Left, TfrmReportGrid2::ValueLeft[i], 1e-9);
        }
    EXPECT_TRUE(header);
    EXPECT_TRUE(PageHasText(report, 0, "Period : 2016.07.10 ~ 2016.07.11"));
}

TEST(LensReportGrid2, MoreThanEighteenFieldsRepeatTheTimeAndShowTheNextSixteenUnderTheirTitles) {
    // 2 + 20 values: the second group holds values 17 to 20 under titles 17 to 20.
    QStringList title{"", "period"}, row{"x", "10:00"};
    for (int v = 1; v <= 20; ++v) {
        title.append(QStringLiteral("c%1").arg(v));
        row.append(QStringLiteral("v%1").arg(v));
    }
    // Two equal data rows let the test see that each group prints all the rows before the next
    // group begins.
    const QStringList rows{title.join(u','), row.join(u','), row.join(u',')};
    TfrmReportGrid2 report;
    report.SetData(&rows);
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 2);
    EXPECT_EQ(report.NameLabels(0).last(), "c16");
    EXPECT_EQ(report.NameLabels(1).mid(0, 5), (QStringList{"c17", "c18", "c19", "c20", ""}));
    const auto first = DetailRows(report, 0, 17, TfrmReportGrid2::TimeLeft);
    const auto second = DetailRows(report, 1, 17, TfrmReportGrid2::TimeLeft);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(Texts(first[0]).last(), "v16");
    // The time is printed again at the left of the second group, so its rows can be read without
    // the first page.
    EXPECT_EQ(Texts(second[0]).mid(0, 6), (QStringList{"10:00", "v17", "v18", "v19", "v20", ""}));
    for (int page = 0; page < 2; ++page)
        for (const auto& [top, labels] : PageLines(report, page))
            EXPECT_LE(labels.size(), 17u) << "never past the 16 labels and the time";
    bool titled = false;
    for (const auto& [top, labels] : PageLines(report, 1))
        titled = titled || (labels.size() == 16 && labels[0].Text == "c17");
    EXPECT_TRUE(titled) << "the second group's pages carry its own titles";
}

// ---- the picture page

TEST(LensReportPicture, ThePictureFitsItsBoxWithItsAspectRatioInSinglePrecision) {
    // The scale is the smaller of 1000 / width and 500 / height. For 2000 x 500 these are 0.5 and
    // 1, which gives 1000 x 250; for 100 x 1000 they are 10 and 0.5, which gives 50 x 500.
    const struct {
        int Width, Height;
        float Scale;
        int FitWidth, FitHeight;
    } cases[] = {
        {2000, 500, 0.5f, 1000, 250},
        {600, 600, 500.0f / 600.0f, 499, 499},
        {1000, 500, 1.0f, 1000, 500},
        {100, 1000, 0.5f, 50, 500},
    };
    for (const auto& c : cases) {
        const TPictureFit fit = FitPicture(1000, 500, c.Width, c.Height);
        // The comparison is exact, so the scale has to come from the same single precision
        // division as the expected value.
        EXPECT_EQ(fit.Scale, c.Scale) << c.Width << "x" << c.Height;
        EXPECT_EQ(fit.Width, c.FitWidth) << c.Width << "x" << c.Height;
        EXPECT_EQ(fit.Height, c.FitHeight) << c.Width << "x" << c.Height;
    }
    // This is why 600 x 600 fits as 499 and not 500. The float nearest to 5/6 lies just below it,
    // so 600 times it is about 499.99999, and dropping the fraction leaves 499. Rounding, or a
    // product kept in single precision, would give 500.
    EXPECT_EQ(500.0f / 600.0f, 0.83333331f);
    EXPECT_EQ(FitPicture(1000, 500, 0, 10).Width, 0) << "a picture without area gets none";
    EXPECT_EQ(ReportDateLine(QDateTime(QDate(2016, 7, 10), QTime(8, 0, 0))), "Date : 2016.07.10 08:00:00");
}

TEST(LensReportPicture, ALandscapePageWithTitleDateLineFittedPictureAndFooter) {
    // A square picture of 600 takes the case whose fitted size is 499 on both sides.
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x60, 0xC0));
    for (const bool date : {true, false}) {
        TfrmPreviewFR report;
        QPicture drawn;
        {
            // The painter lives in a block of its own because a QPicture is complete only when its
            // painter has ended.
            QPainter p(&drawn);
            p.drawImage(0, 0, picture);
        }
        report.SetPicture(drawn, QStringLiteral("Quorvista Plant 2"), QStringLiteral("Level of tank 3"),
                          date);
        report.Prepare();
        EXPECT_TRUE(report.Landscape());
        // The size of A4 at 96 units per inch: 297 mm is 1122.5 units and 210 mm is 793.7, both
        // rounded up.
        EXPECT_EQ(report.PageUnits(), QSize(1123, 794));
        EXPECT_EQ(report.PageMm(), QSizeF(297, 210));
        EXPECT_EQ(report.PageCount(), 1);
        EXPECT_EQ(report.Fit().Width, 499);
        EXPECT_EQ(report.Fit().Height, 499);
        EXPECT_TRUE(PageHasText(report, 0, "Level of tank 3"));
        EXPECT_TRUE(PageHasText(report, 0, "Quorvista Plant 2"));
        EXPECT_TRUE(PageHasText(report, 0, "Data Analysis")) << "the footer's left memo";
        // The expected line is built from the report's own time, so it does not depend on the
        // clock at the moment of the check. With date false the same text must be absent.
        EXPECT_EQ(PageHasText(report, 0, ReportDateLine(report.ReportTime())), date);
        EXPECT_EQ(CountItems(report, 0, TReportItem::Line), date ? 3 : 2)
            << "the rule under the date goes with it";
        EXPECT_EQ(CountItems(report, 0, TReportItem::Picture), 1);
        for (const TReportItem& item : report.PageItems(0))
            if (item.Kind == TReportItem::Picture) {
                // 499 report units, centred in the 1000 x 500 box at 4 / 23 mm of the printable area
                EXPECT_NEAR(item.Rect.width(), 499 * 25.4 / 96, 1e-6);
                // Item positions count from the paper's edge, so the 10 mm margin is added to the
                // box's place in the printable area. The centre is 10 + 4 + 132.29 = 146.29 mm
                // across and 10 + 23 + 66.15 = 99.15 mm down.
                EXPECT_NEAR(item.Rect.center().x(), 10 + 4 + 500 * 25.4 / 96, 1e-6);
                EXPECT_NEAR(item.Rect.center().y(), 10 + 23 + 250 * 25.4 / 96, 1e-6);
            }
    }
}

// ---- PDF, HTML and the preview

TEST(LensReportPreview, PagesIndicatorWheelCtrlDoubleClickAndEscOnce) {
    const QStringList rows = ReportRowsOfPages(3);
    TfrmReportGrid report;
    report.SetData(&rows);
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 3);
    TShownPreview shown(report);
    ASSERT_TRUE(shown.Ready) << shown.Indicator().toStdString();
    TfrmPrevReport& preview = shown.Window;
    EXPECT_EQ(shown.Indicator(), "Page : 1/3");
    EXPECT_EQ(preview.QRPreview1->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_EQ(preview.windowTitle(), "Report Preview");
    ASSERT_NE(shown.Viewport(), nullptr);
    preview.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_report_preview.png"));
    TLanguageWalk walk;
    walk.Widget(&preview);
    EXPECT_TRUE(walk.Holds(QStringLiteral("Setting Printer")));
    EXPECT_TRUE(walk.Hangul().empty()) << ShownList(walk.Hangul()).toStdString();

    // Ctrl: from the key events, or on the wheel event itself.
    QTest::keyPress(&preview, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(preview.CtrlHeld);
    // This event carries no modifier, so only the CtrlHeld flag set by the key press can make it
    // turn the page.
    Wheel(shown.Viewport(), true);
    EXPECT_EQ(shown.Indicator(), "Page : 2/3");
    QTest::keyRelease(&preview, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(preview.CtrlHeld);
    // The flag is off again here, and the page turns through the modifier in the event alone.
    Wheel(shown.Viewport(), true, Qt::ControlModifier);
    EXPECT_EQ(shown.Indicator(), "Page : 3/3");
    Wheel(shown.Viewport(), true, Qt::ControlModifier);
    EXPECT_EQ(shown.Indicator(), "Page : 3/3") << "no page after the last";
    Wheel(shown.Viewport(), false, Qt::ControlModifier);
    EXPECT_EQ(shown.Indicator(), "Page : 2/3");

    // Without Ctrl the wheel scrolls 30 a notch; where the view cannot move the page changes.
    QTest::mouseDClick(shown.Viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    // A double click switches between the whole page and the page width. At page width the page is
    // taller than the view, which gives the wheel something to scroll.
    EXPECT_EQ(preview.QRPreview1->zoomMode(), QPrintPreviewWidget::FitToWidth);
    QScrollBar* bar = shown.View->verticalScrollBar();
    // Page 2 was showing before the zoom changed, so the view is put at the very top first, and
    // waiting events are handled before the next notch.
    bar->setValue(bar->minimum());
    QCoreApplication::processEvents();
    Wheel(shown.Viewport(), false);
    EXPECT_EQ(bar->value(), bar->minimum()) << "at the top of page 1 the view stays";
    EXPECT_EQ(shown.Indicator(), "Page : 1/3");
    Wheel(shown.Viewport(), true);
    // One notch of 120 moves the bar by 30 and leaves the page number alone while page 1 is still
    // in view.
    EXPECT_EQ(bar->value(), bar->minimum() + 30);
    EXPECT_EQ(shown.Indicator(), "Page : 1/3");
    int notches = 0;
    // The limit on notches ends the loop if the bar should stop moving, so that a failure shows up
    // as a failed check and not as an endless test.
    while (bar->value() < bar->maximum() && notches < 100000) {
        Wheel(shown.Viewport(), true);
        ++notches;
    }
    EXPECT_EQ(shown.Indicator(), "Page : 3/3") << "the pages follow the scrolling";
    Wheel(shown.Viewport(), true);
    EXPECT_EQ(shown.Indicator(), "Page : 3/3");
    QTest::mouseDClick(shown.Viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(preview.QRPreview1->zoomMode(), QPrintPreviewWidget::FitInView);

    int finished = 0;
    QObject::connect(&preview, &QDialog::finished, [&](int result) {
        ++finished;
        // Esc closes this window with the accepted result, while a plain QDialog would report it
        // as rejected.
        EXPECT_EQ(result, QDialog::Accepted);
    });
    QTest::keyClick(&preview, Qt::Key_Escape);
    // The second Esc reaches a window that is already closed and must not emit finished again.
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_EQ(finished, 1) << "Esc closes once";
    EXPECT_TRUE(preview.Closing);
    EXPECT_FALSE(preview.isVisible());
}

TEST(LensReportPreview, SavedPdfPagesRenderBackAsThePreviewShowsThemAndHtmlHoldsTheSamePages) {
    const QStringList rows = ReportRowsOfPages(3);
    TfrmReportGrid report;
    report.SetData(&rows);
    TShownPreview shown(report);
    ASSERT_TRUE(shown.Ready);
    TTempFolder folder("qv-lens-report-");
    // The name asked for has the wrong ending on purpose. SaveAs replaces it by the type, 1 for
    // .pdf and 2 for .html, and returns the name it really wrote.
    const QString asked = QString::fromStdString((folder.path / "r.txt").string());
    QString saved, error;
    ASSERT_TRUE(shown.Window.SaveAs(asked, 1, &saved, &error)) << error.toStdString();
    EXPECT_EQ(saved, QString::fromStdString((folder.path / "r.pdf").string()));
    EXPECT_FALSE(fs::exists(folder.path / "r.txt"));
    ASSERT_TRUE(fs::exists(folder.path / "r.pdf"));

    const std::vector<QImage> rendered =
        RenderPdf(saved, 96, QString::fromStdString((folder.path / "page").string()));
    ASSERT_EQ(rendered.size(), 3u) << "pdftoppm renders every page";
    // The preview pages are drawn at the size of the rendered PDF page, which is why the count
    // above is checked before rendered[0] is read.
    const std::vector<QImage> shownPages = PreviewPages(shown.Window.QRPreview1, rendered[0].size());
    ASSERT_EQ(shownPages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LT(PageDifference(shownPages[i], rendered[i]), 0.02) << "page " << i + 1;
        shownPages[i].save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_report_shown%1.png").arg(i + 1));
        rendered[i].save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_report_page%1.png").arg(i + 1));
    }
    // Two different pages are told apart by the same measure.
    EXPECT_GT(PageDifference(shownPages[0], rendered[1]), 0.02);

    ASSERT_TRUE(shown.Window.SaveAs(asked, 2, &saved, &error)) << error.toStdString();
    EXPECT_EQ(saved, QString::fromStdString((folder.path / "r.html").string()));
    const QString html = HtmlReportTexts(saved);
    EXPECT_TRUE(html.startsWith("pages 3\n")) << html.left(200).toStdString();
    // The line breaks on both sides make the text match a whole line and not a part of a longer
    // one.
    EXPECT_TRUE(html.contains("\nData Analysis\n"));
    EXPECT_TRUE(html.contains(QStringLiteral("\n%1\n").arg(SplitReportFields(rows.last()).value(0))))
        << "the last row's time";

    // A cancelled save dialog writes nothing.
    WhenModal(QString::fromLatin1(TfrmPrevReport::SaveDialogName),
              [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    // The handler that rejects the dialog is set up before this call, because the modal dialog
    // holds the call until it is closed.
    shown.Window.actSave->trigger();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 5)
        << "r.pdf, r.html and the three rendered pages";
}

TEST(LensReportPreview, WithoutAPrinterPrintIsDisabledAndPrintingGoesToAPdfTarget) {
    const QStringList rows = ReportRowsOfPages(3);
    TfrmReportGrid report;
    report.SetData(&rows);
    TShownPreview shown(report);
    ASSERT_TRUE(shown.Ready);
    // Whether a printer exists depends on the machine, so the buttons are compared with what the
    // system reports, and the test holds in both cases.
    const bool printers = !QPrinterInfo::availablePrinters().isEmpty();
    EXPECT_EQ(shown.Window.actPrint->isEnabled(), printers);
    EXPECT_EQ(shown.Window.cbxPrinter->isEnabled(), printers);
    if (!printers) {
        EXPECT_EQ(shown.Window.cbxPrinter->count(), 0);
    }
    EXPECT_TRUE(shown.Window.actSave->isEnabled()) << "saving stays";
    EXPECT_TRUE(shown.Window.actSetPrinter->isEnabled());

    // The printer target: a PDF file of the case's own (then kept for the reader outside); the job is
    // titled "Data Analysis".
    TTempFolder pages("qv-lens-report-");
    const QString target = QString::fromStdString((pages.path / "grid_report.pdf").string());
    // With its output set to a PDF file the printer object needs no real printer, so the whole
    // print path runs on any machine.
    report.Printer()->setOutputFormat(QPrinter::PdfFormat);
    report.Printer()->setOutputFileName(target);
    // The method is called directly because a disabled action ignores trigger, and without a
    // printer this action is disabled.
    shown.Window.actPrintExecute();
    EXPECT_EQ(report.Printer()->docName(), "Data Analysis");
    const QString info = PdfInfo(target);
    // The line break after the 3 keeps the pattern from accepting a count such as 30.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Data Analysis\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595 x 842 pts \\(A4\\)")))
        << info.toStdString();
    // Only the number of pages matters here, so 20 dots per inch are enough and quick to render.
    EXPECT_EQ(RenderPdf(target, 20, QString::fromStdString((pages.path / "page").string())).size(), 3u);
    // With an error code the copy does not throw, and the code is not looked at: failing to keep
    // the file does not fail the test.
    std::error_code unkept; // (another run may be writing it at the same time)
    fs::copy_file(target.toStdString(), KeptReport(QStringLiteral("grid_report.pdf")).toStdString(),
                  fs::copy_options::overwrite_existing, unkept);

    // Another report type runs nothing: the preview stays empty, print and save do nothing.
    TfrmReportGrid other;
    other.SetData(&rows);
    // TShownPreview is not used here because it waits for the indicator to leave "Page : 0/0", and
    // no report is run in this window. Only the timer is waited for.
    TfrmPrevReport idle(&other);
    idle.SetReportType(5);
    idle.show();
    ASSERT_TRUE(WaitUntil([&] { return !idle.TimerPrev->isActive(); }));
    EXPECT_FALSE(idle.actPrint->isEnabled());
    EXPECT_FALSE(idle.SaveAs(QString::fromStdString((pages.path / "x.pdf").string()), 1));
    EXPECT_FALSE(fs::exists(pages.path / "x.pdf"));
}

TEST(LensReportPreview, AReportOfMorePagesThanTheLimitAsksBeforeItsPreviewIsBuilt) {
    // Two pages over the limit make sure that the question comes up.
    QStringList rows = ReportRowsOfPages(TfrmPrevReport::PageLimit + 2);
    TfrmReportGrid report;
    report.SetData(&rows);
    for (const bool build : {false, true}) {
        TfrmPrevReport preview(&report);
        int asked = 0;
        // The answer comes from this function, so no dialog has to be closed, and the loop tries a
        // refusal and a consent in turn.
        preview.ConfirmLargePreview = [&](int pages) {
            ++asked;
            EXPECT_GT(pages, TfrmPrevReport::PageLimit);
            return build;
        };
        preview.show();
        // The indicator leaves its starting text after a refusal too, so the same wait serves both
        // answers.
        ASSERT_TRUE(WaitUntil([&] {
            return !preview.TimerPrev->isActive() && preview.actPage->text() != "Page : 0/0";
        })) << preview.actPage->text().toStdString();
        EXPECT_EQ(asked, 1);
        // After a refusal the preview may hold no more pages than the limit; after a consent it
        // holds them all.
        EXPECT_EQ(preview.QRPreview1->pageCount() > TfrmPrevReport::PageLimit, build);
    }
}

TEST(LensReportPicture, ThePicturePageSavesAsALandscapePdf) {
    QImage picture(2000, 500, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 12));
        // Ten strokes cover the full width of the picture, each from y = 480 up to 20, 170 or 320
        // in turn. The red area can therefore be measured against the whole fitted box.
        for (int x = 0; x < 2000; x += 200)
            p.drawLine(x, 480, x + 200, 20 + (x / 200 % 3) * 150);
    }
    TfrmPreviewFR report;
    QPicture drawn;
    {
        QPainter p(&drawn);
        p.drawImage(0, 0, picture);
    }
    report.SetPicture(drawn, QStringLiteral("Company Name"), QStringLiteral("Data Analysis"), true);
    // The fit is known as soon as the picture is set, before a page is prepared.
    EXPECT_EQ(report.Fit().Width, 1000);
    EXPECT_EQ(report.Fit().Height, 250);
    TTempFolder folder("qv-lens-report-");
    const QString pdf = QString::fromStdString((folder.path / "picture.pdf").string());
    QString error;
    ASSERT_TRUE(report.SavePdf(pdf, &error)) << error.toStdString();
    EXPECT_TRUE(PdfInfo(pdf).contains(QRegularExpression("Page size:\\s+842 x 595 pts \\(A4\\)")));
    const std::vector<QImage> pages =
        RenderPdf(pdf, 96, QString::fromStdString((folder.path / "p").string()));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(pages[0].width(), pages[0].height());
    pages[0].save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_report_picture.png"));
    // The red of the picture lies in its fitted box: 1000 x 250 units centred in the 1000 x 500 box
    // at 4 / 23 mm of the printable area.
    QRect red;
    // Collects the smallest rectangle around all clearly red pixels. The pen's colour (192, 32,
    // 32) passes, while an edge pixel blended halfway with white (224, 144, 144) does not, so soft
    // edges cannot widen the rectangle.
    for (int y = 0; y < pages[0].height(); ++y)
        for (int x = 0; x < pages[0].width(); ++x) {
            const QRgb c = pages[0].pixel(x, y);
            if (qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100)
                red |= QRect(x, y, 1, 1);
        }
    // px is the number of pixels in a millimetre at 96 dots per inch and unit the millimetres in a
    // report unit. Their product is 1, so 1000 units are 1000 pixels on this page.
    const double px = 96 / 25.4, unit = 25.4 / 96;
    // The 125 units are half of the 250 left over in the box's height of 500; across, the picture
    // fills the box and needs no offset. The box starts near pixel 52.9 across and 249.7 down.
    const QRectF box((10 + 4) * px, (10 + 23 + 125 * unit) * px, 1000 * unit * px, 250 * unit * px);
    ASSERT_FALSE(red.isEmpty()) << "the picture is drawn";
    // Two pixels of play on each side allow for rounding in the renderer.
    EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(QRectF(red)))
        << "red at " << red.x() << "," << red.y() << " " << red.width() << "x" << red.height();
    // Lying inside the box is not enough, as a picture drawn far too small would also do so; the
    // red must fill nearly the whole width.
    EXPECT_GT(red.width(), box.width() * 0.9);
    // The preview shows the same page.
    TShownPreview shown(report);
    ASSERT_TRUE(shown.Ready);
    EXPECT_EQ(shown.Indicator(), "Page : 1/1");
    // Drawn at the size of the PDF page, so that both can be compared pixel by pixel as in the
    // table test.
    const std::vector<QImage> previewed = PreviewPages(shown.Window.QRPreview1, pages[0].size());
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_LT(PageDifference(previewed[0], pages[0]), 0.02);
    previewed[0].save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_report_picture_preview.png"));
}

} // namespace lens
