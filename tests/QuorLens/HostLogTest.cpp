// The analysis program on logs the real host wrote against bin/qvmodbussim: two logs of one project
// (the same tag names) whose channels a reopened project binds to their own file, and a log with
// a drop-out whose outage and bit alarms the alarm list shows as the spreadsheet does. What the
// windows show is compared with the file's records read here byte by byte.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "ClsChartPlot.h"
#include "ClsLensTreeView.h"
#include "ClsSpreadGrid.h"
#include "FormAlarmSpread.h"
#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "FormGraph.h"
#include "FormProjectOpenMode.h"
#include "FormSpread.h"
#include "FormStatistic.h"
#include "LensFixture.h"
#include "LensHostLog.h"
#include "common/FileDialogChoice.h"

namespace lens {

namespace fs = std::filesystem;

namespace {

// A channel of a data file as its bytes hold it: the 1,300-byte header, then channel blocks of a
// 2,605-byte header (tag name at 520, record count at 2,601) and 57-byte records.
struct TLoggedChannel {
    std::string Tag;
    std::vector<TDAQData> Records;
};

std::vector<TLoggedChannel> ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<TLoggedChannel> channels;
    size_t at = 1300;
    while (at + 2605 <= bytes.size()) {
        TLoggedChannel channel;
        channel.Tag = std::string(bytes.c_str() + at + 520);
        int32_t count = 0;
        std::memcpy(&count, bytes.data() + at + 2601, 4);
        at += 2605;
        for (int32_t i = 0; i < count && at + 57 <= bytes.size(); ++i, at += 57) {
            TDAQData record;
            std::memcpy(&record, bytes.data() + at, 57);
            channel.Records.push_back(record);
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

const TLoggedChannel* Logged(const std::vector<TLoggedChannel>& channels, const std::string& tag) {
    for (const TLoggedChannel& c : channels)
        if (c.Tag.size() >= tag.size() && c.Tag.compare(c.Tag.size() - tag.size(), tag.size(), tag) == 0)
            return &c;
    return nullptr;
}

class LensHostLogs : public LensShellFixture {
protected:
    void SetUp() override {
        LensShellFixture::SetUp();
        StartMain();
        Main->ShowError = [this](const std::string& text) { Errors.push_back(text); };
        Main->frmDataFiles->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
    }
    // Logs until the tag has at least records new records of this run, a second of the meter's
    // time passing before each, so that the values move on; the file.
    std::string Log(int records) {
        EXPECT_TRUE(Rig.StartLogging()) << Rig.Messages();
        for (int i = 0; i < records; ++i) {
            EXPECT_TRUE(Rig.PassSimulatorTime(1000));
            EXPECT_TRUE(Rig.WaitForRecord("L3.Voltage", [](const TDAQData& r) { return r.State == dsValid; }))
                << Rig.Messages();
        }
        const std::string file = Rig.EndLogging();
        EXPECT_FALSE(file.empty()) << Rig.Messages();
        return file;
    }
    // The file list's Open with its dialog.
    void OpenFile(const std::string& path) {
        WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [path](QWidget* modal) {
            ChooseFile(static_cast<QFileDialog*>(modal), QString::fromStdString(path));
        });
        Main->btnOpenFile->click();
    }
    // The project's Open with its two dialogs, "include Tags" ticked.
    void OpenProjectByDialogs(const std::string& path) {
        WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [path](QWidget* modal) {
            ChooseFile(static_cast<QFileDialog*>(modal), QString::fromStdString(path));
        });
        WhenModal(QString::fromLatin1(TfrmMain::ProjectOpenModeName), [](QWidget* modal) {
            auto* dialog = static_cast<TfrmProjectOpenMode*>(modal);
            dialog->cbxIncludeTags->setChecked(true);
            dialog->btnOk->click();
        });
        Main->btnOpenProjectClick();
    }
    // A new window by its button.
    template <typename TWindow> TWindow* NewByButton(QToolButton* button) {
        const int before = Main->Session.Windows.count;
        button->click();
        EXPECT_EQ(Main->Session.Windows.count, before + 1);
        return qobject_cast<TWindow*>(Main->Session.Windows[Main->Session.Windows.count - 1]);
    }
    // Selects in the channel list the channels of a file whose tag names end as given.
    void SelectChannels(const std::string& file, const std::vector<std::string>& tags) {
        TDAQListModel& model = *Main->frmDAQList->Model;
        QItemSelectionModel* selection = Main->frmDAQList->vst->selectionModel();
        selection->clearSelection();
        for (const auto& root : model.TopLevel())
            for (const auto& child : root->Children) {
                const TChData_Info* c = Record<TDAQData_Info>(child.get())->HostChannel();
                if (!c || c->Path != file)
                    continue;
                for (const std::string& tag : tags)
                    if (c->TagName().size() >= tag.size() &&
                        c->TagName().compare(c->TagName().size() - tag.size(), tag.size(), tag) == 0)
                        selection->select(model.IndexOf(child.get()),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
    }
    template <typename TWindow> TWindow* Only() {
        for (TFormRUI* window : Main->Session.Windows)
            if (auto* found = qobject_cast<TWindow*>(window))
                return found;
        return nullptr;
    }

    THostLogRig Rig;
    std::vector<std::string> Errors, Messages;
};

} // namespace

TEST_F(LensHostLogs, AReopenedProjectTakesEachChannelFromItsOwnLogOrSaysItIsMissing) {
    ASSERT_GT(Rig.Port(), 0) << Rig.Messages();
    const std::string a = Log(3), b = Log(3);
    ASSERT_FALSE(a.empty() || b.empty());
    ASSERT_NE(a, b);
    const std::vector<TLoggedChannel> logA = ReadLog(a), logB = ReadLog(b);
    OpenFile(a);
    OpenFile(b);
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 2) << (Messages.empty() ? "" : Messages[0]);

    // B's three voltages on a trend chart, B's L1 on the statistics window over records 1 ~ 3
    const std::vector<std::string> phases = {"L1.Voltage", "L2.Voltage", "L3.Voltage"};
    auto* chart = NewByButton<TfrmGraph>(Main->LMDSpeedButton10);
    ASSERT_NE(chart, nullptr);
    SelectChannels(b, phases);
    ASSERT_TRUE(chart->vst->DropFrom(Main->frmDAQList->vst, QPoint(5, 5)));
    ASSERT_EQ(chart->Channels().count, 3);
    auto* statistic = NewByButton<TfrmStatistic>(Main->LMDSpeedButton7);
    ASSERT_NE(statistic, nullptr);
    SelectChannels(b, {"L1.Voltage"});
    ASSERT_TRUE(statistic->vst->DropFrom(Main->frmDAQList->vst, QPoint(5, 5)));
    statistic->edtStart->setText(QStringLiteral("1"));
    statistic->edtEnd->setText(QStringLiteral("3"));
    statistic->btnRun->click();
    const std::string project = (fs::path(Rig.DataFolder()) / "x.qlp").string();
    ASSERT_TRUE(Main->SaveProject(project));
    Main->Session.SetSaved(project);

    // Reopened: the legend, the points and the statistics are B's, record for record.
    auto checkB = [&] {
        chart = Only<TfrmGraph>();
        statistic = Only<TfrmStatistic>();
        ASSERT_NE(chart, nullptr);
        ASSERT_NE(statistic, nullptr);
        ASSERT_EQ(chart->Channels().count, 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(phases[size_t(i)]);
            EXPECT_EQ(chart->Channels()[i]->Name, b);
            const TLoggedChannel* logged = Logged(logB, phases[size_t(i)]);
            ASSERT_NE(logged, nullptr);
            EXPECT_EQ(chart->SeriesOf(i)->name().toStdString(), logged->Tag);
            std::vector<std::pair<double, double>> drawn, written;
            for (const QCPGraphData& p : *chart->SeriesOf(i)->data())
                drawn.emplace_back(p.key, p.value);
            for (const TDAQData& r : logged->Records)
                written.emplace_back(r.Time, r.Value);
            EXPECT_EQ(drawn, written);
            EXPECT_GT(logged->Records.front().Time, Logged(logA, phases[size_t(i)])->Records.back().Time)
                << "B was logged after A";
        }
        ASSERT_EQ(statistic->DataInfoList().size(), 1u);
        const TDAQData_Info& row = *statistic->DataInfoList()[0];
        EXPECT_EQ(row.Name, b);
        const std::vector<TDAQData>& l1 = Logged(logB, "L1.Voltage")->Records;
        EXPECT_EQ(row.CalcStartTime, l1[0].Time);
        EXPECT_EQ(row.CalcMax, std::max(l1[0].Value, l1[1].Value));
        EXPECT_EQ(row.CalcMin, std::min(l1[0].Value, l1[1].Value));
    };
    OpenProjectByDialogs(project);
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 2);
    checkB();
    EXPECT_TRUE(Errors.empty()) << Errors.front();

    // B gone: its channels are said to be missing and none is taken from A.
    fs::rename(b, b + ".away");
    OpenProjectByDialogs(project);
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 1);
    chart = Only<TfrmGraph>();
    statistic = Only<TfrmStatistic>();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(statistic, nullptr);
    EXPECT_EQ(chart->Channels().count, 0);
    EXPECT_TRUE(statistic->DataInfoList().empty());
    ASSERT_EQ(Errors.size(), 1u);
    for (const std::string& phase : phases)
        EXPECT_NE(Errors[0].find("the channel \"TCP/IP_1_" + phase + "\" of \"" + b +
                                 "\" is not among the loaded files"),
                  std::string::npos)
            << Errors[0];
    fs::rename(b + ".away", b);
}

TEST_F(LensHostLogs, TheAlarmListShowsTheOutageAndTheBitAlarmsOfALogWithADropOut) {
    ASSERT_GT(Rig.Port(), 0) << Rig.Messages();
    ASSERT_TRUE(Rig.StartLogging()) << Rig.Messages();
    // Over Voltage goes On and Off again as the meter's time passes; then the meter drops out and
    // comes back.
    ASSERT_TRUE(Rig.PassSimulatorTimeUntil(THostLogRig::OverVoltageBit, true));
    ASSERT_TRUE(Rig.WaitForRecord("Over Voltage", [](const TDAQData& r) {
        return r.State == dsValid && r.Value == 1;
    })) << Rig.Messages();
    ASSERT_TRUE(Rig.PassSimulatorTimeUntil(THostLogRig::OverVoltageBit, false));
    ASSERT_TRUE(Rig.WaitForRecord("Over Voltage", [](const TDAQData& r) {
        return r.State == dsValid && r.Value == 0;
    })) << Rig.Messages();
    Rig.StopSimulator();
    ASSERT_TRUE(Rig.WaitForRecord("L1.Voltage", [](const TDAQData& r) { return r.State == dsNoSample; }))
        << Rig.Messages();
    ASSERT_TRUE(Rig.StartSimulator());
    ASSERT_TRUE(Rig.WaitForRecord("L1.Voltage", [](const TDAQData& r) { return r.State == dsValid; }))
        << Rig.Messages();
    const std::string file = Rig.EndLogging();
    ASSERT_FALSE(file.empty()) << Rig.Messages();
    const std::vector<TLoggedChannel> log = ReadLog(file);

    OpenFile(file);
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 1) << (Messages.empty() ? "" : Messages[0]);
    auto* alarms = NewByButton<TfrmAlarmSpread>(Main->LMDSpeedButton13);
    ASSERT_NE(alarms, nullptr);
    SelectChannels(file, {"L1.Voltage", "Over Voltage"});
    ASSERT_TRUE(alarms->vst->DropFrom(Main->frmDAQList->vst, QPoint(5, 5)));

    // What the file says: runs of failed reads on both, runs of the bit On on Over Voltage.
    struct TEvent {
        std::string Tag;
        int64_t First, End;
        std::string Status;
        bool operator==(const TEvent&) const = default;
    };
    std::vector<TEvent> expected;
    for (const std::string tag : {"L1.Voltage", "Over Voltage"}) {
        const TLoggedChannel* c = Logged(log, tag);
        ASSERT_NE(c, nullptr) << tag;
        std::string open;
        int64_t first = 0;
        for (size_t i = 0; i <= c->Records.size(); ++i) {
            std::string state;
            if (i < c->Records.size()) {
                const TDAQData& r = c->Records[i];
                state = r.State == dsNoSample                   ? "comm fail!"
                        : tag == "Over Voltage" && r.Value != 0 ? "On"
                                                                : "";
            }
            if (state == open)
                continue;
            if (!open.empty())
                expected.push_back({c->Tag, first, int64_t(std::min(i, c->Records.size() - 1)), open});
            open = state;
            first = int64_t(i);
        }
    }
    std::vector<TEvent> shown;
    for (size_t i = 0; i < alarms->Rows().size(); ++i) {
        const TAlarmRow& row = alarms->Rows()[i];
        shown.push_back({alarms->CellText(int(i), 0).toStdString(), row.First, row.End,
                         alarms->CellText(int(i), 2).toStdString()});
    }
    auto order = [](const TEvent& x, const TEvent& y) {
        return std::tie(x.Tag, x.First) < std::tie(y.Tag, y.First);
    };
    std::sort(expected.begin(), expected.end(), order);
    std::sort(shown.begin(), shown.end(), order);
    EXPECT_EQ(shown, expected);
    auto count = [&](const std::string& tag, const std::string& status) {
        return std::count_if(shown.begin(), shown.end(), [&](const TEvent& e) {
            return e.Tag == "TCP/IP_1_" + tag && e.Status == status;
        });
    };
    EXPECT_GE(count("L1.Voltage", "comm fail!"), 1) << "the outage";
    EXPECT_GE(count("Over Voltage", "comm fail!"), 1) << "the outage";
    EXPECT_GE(count("Over Voltage", "On"), 1) << "the bit alarm";

    // The outage's first record is the one the spreadsheet shows as "comm fail!".
    auto* spread = NewByButton<TfrmSpread>(Main->LMDSpeedButton8);
    ASSERT_NE(spread, nullptr);
    SelectChannels(file, {"L1.Voltage"});
    ASSERT_TRUE(spread->AcceptsDrag(Main->frmDAQList->vst));
    spread->DropChannels(Main->frmDAQList->vst);
    for (const TEvent& e : shown) {
        if (e.Tag == "TCP/IP_1_L1.Voltage" && e.Status == "comm fail!") {
            EXPECT_EQ(spread->CellText(int(e.First) + 1, 2).toStdString(), CommFailText) << e.First;
        }
    }
    alarms->resize(560, 260);
    QApplication::processEvents();
    alarms->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_alarm_host_outage.png"));
}

} // namespace lens
