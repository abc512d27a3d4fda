// The statistics window's report: the chart picker filled from the window list, Esc and Cancel,
// the titles kept and saved, and the report's pages rendered back from its PDF with and without a
// chart picture, for a window never run and for a first row from an H4LS file.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "FormGraphViewerList.h"
#include "FormLensPrevReport.h"
#include "FormReportStatistic.h"
#include "FormStatistic.h"
#include "LensReports.h"
#include "LensTrendRig.h"

namespace lens {

using namespace trendrig;

namespace {

// A statistics window beside the rig's chart, in the rig's window list.
struct TStatRig {
    explicit TStatRig(TTrendRig& rig) : Rig(rig) {
        Window = new TfrmStatistic(&rig.Box);
        TWindowServices services;
        services.Windows = &rig.Windows;
        Window->TakeServices(services);
        rig.Windows.Add(Window);
    }
    ~TStatRig() { delete Window; }
    // The channels of the list whose tag cells are tags, in their order, calculated over records first to
    // last.
    void Run(const std::vector<std::string>& tags, int first, int last) {
        TTList<TDAQData_Info*> list;
        for (const std::string& wanted : tags)
            for (TTreeNode* node : Rig.List.Model->InTreeOrder()) {
                auto* info = Record<TDAQData_Info>(node);
                const std::string tag = TrendCell(*info, 3, 1, false, {});
                const std::string name =
                    info->H4LS() ? std::filesystem::path(info->H4LS()->Path).filename().string() : "";
                if ((info->IsChannel() && tag == wanted) || (!name.empty() && name == wanted))
                    list.Add(info);
            }
        Window->RunCalculate(&list, first, last);
    }
    TTrendRig& Rig;
    TfrmStatistic* Window = nullptr;
};

// Runs the report command: picker answers the picker (then OK or not), report gets the report
// while its preview shows.
void RunReport(TfrmStatistic& window, const std::function<bool(TfrmGraphViewerList&)>& picker,
               const std::function<void(TfrmReportStatistic&)>& report = {}) {
    WhenModal(QString::fromLatin1(TfrmGraphViewerList::DialogName), [&](QWidget* w) {
        auto& p = *static_cast<TfrmGraphViewerList*>(w);
        if (picker(p))
            p.Button2->click();
        else if (p.isVisible())
            p.Button1->click();
        if (!report)
            return;
        WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* preview) {
            report(*static_cast<TfrmReportStatistic*>(static_cast<TfrmPrevReport*>(preview)->Report));
            preview->close();
        });
    });
    window.N1Click();
}

std::string StatKept(const std::string& name) {
    const std::string dir = std::string(QV_KEPT_DIR) + "/lens-charts";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

} // namespace

TEST(LensStatReportPicker, NoChartOneChartPreselectedEscAndTheTitlesKept) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TStatRig stat(rig);
    // no chart
    RunReport(*stat.Window, [](TfrmGraphViewerList& p) {
        EXPECT_EQ(p.ListBox1->count(), 0);
        EXPECT_EQ(p.ListBox1->currentRow(), -1);
        EXPECT_EQ(p.edtGraphTitle->text(), QStringLiteral("Record Graph"));
        EXPECT_EQ(p.edtCalTitle->text(), QStringLiteral("Calculated Data"));
        return false;
    });
    // one chart: preselected; Esc in an edit closes without storing
    TfrmGraph& chart = rig.Open();
    chart.setWindowTitle(QStringLiteral("Trend A"));
    rig.Windows.Add(&chart);
    RunReport(*stat.Window, [](TfrmGraphViewerList& p) {
        EXPECT_EQ(p.ListBox1->count(), 1);
        EXPECT_EQ(p.ListBox1->currentRow(), 0);
        EXPECT_EQ(p.ListBox1->item(0)->text(), QStringLiteral("Trend A"));
        p.edtGraphTitle->setText(QStringLiteral("typed"));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(p.edtGraphTitle, &esc);
        EXPECT_FALSE(p.isVisible());
        return false;
    });
    EXPECT_EQ(stat.Window->ReportTitle, "Record Graph");
    // titles confirmed: kept for the next time and in the layout
    RunReport(
        *stat.Window,
        [](TfrmGraphViewerList& p) {
            p.edtGraphTitle->setText(QStringLiteral("Boiler picture"));
            p.edtCalTitle->setText(QStringLiteral("Boiler table"));
            return true;
        },
        [](TfrmReportStatistic&) {});
    EXPECT_EQ(stat.Window->ReportTitle, "Boiler picture");
    RunReport(*stat.Window, [](TfrmGraphViewerList& p) {
        EXPECT_EQ(p.edtGraphTitle->text(), QStringLiteral("Boiler picture"));
        EXPECT_EQ(p.edtCalTitle->text(), QStringLiteral("Boiler table"));
        return false;
    });
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("UI");
    stat.Window->SaveLayout(ui);
    EXPECT_STREQ(ui.child("ReportTitle").text().get(), "Boiler picture");
    EXPECT_STREQ(ui.child("GridTitle").text().get(), "Boiler table");
    rig.Windows.Clear();
}

TEST(LensStatReportPages, WithAndWithoutAPictureANeverRunWindowAndAnH4lsFirstRow) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A"});
    chart.setWindowTitle(QStringLiteral("Trend A"));
    rig.Windows.Add(&chart);
    TStatRig stat(rig);
    stat.Run({"R160-A", "PT-101"}, 0, 3);

    // with the chart's picture, the recorder's file texts and two rows
    RunReport(
        *stat.Window,
        [](TfrmGraphViewerList& p) {
            p.edtReportNo->setText(QStringLiteral("R-17"));
            p.edtComment->setText(QStringLiteral("weekly check"));
            return true;
        },
        [](TfrmReportStatistic& r) {
            EXPECT_TRUE(r.HasPicture());
            EXPECT_EQ(r.qrDataType, QStringLiteral("R-17"));
            EXPECT_EQ(r.qrFileName, QStringLiteral("r160.lrd"));
            EXPECT_EQ(r.qrLogInterval, QStringLiteral("1 sec"));
            EXPECT_EQ(r.qrDescription, QStringLiteral("LPX160"));
            EXPECT_TRUE(r.qrRangeDate.startsWith(QStringLiteral("1 ~ 4 / 2026-03-14 10:00:00 ~ ")))
                << r.qrRangeDate.toStdString();
            const std::string pdf = StatKept("statistics_report.pdf");
            QString error;
            ASSERT_TRUE(r.SavePdf(QString::fromStdString(pdf), &error)) << error.toStdString();
            const std::vector<QImage> pages =
                RenderPdf(QString::fromStdString(pdf), 60, QString::fromStdString(pdf + "-page"));
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_LT(pages[0].width(), pages[0].height()) << "portrait";
            CheckScreenshot(pages[0], QStringLiteral("lens_statistics_report.png"), 0.05);
        });
    // no chart chosen: no picture
    RunReport(
        *stat.Window,
        [](TfrmGraphViewerList& p) {
            p.ListBox1->setCurrentRow(-1);
            p.ListBox1->clearSelection();
            // the list taking focus moves its current row to the first chart, unselected
            QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(p.ListBox1, &focusIn);
            return true;
        },
        [](TfrmReportStatistic& r) {
            EXPECT_FALSE(r.HasPicture());
            EXPECT_EQ(r.PageCount(), 1);
        });

    // never run: no range, file, interval, description or picture; empty values
    TStatRig idle(rig);
    idle.Window->AddChannel(*Record<TDAQData_Info>(rig.List.Model->TopLevel()[0]->Children[0].get()));
    RunReport(
        *idle.Window, [](TfrmGraphViewerList&) { return true; },
        [](TfrmReportStatistic& r) {
            EXPECT_FALSE(r.HasPicture()) << "the chart was chosen, but the row never ran";
            EXPECT_TRUE(r.qrRangeDate.isEmpty());
            EXPECT_TRUE(r.qrFileName.isEmpty());
            EXPECT_TRUE(r.qrLogInterval.isEmpty());
            EXPECT_TRUE(r.qrDescription.isEmpty());
        });
    const QStringList never = TfrmReportStatistic::RowTexts(*idle.Window->DataInfoList()[0]);
    EXPECT_EQ(never, (QStringList{QStringLiteral("PT-101, bar"), {}, {}, {}, {}}));

    // an H4LS first row keeps the design texts of the file labels
    TStatRig h4(rig);
    h4.Run({"line.h4d"}, 0, 2);
    RunReport(
        *h4.Window, [](TfrmGraphViewerList&) { return true; },
        [](TfrmReportStatistic& r) {
            EXPECT_EQ(r.qrFileName, QStringLiteral("qrFileName"));
            EXPECT_EQ(r.qrLogInterval, QStringLiteral("qrLogInterval"));
            EXPECT_EQ(r.qrDescription, QStringLiteral("qrDescription"));
            EXPECT_FALSE(r.qrRangeDate.isEmpty());
        });
    rig.Windows.Clear();
}

} // namespace lens
