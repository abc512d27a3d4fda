// What docs/USER-GUIDE.md section 8 tells a new user to do, done in that order with QuorLens's own
// windows, on a file the real host logged from bin/qvmodbussim (the sample project logging from its
// start, the simulator away for a while and back, the host ended; LensHostLog.h): the file from the
// command line, a trend chart with the first channels dropped on it, a marked band handed to a new
// statistics window, the spreadsheet and its print-out, the project saved and opened again with
// "include Tags". The pictures the issue asks for go to build/tests/screenshots/lens_guide_*.png.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "ClsChartPlot.h"
#include "ClsLensTreeView.h"
#include "ClsQdfReader.h"
#include "ClsStatistic.h"
#include "ClsViewText.h"
#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "FormGraph.h"
#include "FormLensPrevReport.h"
#include "FormSelCalWindow.h"
#include "FormSpread.h"
#include "FormStatistic.h"
#include "LanguageWalk.h"
#include "LensFixture.h"
#include "LensHostLog.h"
#include "LensReports.h"

namespace lens {
namespace fs = std::filesystem;

namespace {

class UserGuide : public LensShellFixture {};

constexpr int Channels = 6; // the first six of the meter's ten tags

void Picture(QWidget* widget, const char* name) {
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    ASSERT_TRUE(widget->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/") + QString::fromLatin1(name)))
        << name;
}

// The text of the channel list's row of a node, column of the tag name.
QString TagOf(TfrmDAQList& list, TTreeNode* node) {
    return list.Model->index(list.Model->RowOf(node), 5, list.Model->IndexOf(node->Parent)).data().toString();
}

// A click at the middle of a row of a tree, with the keys held.
void ClickRow(TLensTreeView* tree, const QModelIndex& index, Qt::KeyboardModifiers keys = {}) {
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, tree->visualRect(index).center());
}

// Expected min, max and average of a host channel over records [start, end), as the statistics
// window counts them (records without a value skipped), and the decimals of the last counted.
struct TExpected {
    double Min = 0, Max = 0, Average = 0;
    int Decimals = 0;
    int Counted = 0;
};
TExpected Expect(const TChData_Info& channel, int64_t start, int64_t end) {
    TExpected e;
    double sum = 0;
    for (int64_t i = start; i < end; ++i) {
        const TDAQData r = channel.Records->At(i);
        if (r.State == dsNoSample || r.Decimals == DAQTextInPlaceOfValue || r.Decimals == DAQTextOnly)
            continue;
        e.Min = e.Counted ? std::min(e.Min, r.Value) : r.Value;
        e.Max = e.Counted ? std::max(e.Max, r.Value) : r.Value;
        e.Decimals = r.Decimals;
        sum += r.Value;
        ++e.Counted;
    }
    e.Average = e.Counted ? sum / e.Counted : 0;
    return e;
}

} // namespace

TEST_F(UserGuide, ANewUserFollowsTheAnalysisSectionWordForWord) {
    TTempFolder documents{"qv-lens-guide-"};
    // samples of a tag before the outage (the statistics range lies among them) and after it
    constexpr int Before = 12, After = 4;
    // the drag across the chart's minute below needs its samples some pixels apart
    THostLogRig rig(THostLogRig::ShippedFrameMs);
    ASSERT_TRUE(rig.StartLogging()) << rig.Messages();
    // n samples of the tag newer than the last seen, in the state wanted; a second of the meter's
    // time passes before each (while it is there), so that the values move on
    double last = 0;
    const auto gather = [&](int n, int32_t state) {
        for (int i = 0; i < n; ++i) {
            if (state == dsValid && !rig.PassSimulatorTime(1000))
                return false;
            if (!rig.WaitForRecord("L1.Voltage", [&](const TDAQData& r) {
                    if (r.State != state || r.Time <= last)
                        return false;
                    last = r.Time;
                    return true;
                }))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(gather(Before, dsValid)) << rig.Messages();
    rig.StopSimulator(); // the device goes: the host marks the samples it misses
    ASSERT_TRUE(gather(1, dsNoSample)) << rig.Messages();
    ASSERT_TRUE(rig.StartSimulator()) << "back on its port";
    ASSERT_TRUE(gather(After, dsValid)) << rig.Messages();
    const std::string logged = rig.EndLogging();
    ASSERT_FALSE(logged.empty()) << rig.Messages();
    const TSourceRead expected = ReadQDFFile(logged);
    ASSERT_TRUE(expected.Ok());
    const auto& records = expected.Source.HostData->Channels;
    ASSERT_EQ(records.size(), 10u) << "the meter's ten tags";

    // "Start the analysis program with a file the host logged": bin/QuorLens <file>.qdf
    StartMain();
    Main->resize(1280, 800);
    Main->Session.OpenCommandLine({logged});
    ASSERT_TRUE(WaitUntil([&] { return Main->frmDAQList->Model->TopLevel().size() == 1; }));
    // "The file shows in File List with its details, among them the records it holds"
    TTreeNode* fileNode = Main->frmDataFiles->Model->TopLevel().front().get();
    QStringList details;
    for (int row = 0; row < int(fileNode->Children.size()); ++row)
        details << Main->frmDataFiles->Model->index(row, 0, Main->frmDataFiles->Model->IndexOf(fileNode))
                       .data()
                       .toString();
    // (a channel read in the same pass as the one counted may hold a record less)
    int64_t fewest = INT64_MAX, most = 0;
    for (const auto& channel : records)
        fewest = std::min(fewest, channel->Records->Count()),
        most = std::max(most, channel->Records->Count());
    EXPECT_TRUE(details.contains(fewest == most ? QStringLiteral("Records : %1").arg(most)
                                                : QStringLiteral("Records : %1 ~ %2").arg(fewest).arg(most)))
        << details.join('|').toStdString();
    EXPECT_GE(fewest, Before + After - 1);
    // "and its channels in DAQ List under the analysis space"
    TfrmDAQList& list = *Main->frmDAQList;
    TTreeNode* file = list.Model->TopLevel().front().get();
    ASSERT_EQ(file->Children.size(), 10u);
    EXPECT_TRUE(Main->pnlToolDAQList->isVisible());

    // 1. "On the File tab press Graph: an empty trend chart opens"
    Main->LMDSpeedButton10->click();
    ASSERT_EQ(Main->Session.Windows.count, 1);
    auto* chart = dynamic_cast<TfrmGraph*>(Main->Session.Windows[0]);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Channels().count, 0);

    // 2. "click the first channel you want and Shift+click the last, then drag them onto the chart"
    ClickRow(list.vst, list.Model->IndexOf(file->Children.front().get()));
    ClickRow(list.vst, list.Model->IndexOf(file->Children[Channels - 1].get()), Qt::ShiftModifier);
    ASSERT_EQ(list.vst->SelectedNodes().size(), size_t(Channels));
    chart->AddChannels(list.vst); // the drop hands the chart the tree
    ASSERT_EQ(chart->Channels().count, Channels);
    // "Each channel becomes a line": every series holds the file's records
    for (int i = 0; i < Channels; ++i)
        EXPECT_EQ(chart->SeriesOf(i)->dataCount(), records[size_t(i)]->Records->Count())
            << TagOf(list, file->Children[size_t(i)].get()).toStdString();
    // "the value axis scales itself to the lines (Y Auto Scale - Left is ticked)"
    EXPECT_TRUE(chart->YAutoScale1->isChecked());
    const QCPRange values = chart->Chart1->yAxis->range();
    for (int i = 0; i < Channels; ++i) {
        bool found = false;
        const QCPRange own = chart->SeriesOf(i)->getValueRange(found);
        ASSERT_TRUE(found);
        EXPECT_TRUE(values.contains(own.lower) && values.contains(own.upper)) << i;
    }
    // "the time axis shows the first minute of the log, each label with its time of day"
    chart->Chart1->replot();
    EXPECT_NEAR((chart->Chart1->xAxis->range().size()) * 86400.0, 60.0, 1e-6);
    const QVector<QString> labels = chart->Chart1->xAxis->tickVectorLabels();
    ASSERT_GE(labels.size(), 2);
    for (const QString& label : labels)
        EXPECT_TRUE(label.contains(u':')) << label.toStdString();
    // "A gap in a line is a time without values: the host's comm fail! records"
    {
        const auto* series = chart->SeriesOf(0);
        int gaps = 0, before = 0, after = 0;
        for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it)
            (std::isnan(it->value) ? gaps : gaps ? after : before)++;
        EXPECT_GT(gaps, 0) << "the outage";
        EXPECT_GT(before, 0);
        EXPECT_GT(after, 0);
    }
    Picture(chart, "lens_guide_trend.png");
    // "The mouse wheel over the chart widens or narrows the shown span a minute a notch"
    {
        const QPoint at = chart->Chart1->rect().center();
        QWheelEvent up(at, chart->Chart1->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->Chart1, &up);
        EXPECT_EQ(chart->Span, (TSpan{0, 2, 0}));
        QWheelEvent down(at, chart->Chart1->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->Chart1, &down);
        EXPECT_EQ(chart->Span, (TSpan{0, 1, 0}));
    }

    // 3. "open the drop-down of Cursor Mode and choose Data Calculate Range"
    ASSERT_EQ(chart->LMDSpeedButton1->menu(), chart->PopupMenu2);
    chart->DataCalculate1->trigger();
    EXPECT_EQ(chart->CursorMode(), 2);
    // "drag across the chart from the start of the range to its end": from between the first
    // channel's second and third record to between its seventh and eighth (before the outage)
    QCPAxis* time = chart->Chart1->xAxis;
    const TRecordList<TDAQData>& samples = *records.front()->Records;
    const auto between = [&](int64_t a) { return (samples.At(a).Time + samples.At(a + 1).Time) / 2; };
    const int y = chart->Chart1->axisRect()->rect().center().y();
    const QPoint from(int(std::lround(time->coordToPixel(between(1)))), y);
    const QPoint to(int(std::lround(time->coordToPixel(between(6)))), y);
    QTest::mousePress(chart->Chart1, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart->Chart1, (from + to) / 2);
    QTest::mouseMove(chart->Chart1, to);
    QTest::mouseRelease(chart->Chart1, Qt::LeftButton, {}, to);
    EXPECT_LT(chart->BandStart(), chart->BandEnd());
    // "Right-click the chart and choose Data Calculate"
    QTest::mousePress(chart->Chart1, Qt::RightButton, {}, to);
    QTest::mouseRelease(chart->Chart1, Qt::RightButton, {}, to);
    ASSERT_TRUE(chart->pm1->isVisible()) << "the chart menu";
    ASSERT_TRUE(chart->DataCalculate2->isEnabled());
    // "In Select Calculate Viewer keep New Window ticked and press OK"
    bool ticked = false;
    WhenModal(QStringLiteral("frmSelCalWindow"), [&](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        ticked = dialog->cbxNewWindow->isChecked();
        dialog->btnOk->click();
    });
    chart->DataCalculate2->trigger();
    chart->pm1->hide();
    EXPECT_TRUE(ticked);
    // "a Calculate window lists each channel with its min, max, P-P and average over the range"
    ASSERT_EQ(Main->Session.Windows.count, 2);
    auto* statistic = dynamic_cast<TfrmStatistic*>(Main->Session.Windows[1]);
    ASSERT_NE(statistic, nullptr);
    ASSERT_EQ(int(statistic->DataInfoList().size()), Channels);
    const int64_t start = statistic->edtStart->text().toLongLong() - 1;
    const int64_t end = statistic->edtEnd->text().toLongLong() - 1;
    EXPECT_EQ(start, 2) << "the first record later than the band's start";
    EXPECT_EQ(end, 7);
    for (int i = 0; i < Channels; ++i) {
        const TExpected e = Expect(*records[size_t(i)], start, end);
        ASSERT_GT(e.Counted, 0) << i;
        const std::vector<std::string> cells = {
            statistic->CellText(i, 1).toStdString(), statistic->CellText(i, 2).toStdString(),
            statistic->CellText(i, 3).toStdString(), statistic->CellText(i, 4).toStdString()};
        EXPECT_EQ(cells, (std::vector<std::string>{FixedText(e.Min, e.Decimals), FixedText(e.Max, e.Decimals),
                                                   FixedText(e.Max - e.Min, e.Decimals),
                                                   FixedText(e.Average, e.Decimals + 1)}))
            << statistic->CellText(i, 0).toStdString() << " "
            << "(the average a digit finer than the values)";
    }
    const double voltage = statistic->CellText(0, 4).toDouble();
    EXPECT_GE(voltage, 215.0) << "230.x V";
    EXPECT_LE(voltage, 245.0);
    Picture(statistic, "lens_guide_statistics.png");

    // 4. "Press Spread and drag the same channels onto it"
    Main->LMDSpeedButton8->click();
    ASSERT_EQ(Main->Session.Windows.count, 3);
    auto* spread = dynamic_cast<TfrmSpread*>(Main->Session.Windows[2]);
    ASSERT_NE(spread, nullptr);
    spread->DropChannels(list.vst);
    EXPECT_EQ(spread->Grid().Channels().count, Channels);
    EXPECT_EQ(spread->Grid().RowCount(), most + 1) << "a row a record, the first describing the channels";
    // "Its Print shows the rows as a report, each channel's time beside its value"
    const std::string pdf = (documents.path / "guide-report.pdf").string();
    WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* modal) {
        QString error;
        EXPECT_TRUE(
            static_cast<TfrmPrevReport*>(modal)->SaveAs(QString::fromStdString(pdf), 1, nullptr, &error))
            << error.toStdString();
        static_cast<QDialog*>(modal)->reject();
    });
    spread->btnPrintClick();
    const std::vector<QImage> pages = RenderPdf(QString::fromStdString(pdf), 70,
                                                QString::fromStdString((documents.path / "page").string()));
    ASSERT_EQ(pages.size(), 2u) << "three channels to a page";
    for (size_t p = 0; p < pages.size(); ++p)
        EXPECT_TRUE(pages[p].save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_guide_report_%1.png").arg(p + 1)));

    // 5. "File → Save asks for a name and keeps the data files, the windows and their channels"
    const std::string project = (documents.path / "guide.qlp").string();
    WhenModal(QString::fromLatin1(TfrmMain::SaveDialogName), [&](QWidget* modal) {
        static_cast<QFileDialog*>(modal)->selectFile(QString::fromStdString(project));
        static_cast<QDialog*>(modal)->accept();
    });
    ASSERT_TRUE(Main->btnSaveProject->isEnabled());
    Main->btnSaveProject->click();
    ASSERT_TRUE(fs::is_regular_file(project));
    EXPECT_FALSE(Main->Session.Modified());

    // 6. "File → Open of that project shows Project Open Mode: tick include Tags and press OK"
    WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [&](QWidget* modal) {
        static_cast<QFileDialog*>(modal)->selectFile(QString::fromStdString(project));
        static_cast<QDialog*>(modal)->accept();
    });
    bool unticked = false;
    WhenModal(QStringLiteral("frmProjectOpenMode"), [&](QWidget* modal) {
        auto* box = modal->findChild<QCheckBox*>(QStringLiteral("cbxIncludeTags"));
        unticked = !box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    Main->btnOpenProject->click();
    EXPECT_TRUE(unticked) << "the box comes unticked";
    // "The data files open again and the windows come back with their channels and lines"
    ASSERT_EQ(Main->frmDAQList->Model->TopLevel().size(), 1u);
    ASSERT_EQ(Main->Session.Windows.count, 3);
    TfrmGraph* reopened = nullptr;
    TfrmStatistic* statisticBack = nullptr;
    TfrmSpread* spreadBack = nullptr;
    for (TFormRUI* window : Main->Session.Windows) {
        reopened = reopened ? reopened : dynamic_cast<TfrmGraph*>(window);
        statisticBack = statisticBack ? statisticBack : dynamic_cast<TfrmStatistic*>(window);
        spreadBack = spreadBack ? spreadBack : dynamic_cast<TfrmSpread*>(window);
    }
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->Channels().count, Channels);
    for (int i = 0; i < Channels; ++i)
        EXPECT_EQ(reopened->SeriesOf(i)->dataCount(), records[size_t(i)]->Records->Count())
            << "its line, " << i;
    ASSERT_NE(statisticBack, nullptr);
    const TExpected voltages = Expect(*records[0], start, end);
    EXPECT_EQ(statisticBack->CellText(0, 4).toStdString(), FixedText(voltages.Average, voltages.Decimals + 1))
        << "its range and results";
    ASSERT_NE(spreadBack, nullptr);
    EXPECT_EQ(spreadBack->Grid().Channels().count, Channels);
    // "QuorLens asks to save at the end only when something the project holds changed"
    EXPECT_FALSE(Main->Session.Modified());
    bool asked = false;
    WithModal([&] { EXPECT_TRUE(Main->close()); }, [&](QWidget*) { asked = true; });
    EXPECT_FALSE(asked);
}

} // namespace lens
