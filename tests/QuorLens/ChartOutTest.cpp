// The time-trend chart's output and its layout: projects written and read back by the program's
// project writer and reader (with and without the sources), the guarded blocks of a hand-written
// node, the matching of saved channels, the image files and clipboard, the picture and the
// picture report rendered back from its PDF.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QPicture>
#include <QSplitter>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsColorText.h"
#include "ClsGradient.h"
#include "FormGraphCfg.h"
#include "FormLensPrevReport.h"
#include "FormPreviewFR.h"
#include "LensReports.h"
#include "LensTrendRig.h"

namespace lens {

using namespace trendrig;

namespace {

std::string OutKeptDir() {
    // The folder's root comes from a build definition, and its files stay after the run so they
    // can be looked at. Creating a folder that exists already does nothing.
    const std::string dir = std::string(QV_KEPT_DIR) + "/lens-charts";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string OutBytes(const std::string& path) {
    // Binary mode keeps the exact bytes for the signature checks. A missing file gives an empty
    // string, on which substr(0, 2) is still valid, so the comparison fails in the normal way.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Selects the channel nodes of the program's channel list whose tag cell (or H4LS file name) is
// one of names and drops them on the chart.
void OutDrop(TfrmMain& main, TfrmGraph& chart, const std::vector<std::string>& tags) {
    TDAQListModel& model = *main.frmDAQList->Model;
    QItemSelectionModel* selection = main.frmDAQList->vst->selectionModel();
    // Clears what an earlier call left selected. Otherwise those channels would be offered to the
    // chart again.
    selection->clearSelection();
    // Walks the tree and not the list of names, so matching channels are selected whatever order
    // the caller wrote them in. A tag that occurs in two files selects both, so a test that wants
    // one of them has to select it itself.
    for (TTreeNode* node : model.InTreeOrder()) {
        const auto* info = Record<TDAQData_Info>(node);
        const std::string tag = TrendCell(*info, 3, 1, false, {});
        // An H4LS file is charted as a whole and is matched by its file name. The name stays empty
        // for other records, and the test for an empty name below keeps those from matching.
        const std::string name =
            info->H4LS() ? std::filesystem::path(info->H4LS()->Path).filename().string() : "";
        for (const std::string& wanted : tags)
            if ((info->IsChannel() && tag == wanted) || (!name.empty() && name == wanted))
                selection->select(model.IndexOf(node),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Hands the tree straight to the chart, which reads the selection from it; no mouse drag is
    // simulated.
    chart.AddChannels(main.frmDAQList->vst);
}

std::vector<TfrmGraph*> OutCharts(TfrmMain& main) {
    // Other kinds of window fail the cast and are left out. The result follows the session's
    // window order, so after a reopen index 0 is the first saved chart.
    std::vector<TfrmGraph*> charts;
    for (int i = 0; i < main.Session.Windows.count; ++i)
        if (auto* chart = dynamic_cast<TfrmGraph*>(main.Session.Windows[i]))
            charts.push_back(chart);
    return charts;
}

// The UI element of the first window in a saved project.
pugi::xml_node OutFirstUI(pugi::xml_document& doc, const std::string& path) {
    // The returned node points into the caller's document, which must outlive it. If loading
    // fails, pugixml gives an empty node whose texts are empty, so the later checks fail without a
    // bad access.
    EXPECT_TRUE(doc.load_file(path.c_str()));
    return doc.select_node("//UIList/UI").node();
}

} // namespace

// Runs the real main window on a temporary folder, so a layout passes through the program's own
// project writer and reader. Tests make a chart, change it, call Reopen and then fetch the new
// chart with OutCharts.
class LensChartOutLayout : public LensShellFixture {
protected:
    void SetUp() override {
        LensShellFixture::SetUp();
        StartMain();
        // Error messages are collected instead of shown, so no message box can stop the test, and
        // a test can check that there were none.
        Main->ShowError = [this](const std::string& text) { Errors.push_back(text); };
    }
    std::string File(const std::string& name) const { return (Files.path / name).string(); }
    TfrmGraph& NewChart() {
        auto* chart = dynamic_cast<TfrmGraph*>(Main->NewWindow(TWindowKind::Graph));
        EXPECT_NE(chart, nullptr);
        return *chart;
    }
    // Saves and reopens under one fixed name, and returns the path so that the test can also read
    // the XML. Charts obtained before the call are replaced by it, so references to them must not
    // be used afterwards.
    std::string Reopen(bool includeSources) {
        const std::string path = File("charts.qlp");
        EXPECT_TRUE(Main->SaveProject(path));
        Main->Session.SetSaved(path);
        EXPECT_TRUE(Main->OpenProject(path, includeSources));
        return path;
    }
    // Both members are built before SetUp starts the main window, so the settings folder is
    // redirected in time. Their order matters as well: the next one takes its path from this one.
    TTempFolder Files{"qv-lens-chart-layout-"};
    TEnvScope ConfigHome{"XDG_CONFIG_HOME", (Files.path / "config").string()};
    std::vector<std::string> Errors;
};

TEST_F(LensChartOutLayout, WithTheSourcesEveryElementComesBackAndEachChannelOnItsAxis) {
    Main->OpenDataFiles({WriteHostLog(File("plant.qdf")), WriteRecorder(File("r160.lrd"), false),
                         WriteRecorder(File("r1600.lrd"), true), WriteH4ls(File("line.h4d"))});
    TfrmGraph& chart = NewChart();
    // the right axis for the recorder's channel
    for (TTreeNode* node : Main->frmDAQList->Model->InTreeOrder())
        if (TrendCell(*Record<TDAQData_Info>(node), 3, 1, false, {}) == "R160-A")
            Record<TDAQData_Info>(node)->Axis = 1;
    // The axis is set on the tree's record before the drop, because the chart takes it from there
    // when it adds the channel.
    OutDrop(*Main, chart, {"PT-101", "R160-A", "R16-A", "line.h4d"});
    ASSERT_EQ(chart.Channels().count, 4);
    chart.setWindowTitle(QStringLiteral("Boiler"));
    chart.Config.Name = "Boiler";
    chart.SetClientGeometry(QRect(12, 34, 640, 410));
    chart.Tag = 7;
    chart.LeftMin = 0;
    chart.LeftMax = 100;
    // A negative value with a fraction, so that the sign and the decimals are both tested on the
    // way through the file.
    chart.RightMin = -5.5;
    chart.RightMax = 250;
    chart.Config.LeftAuto = false;
    chart.Config.RightAuto = true;
    chart.Config.LeftInverted = true;
    chart.Config.LeftTitle = "bar";
    chart.Chart1->yAxis->setLabel(QStringLiteral("bar"));
    chart.Chart1->yAxis2->setLabel(QStringLiteral("degC"));
    // The fields are shown, Y, colour and width. Colours hold red in the low byte, so 0x0000FF is
    // red and is written by its name, clRed.
    chart.Config.Lines[0] = {true, 80.5, 0x0000FF, 3};
    // The second line is left switched off between two that are shown, so a mix-up of line numbers
    // would be noticed. The file counts from 1, which makes this one AuxYValue_3.
    chart.Config.Lines[2] = {true, -50, 0x00FF00, 1};
    chart.Config.ReportDateTime = false;
    chart.Config.PointSize = 4;
    chart.Span = {1, 2, 3};
    // The index and the pattern are set separately and do not have to agree. Both must come back
    // as they were.
    chart.FormatIdx = 3;
    chart.TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    chart.vst->header()->resizeSection(3, 133);
    chart.ShowTagName1->setChecked(true);
    std::vector<uint32_t> colours;
    for (int i = 0; i < chart.Channels().count; ++i)
        colours.push_back(chart.Channels()[i]->Colour);

    const std::string path = Reopen(true);
    pugi::xml_document doc;
    const pugi::xml_node ui = OutFirstUI(doc, path);
    EXPECT_STREQ(ui.child("ID").text().get(), "1");
    // Limits are written with two decimals and a point, so 0 becomes "0.00".
    EXPECT_STREQ(ui.child("LeftMin").text().get(), "0.00");
    EXPECT_STREQ(ui.child("LeftMax").text().get(), "100.00");
    EXPECT_STREQ(ui.child("AuxYValue_3").text().get(), "-50.00");
    EXPECT_STREQ(ui.child("AuxColor_1").text().get(), "clRed");
    EXPECT_TRUE(ui.child("Column_9"));
    EXPECT_TRUE(ui.child("LegendCustomPos"));
    const pugi::xml_node first = ui.child("DAQList").first_child();
    // The order of the attributes is checked too: Axis stands before Color.
    EXPECT_STREQ(first.first_attribute().name(), "Axis");
    EXPECT_STREQ(first.first_attribute().next_attribute().name(), "Color");
    // Channels are saved in tree order, so the second entry is the LPX160 channel, the one put on
    // the right axis above.
    const pugi::xml_node lpx = first.next_sibling();
    EXPECT_STREQ(lpx.attribute("Axis").value(), "1");
    EXPECT_STREQ(lpx.child("prjinfo").attribute("Ch").value(), "1");

    const std::vector<TfrmGraph*> charts = OutCharts(*Main);
    ASSERT_EQ(charts.size(), 1u);
    TfrmGraph& back = *charts[0];
    EXPECT_EQ(back.windowTitle(), QStringLiteral("Boiler"));
    EXPECT_EQ(back.Config.Name, "Boiler");
    EXPECT_EQ(back.ClientGeometry(), QRect(12, 34, 640, 410));
    EXPECT_EQ(back.Tag, 7);
    // The range of the axis itself is checked, not just the stored numbers, because loading also
    // has to apply them to the plot.
    EXPECT_EQ(back.Chart1->yAxis->range(), QCPRange(0, 100));
    EXPECT_DOUBLE_EQ(back.RightMin, -5.5);
    EXPECT_DOUBLE_EQ(back.RightMax, 250);
    EXPECT_FALSE(back.Config.LeftAuto);
    EXPECT_TRUE(back.Config.RightAuto);
    // The menu marks must follow the loaded flags, or the menu would show a state the chart is not
    // in.
    EXPECT_FALSE(back.YAutoScale1->isChecked());
    EXPECT_TRUE(back.YAutoScaleRight1->isChecked());
    EXPECT_TRUE(back.Chart1->yAxis->rangeReversed());
    EXPECT_EQ(back.Chart1->yAxis->label(), QStringLiteral("bar"));
    EXPECT_EQ(back.Chart1->yAxis2->label(), QStringLiteral("degC"));
    EXPECT_EQ(back.Span, (TSpan{1, 2, 3}));
    EXPECT_EQ(back.FormatIdx, 3);
    EXPECT_EQ(back.TimeTicker()->Pattern(), QStringLiteral("hh:nn:ss"));
    // the strip under the H4LS file's stacked axis carries the time title
    const QCPAxisRect* strip = back.Chart1->axisRects().back();
    EXPECT_EQ(strip->objectName(), QStringLiteral("TimeStrip"));
    EXPECT_EQ(strip->axis(QCPAxis::atBottom)->label(), QStringLiteral("Time (hh:mm:ss)"));
    EXPECT_TRUE(back.Config.Lines[0].Shown);
    EXPECT_DOUBLE_EQ(back.Config.Lines[0].Y, 80.5);
    EXPECT_EQ(back.Config.Lines[0].Colour, 0x0000FF);
    EXPECT_EQ(back.Config.Lines[0].Width, 3);
    EXPECT_FALSE(back.Config.Lines[1].Shown);
    EXPECT_DOUBLE_EQ(back.Config.Lines[2].Y, -50);
    EXPECT_FALSE(back.Config.ReportDateTime);
    EXPECT_EQ(back.Config.PointSize, 4);
    EXPECT_EQ(back.vst->header()->sectionSize(3), 133);
    EXPECT_TRUE(back.ShowTagName1->isChecked());
    EXPECT_TRUE(back.Chart1->legend->visible());
    ASSERT_EQ(back.Channels().count, 4);
    for (int i = 0; i < 3; ++i) { // the H4LS file's series is on its stacked axis
        // Index 1 is the LPX160 channel, the only one moved to the right axis. Both the record and
        // the axis its line is drawn on are compared, since either could be restored without the
        // other.
        const bool right = i == 1;
        EXPECT_EQ(back.Channels()[i]->Axis, right ? 1 : 0) << i;
        EXPECT_EQ(back.SeriesOf(i)->valueAxis(), right ? back.Chart1->yAxis2 : back.Chart1->yAxis) << i;
    }
    EXPECT_EQ(back.SeriesOf(3)->name(), QStringLiteral("line.h4d"));
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_FALSE(Main->Session.Modified()) << "reopening marks nothing";
}

TEST_F(LensChartOutLayout, WithoutTheSourcesTheChartIsEmptyAndKeepsTheSavedColoursForNewChannels) {
    Main->OpenDataFiles({WriteHostLog(File("plant.qdf"))});
    TfrmGraph& chart = NewChart();
    OutDrop(*Main, chart, {"PT-101", "DI-1"});
    ASSERT_EQ(chart.Channels().count, 2);
    // The first colour has three different bytes, so swapping red and blue anywhere on the way
    // would change it.
    chart.Channels()[0]->Colour = 0x123456;
    chart.Channels()[1]->Colour = 0x00FF00;
    Reopen(false);
    const std::vector<TfrmGraph*> charts = OutCharts(*Main);
    ASSERT_EQ(charts.size(), 1u);
    TfrmGraph& back = *charts[0];
    EXPECT_EQ(back.Channels().count, 0);
    // The saved colours wait in this list, in channel order, until channels are added.
    ASSERT_EQ(back.OwnColors.count, 2);
    EXPECT_EQ(back.OwnColors[0], 0x123456);
    EXPECT_EQ(back.OwnColors[1], 0x00FF00);
    Main->OpenDataFiles({File("plant.qdf")});
    // The tags are dropped in the saved order, and the new channels take the two colours one after
    // the other.
    OutDrop(*Main, back, {"PT-101", "DI-1"});
    ASSERT_EQ(back.Channels().count, 2);
    EXPECT_EQ(back.Channels()[0]->Colour, 0x123456u);
    EXPECT_EQ(back.Channels()[1]->Colour, 0x00FF00u);
}

TEST_F(LensChartOutLayout, GuardedBlocksOfAHandWrittenNodeAndTheLeftRangeThatIsNoNumber) {
    struct TCase {
        const char* Name;
        const char* Elements;
    };
    // The first node breaks one element in several blocks, and the second breaks the left range. A
    // block counts as a whole: the second line has a good width and Y but an unreadable colour, so
    // none of its values is taken. RightMax without RightMin is likewise not enough to change the
    // right range.
    const TCase cases[] = {
        {"guarded", "<Caption>G</Caption><LeftMin>1,5</LeftMin><LeftMax>9</LeftMax>"
                    "<RightMax>70</RightMax><PointSize>0</PointSize><Format>hh:nn:ss</Format>"
                    "<AuxShow_1>1</AuxShow_1><AuxColor_1>clBlue</AuxColor_1><AuxWidth_1>4</AuxWidth_1>"
                    "<AuxYValue_1>5.25</AuxYValue_1>"
                    "<AuxShow_2>1</AuxShow_2><AuxColor_2>nocolour</AuxColor_2><AuxWidth_2>5</AuxWidth_2>"
                    "<AuxYValue_2>3</AuxYValue_2>"
                    "<AuxShow_3>1</AuxShow_3><AuxColor_3>$0000FF00</AuxColor_3><AuxWidth_3>1</AuxWidth_3>"
                    "<AuxYValue_3>-2</AuxYValue_3><ReportIncludeDateTime>x</ReportIncludeDateTime>"},
        {"no number",
         "<Caption>N</Caption><LeftMin>low</LeftMin><LeftMax>9</LeftMax><PointSize>0</PointSize>"},
    };
    const std::string path = File("hand.qlp");
    std::string uis;
    for (const TCase& c : cases)
        uis += std::string("<UI TabIndex=\"0\"><ID>1</ID>") + c.Elements + "</UI>";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before OpenProject reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<QuorLens><Project><UIList>" << uis << "</UIList></Project></QuorLens>";
    ASSERT_TRUE(Main->OpenProject(path, false));
    const std::vector<TfrmGraph*> charts = OutCharts(*Main);
    ASSERT_EQ(charts.size(), 2u);
    const TfrmGraph& g = *charts[0];
    EXPECT_EQ(g.Chart1->yAxis->range(), QCPRange(1.5, 9)) << "a decimal comma reads";
    EXPECT_DOUBLE_EQ(g.RightMin, -50) << "no RightMin: the new window's range";
    EXPECT_EQ(g.Chart1->yAxis2->range(), QCPRange(-50, 50));
    // The file says 0. The value is raised to 1, the least point size the chart accepts from a
    // layout.
    EXPECT_EQ(g.Config.PointSize, 1);
    EXPECT_EQ(g.Chart1->xAxis->label(), QStringLiteral("Time (hh:mm:ss)"));
    EXPECT_TRUE(g.Config.Lines[0].Shown);
    // The names follow the same byte order as the numbers: clBlue is 0xFF0000, with blue in the
    // high byte.
    EXPECT_EQ(g.Config.Lines[0].Colour, 0xFF0000);
    EXPECT_EQ(g.Config.Lines[0].Width, 4);
    EXPECT_DOUBLE_EQ(g.Config.Lines[0].Y, 5.25);
    EXPECT_FALSE(g.Config.Lines[1].Shown) << "line 2's colour is no colour";
    // Colour 255, width 2 and Y 0 are what a new chart has, so the width 5 and the Y of 3 from the
    // node were dropped along with the colour.
    EXPECT_EQ(g.Config.Lines[1].Colour, 255);
    EXPECT_EQ(g.Config.Lines[1].Width, 2);
    EXPECT_DOUBLE_EQ(g.Config.Lines[1].Y, 0);
    EXPECT_TRUE(g.Config.Lines[2].Shown);
    // The dollar sign marks a hexadecimal number, so $0000FF00 reads as 0x00FF00.
    EXPECT_EQ(g.Config.Lines[2].Colour, 0x00FF00);
    EXPECT_TRUE(g.Config.ReportDateTime) << "block E falls back to 1";
    const TfrmGraph& n = *charts[1];
    EXPECT_EQ(n.windowTitle(), QStringLiteral("N")) << "the steps before the range stay";
    EXPECT_EQ(n.Config.PointSize, 1) << "what follows the range is read (a point size of at least 1)";
    EXPECT_EQ(n.Chart1->yAxis->range(), QCPRange(-50, 50));
    // one message for the project, naming the window and what it could not take
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("N: its left axis range (LeftMin \"low\", LeftMax \"9\") is not a number"),
              std::string::npos)
        << Errors[0];
    // The first chart's bad colour and bad date flag fall back silently; just the left range is
    // worth a message.
    EXPECT_EQ(Errors[0].find("G:"), std::string::npos) << Errors[0];
}

TEST_F(LensChartOutLayout, SavedChannelsComeBackFromTheirOwnFileAndLargeFileIdsMatch) {
    // two host logs with the same channel, a recorder whose identifier is above 2^31, an H4LS file
    Main->OpenDataFiles(
        {WriteHostLog(File("a.qdf")), WriteHostLog(File("b.qdf")), WriteH4ls(File("line.h4d"))});
    TLpxFile big;
    // As a signed 32-bit number this would be -1698898192. Written unsigned it is 2596069104, the
    // text looked for in the file below, and it must match the open file again when read.
    big.FileId = 0x9ABCDEF0u;
    // The recorder has twelve channels, of which one is in use, so its record carries a single
    // value.
    big.Channels.resize(12);
    big.Channels[0].InUse = true;
    big.Channels[0].TagName = "BIG";
    big.Records.push_back({});
    big.Records.back().Time = 700000000;
    big.Records.back().Values = {1.0f};
    big.Write(File("big.lrd"));
    Main->OpenDataFiles({File("big.lrd")});
    TfrmGraph& chart = NewChart();
    // the channel of the second log
    TDAQListModel& model = *Main->frmDAQList->Model;
    QItemSelectionModel* selection = Main->frmDAQList->vst->selectionModel();
    selection->clearSelection();
    // The second top-level node is b.qdf. It is picked by position because both logs hold the same
    // tags, and choosing by tag would select the channel in each of them.
    selection->select(model.IndexOf(model.TopLevel()[1]->Children[0].get()),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    chart.AddChannels(Main->frmDAQList->vst);
    // A second drop adds to the chart and keeps the channel from b.qdf in front. BIG is named
    // first here, but line.h4d comes first in the tree and so also in the chart.
    OutDrop(*Main, chart, {"BIG", "line.h4d"});
    ASSERT_EQ(chart.Channels().count, 3);
    EXPECT_NE(chart.Channels()[0]->Name.find("b.qdf"), std::string::npos);
    const std::string path = Reopen(true);
    EXPECT_NE(OutBytes(path).find("ulId=\"2596069104\""), std::string::npos) << "written unsigned";
    const std::vector<TfrmGraph*> charts = OutCharts(*Main);
    ASSERT_EQ(charts.size(), 1u);
    ASSERT_EQ(charts[0]->Channels().count, 3);
    // The tag alone would fit a.qdf as well, so this shows that the file takes part in the match.
    EXPECT_NE(charts[0]->Channels()[0]->Name.find("b.qdf"), std::string::npos)
        << "its own file, not the first in the tree";
    EXPECT_EQ(charts[0]->SeriesOf(1)->name(), QStringLiteral("line.h4d"));
    EXPECT_EQ(charts[0]->SeriesOf(2)->name(), QStringLiteral("BIG"));
}

// ---- image, picture and picture report

TEST(LensChartOutImage, FilesUnderOtherNamesClipboardFormatsAndAFailingSave) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A"});
    const std::string kept = OutKeptDir();
    std::vector<std::string> errors;
    // The lambda refers to the local list, so the chart must not report an error after this test
    // has ended.
    chart.ShowError = [&](const std::string& text) { errors.push_back(text); };
    struct TCase {
        const char* Asked;
        int Filter;
        const char* Written;
    };
    // The chosen filter decides the format, and the typed suffix is replaced by the one that
    // belongs to it: filter 0 writes .bmp and filter 1 writes .pdf.
    for (const TCase& c : {TCase{"chart.png", 0, "chart.bmp"}, TCase{"chart.wmf", 0, "chart.bmp"},
                           TCase{"chart.txt", 1, "chart.pdf"}}) {
        // The folder is kept between runs, so the old file is removed first; otherwise its
        // existence would prove nothing.
        std::filesystem::remove(kept + "/" + c.Written);
        // Stands in for the file dialog. It returns the name and passes the chosen filter back
        // through its reference parameter.
        chart.AskSaveName = [&](int& filter) {
            filter = c.Filter;
            return kept + "/" + c.Asked;
        };
        // The argument selects the target: 0 a file, 1 the clipboard as a bitmap, 2 the clipboard
        // as a bitmap together with a PDF.
        chart.SaveRunClick(0);
        EXPECT_FALSE(std::filesystem::exists(kept + "/" + c.Asked));
        ASSERT_TRUE(std::filesystem::exists(kept + "/" + c.Written)) << c.Written;
    }
    const QImage bmp(QString::fromStdString(kept + "/chart.bmp"));
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(OutBytes(kept + "/chart.bmp").substr(0, 2), "BM") << "a bitmap under the bitmap's suffix";
    // The saved image has the size of the chart on the screen, so showing the legend for the file
    // must not enlarge it.
    EXPECT_EQ(bmp.size(), chart.Chart1->size());
    // the legend the window hides names the lines in the file, and is hidden again after
    ASSERT_FALSE(chart.Chart1->legend->visible());
    const auto legendRows = [&](const QImage& image) {
        // the first line's colour below the time axis' labels, where the legend's row sits
        const QColor line = QvColor(int32_t(chart.Channels()[0]->Colour));
        int found = 0;
        // The 30 pixels skip the time labels under the plot, and the curves themselves stay above
        // this limit. What remains in the line's colour can come from the legend. The function
        // counts pixels, not rows, so the checks just ask for none or some.
        const int below = chart.Chart1->xAxis->axisRect()->bottom() + 30;
        for (int y = below; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += image.pixelColor(x, y) == line ? 1 : 0;
        return found;
    };
    EXPECT_GT(legendRows(bmp), 0) << "the legend in the saved image";
    EXPECT_FALSE(chart.Chart1->legend->visible());
    // A new picture of the live chart shows that the plot as well as the flag is back to its
    // former state.
    EXPECT_EQ(legendRows(chart.Chart1->toPixmap().toImage()), 0) << "none on the screen";
    EXPECT_EQ(OutBytes(kept + "/chart.pdf").substr(0, 5), "%PDF-");
    // cancelled: nothing
    chart.AskSaveName = [](int&) { return std::string(); };
    chart.SaveRunClick(0);
    EXPECT_TRUE(errors.empty());
    // a path that cannot be written
    chart.AskSaveName = [](int& filter) {
        filter = 0;
        // Folders cannot be created under /proc, so saving fails there whatever rights the user
        // running the test has.
        return std::string("/proc/no-such-folder/chart.bmp");
    };
    chart.SaveRunClick(0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/proc/no-such-folder/chart.bmp"), std::string::npos);

    chart.SaveRunClick(1);
    const QMimeData* bitmap = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->hasImage());
    EXPECT_FALSE(bitmap->hasFormat(QStringLiteral("application/pdf")));
    chart.SaveRunClick(2);
    // Fetched again, because copying replaces the clipboard's contents and the earlier pointer
    // belongs to the old ones.
    const QMimeData* both = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->hasImage());
    EXPECT_TRUE(both->data(QStringLiteral("application/pdf")).startsWith("%PDF-"));
}

TEST(LensChartOutImage, ThePictureHasAnOpaqueLegendAndTheLegendIsSemiTransparentAgain) {
    TTrendRig rig;
    LoadAllKinds(rig);
    // The settings are written before the chart is opened, since the chart takes them when it is
    // made. They are what makes the legend visible from the start.
    rig.Program.WriteConfig("[QLens]\nShowTagPanel=1\nShowTagChecked=1\n");
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101"});
    ASSERT_TRUE(chart.Chart1->legend->visible());
    // a black plot behind the legend shows through a semi-transparent one
    chart.Chart1->setBackground(Qt::black);
    // Redraws at once, so that the legend has its final place before its rectangle is read.
    chart.Chart1->replot();
    const QRect legend = chart.Chart1->legend->outerRect();
    const std::unique_ptr<QPicture> picture = chart.GetPicture();
    ASSERT_NE(picture, nullptr);
    // Recording makes the legend opaque and must put the old brush back. An alpha of 77 out of 255
    // is about 30 percent.
    EXPECT_EQ(chart.Chart1->legend->brush().color().alpha(), 77);
    QImage image(chart.Chart1->size(), QImage::Format_RGB32);
    // Black behind the picture makes the check strict: a legend recorded semi-transparent would
    // come out dark grey, not white.
    image.fill(Qt::black);
    {
        // The painter must end before the image is read, which the closing of this block ensures.
        QPainter p(&image);
        picture->play(&p);
    }
    // a point inside the legend's frame and away from its texts
    const QColor inside = image.pixelColor(legend.right() - 3, legend.top() + 3);
    EXPECT_EQ(inside, QColor(Qt::white)) << "opaque";
    const QImage live = chart.Chart1->toPixmap().toImage();
    // White at 77 / 255 over black gives about 77, far below the limit of 200, while an opaque
    // legend would give 255.
    EXPECT_LT(live.pixelColor(legend.right() - 3, legend.top() + 3).red(), 200) << "semi-transparent";
}

TEST(LensChartOutImage, PrintingTwiceGivesTwoPagesAndTheDateLineFollowsTheFlag) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A"});
    chart.Config.Name = "Boiler trend";
    // The preview is not modal, so the call returns at once and needs no handler set up in
    // advance, unlike the settings dialog.
    chart.PrintClick();
    ASSERT_NE(chart.PictureReportPreview(), nullptr);
    EXPECT_TRUE(chart.PictureReportPreview()->isVisible());
    EXPECT_FALSE(chart.PictureReportPreview()->isModal());
    chart.Config.ReportDateTime = false;
    // The second print adds a page to the same report. The first page keeps the date line although
    // the flag is off by now, because the flag is read when a page is made.
    chart.PrintClick();
    TfrmPreviewFR& report = *chart.PictureReport();
    EXPECT_EQ(report.PageCount(), 2);
    const std::string pdf = OutKeptDir() + "/picture_report.pdf";
    QString error;
    ASSERT_TRUE(report.SavePdf(QString::fromStdString(pdf), &error)) << error.toStdString();
    const std::vector<QImage> pages =
        RenderPdf(QString::fromStdString(pdf), 60, QString::fromStdString(pdf + "-page"));
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const QImage& page = pages[i];
        EXPECT_GT(page.width(), page.height()) << "landscape";
        // the date line's rule at 30 mm from the top (10 mm margin + 20 mm) shows on page 1 only
        const int y = int(std::lround(30.0 / 210.0 * page.height()));
        const int x = page.width() / 2;
        // Two rows on either side allow for rounding when the page is drawn at this low
        // resolution, where a thin line can land in a neighbouring row.
        bool dark = false;
        for (int dy = -2; dy <= 2; ++dy)
            dark = dark || page.pixelColor(x, y + dy).lightness() < 128;
        EXPECT_EQ(dark, i == 0) << "page " << i + 1;
        CheckScreenshot(page, QStringLiteral("lens_picture_report_%1.png").arg(i + 1), 0.05);
    }
    chart.PictureReportPreview()->close();
}

// ---- settings dialog

namespace {

// Opens the chart's settings dialog, lets edit change it and closes it with OK or Cancel.
bool RunSettings(TfrmGraph& chart, const std::function<void(TfrmGraphCfg&)>& edit, bool ok = true) {
    // Set up before the dialog opens, because SetCfgClick does not return until it is closed. The
    // edit runs inside that call, so the references held by this handler are still valid.
    WhenModal(QString::fromLatin1(TfrmGraphCfg::DialogName), [&](QWidget* w) {
        auto& d = *static_cast<TfrmGraphCfg*>(w);
        edit(d);
        (ok ? d.btnOk : d.btnCancel)->click();
    });
    // True after OK and false after Cancel. OK counts as true even when a limit in the dialog
    // could not be read.
    return chart.SetCfgClick();
}

} // namespace

TEST(LensChartOutSettings, OkWritesTheRecordAndTheChartAppliesItsPartAsATable) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A"});
    struct TCase {
        const char* Name;
        std::function<void(TfrmGraphCfg&)> Edit;
        std::function<void(TfrmGraph&)> Check;
    };
    // The cases run in order on one chart and build on each other. The second expects the index
    // stored by the first, and the last one expects the lower limit 0 that the fourth had set.
    const TCase cases[] = {
        {"format index 5, then a typed pattern",
         [](TfrmGraphCfg& d) {
             d.cbxType->setCurrentIndex(5);
             EXPECT_EQ(d.edtFormat->text(), QStringLiteral("nn.ss.zzz"));
             // A typed pattern applies to the axis but does not change the stored index. The next
             // case opens the dialog again and finds the pattern of index 5 instead of the typed
             // one.
             d.edtFormat->setText(QStringLiteral("hh:nn"));
         },
         [](TfrmGraph& c) {
             EXPECT_EQ(c.FormatIdx, 5);
             EXPECT_EQ(c.TimeTicker()->Pattern(), QStringLiteral("hh:nn"));
             EXPECT_EQ(c.Chart1->xAxis->label(), QStringLiteral("Time (hh:mm)"));
         }},
        {"the pattern of the stored index when opened again",
         [](TfrmGraphCfg& d) { EXPECT_EQ(d.edtFormat->text(), QStringLiteral("nn.ss.zzz")); },
         [](TfrmGraph& c) { EXPECT_EQ(c.TimeTicker()->Pattern(), QStringLiteral("nn.ss.zzz")); }},
        {"share 250, width 3, points 7",
         [](TfrmGraphCfg& d) {
             // A share above 100 is cut to 100, as the check below shows.
             d.edtDIAxis->setText(QStringLiteral("250"));
             d.udLineWidth->setValue(3);
             d.udPointSize->setValue(7);
             d.cbxShowPoint->setChecked(true);
         },
         [](TfrmGraph& c) {
             EXPECT_EQ(c.DIAxisShare, 100);
             for (int i = 0; i < 2; ++i) {
                 EXPECT_EQ(c.SeriesOf(i)->pen().width(), 3);
                 // The diameter is twice the setting plus the middle pixel: 2 * 7 + 1 = 15.
                 EXPECT_EQ(c.SeriesOf(i)->scatterStyle().size(), 15) << "7 on each side of the point";
             }
             EXPECT_TRUE(c.ShowPoint1->isChecked());
         }},
        {"left range fixed at 0 to 100, right automatic, titles, span",
         [](TfrmGraphCfg& d) {
             d.cbxLeftAuto->setChecked(false);
             d.cbxRightAuto->setChecked(true);
             d.edtLeftMin->setText(QStringLiteral("0"));
             d.edtLeftMax->setText(QStringLiteral("100"));
             d.edtLeftTitle->setText(QStringLiteral("bar"));
             // The three span edits cover an empty text, a text that is no number and a good
             // value. They give 0, 1 and 30, so the minutes' default differs from that of the
             // hours.
             d.edtHour->setText(QString());
             d.edtMin->setText(QStringLiteral("x"));
             d.edtSec->setText(QStringLiteral("30"));
             d.edtName->setText(QStringLiteral("Boiler"));
         },
         [](TfrmGraph& c) {
             EXPECT_EQ(c.Chart1->yAxis->range(), QCPRange(0, 100));
             EXPECT_FALSE(c.YAutoScale1->isChecked());
             EXPECT_TRUE(c.YAutoScaleRight1->isChecked());
             EXPECT_EQ(c.Chart1->yAxis->label(), QStringLiteral("bar"));
             EXPECT_EQ(c.Span, (TSpan{0, 1, 30})) << "empty and bad span edits take their defaults";
             EXPECT_EQ(c.windowTitle(), QStringLiteral("Boiler"));
             EXPECT_EQ(c.Config.Name, "Boiler");
         }},
        {"an upper Y that is no number",
         [](TfrmGraphCfg& d) {
             d.cbxAuxShow[0]->setChecked(true);
             // Reading the record stops at this value. The show flag was taken before it; the
             // line's Y, colour and width, the second line, the title and the date flag come after
             // it and keep their old values. The axis limit and the line width are applied
             // separately and still take effect.
             d.edtAuxY[0]->setText(QStringLiteral("high"));
             d.edtAuxWidth[0]->setText(QStringLiteral("5"));
             SetPanelColour(d.pnlAux[0], 0x00FF00);
             d.cbxAuxShow[1]->setChecked(true);
             d.edtAuxY[1]->setText(QStringLiteral("3"));
             d.edtLeftTitle->setText(QStringLiteral("psi"));
             d.cbxIncludeDateTime->setChecked(false);
             d.edtLeftMax->setText(QStringLiteral("80"));
             d.udLineWidth->setValue(2);
         },
         [](TfrmGraph& c) {
             const TReferenceLine& upper = c.Config.Lines[0];
             EXPECT_TRUE(upper.Shown) << "the new show flag";
             EXPECT_DOUBLE_EQ(upper.Y, 0);
             EXPECT_EQ(upper.Colour, 255);
             EXPECT_EQ(upper.Width, 2);
             EXPECT_FALSE(c.Config.Lines[1].Shown) << "after it: as it was";
             EXPECT_EQ(c.Config.LeftTitle, "bar");
             EXPECT_TRUE(c.Config.ReportDateTime);
             // The lower limit 0 is left from an earlier case; this one changed just the upper
             // limit.
             EXPECT_EQ(c.Chart1->yAxis->range(), QCPRange(0, 80)) << "the chart's part still applies";
             EXPECT_EQ(c.SeriesOf(0)->pen().width(), 2);
         }},
    };
    // the record as the layout and the dialog left it
    chart.Config.LeftTitle = "bar";
    for (const TCase& c : cases) {
        // Adds the case's name to any failure inside the edit and check functions, whose line
        // numbers alone would not tell which case was running.
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(RunSettings(chart, c.Edit));
        c.Check(chart);
    }
    // an axis limit that is no number: reported, nothing more applied
    std::vector<std::string> errors;
    chart.ShowError = [&](const std::string& text) { errors.push_back(text); };
    // Here the bad text stands in an axis limit, which belongs to the part the chart applies
    // itself. That part stops at the limit, so the 45 seconds typed after it are not taken and the
    // span keeps its 30.
    EXPECT_TRUE(RunSettings(chart, [](TfrmGraphCfg& d) {
        d.edtRightMin->setText(QStringLiteral("low"));
        d.edtSec->setText(QStringLiteral("45"));
    }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("low"), std::string::npos);
    EXPECT_EQ(chart.Span.Sec, 30);
}

TEST(LensChartOutSettings, CancelKeepsTheColourPanelsAndTheAxisRadioGroup) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A", "R16-A"});
    const bool ok = RunSettings(
        chart,
        [](TfrmGraphCfg& d) {
            // Replaces the colour dialog. It is given the panel's present colour as a preset and
            // returns the choice; the optional result leaves room for no choice at all.
            d.ChooseColour = [](const QColor& preset) -> std::optional<QColor> {
                EXPECT_EQ(preset, QColor(255, 0, 0)) << "preset with the record's colour";
                return QColor(0, 0, 255);
            };
            d.PanelDoubleClick(1);
            // QColor(0, 0, 255) is blue, which becomes 0xFF0000 in the chart's byte order.
            EXPECT_EQ(PanelColour(d.pnlAux[1]), 0xFF0000);
            // The first and third rows are selected and the second is not, so the check can see
            // that the radio group changes selected rows alone.
            d.vst->topLevelItem(0)->setSelected(true);
            d.vst->topLevelItem(2)->setSelected(true);
            // Writes the axis into the channels' records at once and not at OK, which is why the
            // change survives the Cancel.
            d.RadioGroup1Click(1);
            EXPECT_EQ(d.vst->topLevelItem(0)->foreground(1).color(), QColor(Qt::red));
            EXPECT_EQ(d.vst->topLevelItem(1)->text(3), QStringLiteral("Left"));
            d.edtLeftMin->setText(QStringLiteral("-7"));
        },
        false);
    EXPECT_FALSE(ok);
    // The double click writes the colour straight to the chart's record, like the radio group does
    // with the axis.
    EXPECT_EQ(chart.Config.Lines[1].Colour, 0xFF0000) << "blue, kept";
    EXPECT_EQ(chart.Channels()[0]->Axis, 1);
    EXPECT_EQ(chart.Channels()[1]->Axis, 0);
    EXPECT_EQ(chart.Channels()[2]->Axis, 1);
    EXPECT_DOUBLE_EQ(chart.LeftMin, -50) << "the rest is not read";
    // The record already says right while the line is still drawn on the left axis. The two agree
    // again once a later OK applies the records, even if nothing was edited.
    EXPECT_EQ(chart.SeriesOf(0)->valueAxis(), chart.Chart1->yAxis) << "the lines move at the next OK";
    ASSERT_TRUE(RunSettings(chart, [](TfrmGraphCfg&) {}));
    EXPECT_EQ(chart.SeriesOf(0)->valueAxis(), chart.Chart1->yAxis2);
    EXPECT_EQ(chart.SeriesOf(2)->valueAxis(), chart.Chart1->yAxis2);
}

TEST(LensChartOutSettings, ThePagesOfTheDialog) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A", "DI-1"});
    RunSettings(chart, [](TfrmGraphCfg& d) {
        // The pictures are taken inside the handler, while the dialog is open, and are numbered 0
        // to 3 like the pages.
        for (int page = 0; page < 4; ++page) {
            d.PageControl1->setCurrentIndex(page);
            // The page just switched to needs its layout and paint events before it is grabbed.
            QApplication::processEvents();
            CheckScreenshot(d.grab().toImage(), QStringLiteral("lens_chart_settings_%1.png").arg(page));
        }
    });
}

} // namespace lens
