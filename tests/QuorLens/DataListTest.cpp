// The file list and the channel list on real files, opened the ways a user opens them: the file
// list's opening rules and copy text, the channel list's nodes, columns, painting and drags, the
// open dialog, drops on the first work space, a second program start, the cancel of a long
// conversion, the pictures of both lists and the files kept for an outside reader.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QLocalServer>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <random>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ClsChannelCells.h"
#include "ClsFileInfo.h"
#include "ClsHandOver.h"
#include "ClsInstanceMark.h"
#include "ClsLensEntry.h"
#include "ClsLensTreeView.h"
#include "ClsReadProgress.h"
#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "FormMsg.h"
#include "LensDataFiles.h"
#include "LensFixture.h"
#include "LensProcess.h"
#include "common/ModalDriver.h"

namespace lens {

using namespace lensdata;

namespace {

// A folder of data files of every kind.
class TDataFolder {
public:
    // Only joins the name to the temporary folder. Nothing is created, so a test can use the
    // result for a file that is absent.
    std::string Path(const std::string& name) const { return (Folder.path / name).string(); }
    // Writes a host file whose channels differ in tag, name, address and ramp start. Channel index
    // 1 becomes "AI 1" with address 2 and a ramp argument of 100; with ten records the channel
    // list shows it from 08:01:40 to 08:01:49, so other defaults here change the texts the tests
    // expect.
    std::string Qdf(const std::string& name, int channels = 2, int records = 10) const {
        TQdfFile f;
        for (int c = 0; c < channels; ++c) {
            TQdfChannel channel;
            channel.TagName = "tag" + std::to_string(c);
            channel.Name = "AI " + std::to_string(c);
            channel.Address = c + 1;
            channel.Records = Ramp(records, c * 100);
            f.Channels.push_back(channel);
        }
        const std::string path = Path(name);
        // The name may carry a subfolder such as "a/data.qdf", and the folder has to exist before
        // the file is written into it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        f.Write(path);
        return path;
    }
    // Writes a recorder file with 16 or 12 channel entries, of which those named in inUse are
    // switched on. The indexes count from zero and address the entries directly, so they must stay
    // below 16 or 12.
    std::string Lpx(const std::string& name, bool lpx1600, const std::vector<int>& inUse) const {
        TLpxFile f;
        f.LPX1600 = lpx1600;
        f.ModelText = lpx1600 ? "LPX1600 Rev2" : "LPX160";
        f.Channels.resize(lpx1600 ? 16 : 12);
        int k = 0;
        for (const int c : inUse) {
            TLpxChannelEntry& e = f.Channels[size_t(c)];
            e.InUse = true;
            e.TagName = "REC" + std::to_string(c);
            // The first channel in use gets another input type and unit than the rest, so that the
            // list has two kinds of text to show: "TC-K" with "'C" for the first, "+/-60mV" with
            // "User9" for the others.
            e.InputType = uint8_t(k == 0 ? 6 : 20);
            e.Unit = uint8_t(k == 0 ? 0 : 73);
            ++k;
        }
        TLpxRecord r;
        // A record carries one value for each channel in use, not for each entry: {2, 5} gives two
        // values per record although the file has 12 entries.
        r.Values.assign(inUse.size(), 1.5f);
        f.Records.assign(3, r);
        const std::string path = Path(name);
        f.Write(path);
        return path;
    }
    std::string H4d(const std::string& name) const {
        TH4lsFile f;
        f.Values = {300, 0x0500, 400};
        const std::string path = Path(name);
        f.Write(path);
        return path;
    }
    TTempFolder Folder{"qv-lens-files-"};
};

// Reads the captions through the model's display role, so a test compares what the tree would
// show. Children are left out.
std::vector<std::string> TopCaptions(const TNodeTreeModel& model) {
    std::vector<std::string> captions;
    for (const auto& node : model.TopLevel())
        captions.push_back(model.data(model.IndexOf(node.get()), Qt::DisplayRole).toString().toStdString());
    return captions;
}

// Gives the cell as text. A role without data comes back as an empty string, so a comparison with
// "" cannot tell an empty cell from one that has no value.
std::string Cell(const TNodeTreeModel& model, const TTreeNode* node, int column, int role = Qt::DisplayRole) {
    return model.data(model.IndexOf(node, column), role).toString().toStdString();
}

// A standalone file list whose messages are noted.
struct TFileList {
    TFileList() {
        // Taking over ShowMessage keeps the modal box from opening, which would hold up a test
        // that does not answer it. The handler points at this object, and the tests read and clear
        // Messages between steps.
        List.ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
    }
    TfrmDataFiles List;
    std::vector<std::string> Messages;
};

} // namespace

// One list goes through all the steps, so the two counts in a row include what the rows before it
// added, and a row cannot be moved without changing them.
TEST(LensDataFileList, TheWholePathRuleTheExtensionRuleAndWhatFailsChangesNothing) {
    TDataFolder files;
    TFileList f;
    const std::string first = files.Qdf("a/data.qdf");
    // The link has a name of its own but leads to the first file, so comparing path texts alone
    // would list the file twice.
    std::filesystem::create_symlink(first, files.Path("link.qdf"));
    // Building the table writes the .qdf files made through Qdf; the Path rows are only names.
    // REPORT.CSV is not written at all and is still listed, and notes.txt is ignored rather than
    // failed, so for these two the extension decides before the disk is asked. After the CSV row
    // the counts part: 4 sources, 5 captions.
    const struct {
        std::string Path;
        TOpenResult Result;
        int Sources;  // in the source list afterwards
        int Captions; // in the tree afterwards
        const char* Message;
    } steps[] = {
        {first, TOpenResult::Listed, 1, 1, nullptr},
        {files.Qdf("b/data.qdf"), TOpenResult::Listed, 2, 2, nullptr}, // the same name in another folder
        {first, TOpenResult::SameFile, 2, 2, "Same File"},
        {files.Path("b/../a/data.qdf"), TOpenResult::SameFile, 2, 2, "Same File"}, // the same file
        {files.Path("link.qdf"), TOpenResult::SameFile, 2, 2, "Same File"},        // its link
        {files.Qdf("c/a.qdf"), TOpenResult::Listed, 3, 3, nullptr},
        {files.Qdf("d/xa.qdf"), TOpenResult::Listed, 4, 4, nullptr},    // a.qdf in its name is no matter
        {files.Path("REPORT.CSV"), TOpenResult::Listed, 4, 5, nullptr}, // listed, never a source
        {files.Path("REPORT.CSV"), TOpenResult::SameFile, 4, 5, "Same File"},
        {files.Path("notes.txt"), TOpenResult::Ignored, 4, 5, nullptr},
        {files.Path("missing.qdf"), TOpenResult::Failed, 4, 5, "Cannot open file"},
        {files.Path("short.h4d"), TOpenResult::Failed, 4, 5, "fewer than the 32 bytes"},
        {files.Path("short.lrd"), TOpenResult::Failed, 4, 5, nullptr}, // the recorder files say nothing
    };
    // The table holds just the paths of these two files, so it is enough that they exist before
    // the loop opens them.
    WriteBytes(files.Path("short.h4d"), "x");
    WriteBytes(files.Path("short.lrd"), "LPX160");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Path);
        f.Messages.clear();
        EXPECT_EQ(f.List.OpenDataFile(step.Path), step.Result);
        EXPECT_EQ(f.List.Sources.Count(), step.Sources);
        EXPECT_EQ(int(f.List.Model->TopLevel().size()), step.Captions);
        // A null message means that the step must stay silent. A text means exactly one message
        // that contains it.
        if (step.Message) {
            ASSERT_EQ(f.Messages.size(), 1u);
            EXPECT_NE(f.Messages[0].find(step.Message), std::string::npos) << f.Messages[0];
        } else {
            EXPECT_TRUE(f.Messages.empty()) << f.Messages.front();
        }
    }
    EXPECT_EQ(TopCaptions(*f.List.Model),
              (std::vector<std::string>{"data.qdf", "data.qdf", "a.qdf", "xa.qdf", "REPORT.CSV"}));
    // the CSV file's line says why it has no channels
    const TTreeNode* csv = f.List.Model->TopLevel().back().get();
    // Checked before the child is read, since index(0, 0) below the node would otherwise give an
    // invalid index and an empty text.
    ASSERT_EQ(csv->Children.size(), 1u);
    EXPECT_NE(f.List.Model->index(0, 0, f.List.Model->IndexOf(csv))
                  .data()
                  .toString()
                  .toStdString()
                  .find("CSV: listed only, not analysed"),
              std::string::npos);
}

TEST(LensDataFileList, ClearAllThenTheSameFileOpensAgainAndCtrlCCopiesEveryNode) {
    TDataFolder files;
    TFileList f;
    const std::string qdf = files.Qdf("plant.qdf");
    ASSERT_EQ(f.List.OpenDataFile(qdf), TOpenResult::Listed);
    ASSERT_EQ(f.List.OpenDataFile(files.H4d("probe.h4d")), TOpenResult::Listed);
    // False collapses every node, as true opens them in the picture test. The copied text must not
    // depend on what is open in the tree.
    f.List.ExpandAll(nullptr, false);
    // The copy format: a file's caption at the start of the line, its info lines after one tab,
    // and CR LF after each line, the last one included.
    std::string expected = "plant.qdf\r\n";
    // The host file's lines are taken from the loaded object itself, so this test pins their order
    // and layout in the copy, not their wording.
    for (const TInfoLine& line :
         QdfInfoLines(*static_cast<TChData_List*>(f.List.Sources.Entries()[0].Object)))
        expected += "\t" + line.Text + "\r\n";
    expected += "probe.h4d\r\n\tVersion : " + LocaleGeneralText(1.5) + "\r\n\tNum : 42\r\n";
    EXPECT_EQ(f.List.ClipboardText(), expected);
    f.List.show();
    f.List.vst->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(f.List.vst, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected) << "collapsed nodes included";
    // Emptied again so that the menu's copy cannot pass on the text the key press left behind.
    QApplication::clipboard()->clear();
    // The menu's actions are taken by position: 0 expands, 1 collapses, 2 copies. An action
    // inserted before them breaks these lines.
    f.List.PopupMenu->actions().at(2)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
    EXPECT_EQ(f.List.PopupMenu->actions().at(0)->text(), QStringLiteral("Expand All"));
    EXPECT_EQ(f.List.PopupMenu->actions().at(1)->text(), QStringLiteral("Collapse All"));

    f.List.ClearAll();
    EXPECT_EQ(f.List.Sources.Count(), 0);
    EXPECT_TRUE(f.List.Model->TopLevel().empty());
    // Had ClearAll left the path behind in the source list, this open would answer SameFile
    // instead of Listed.
    EXPECT_EQ(f.List.OpenDataFile(qdf), TOpenResult::Listed);
    EXPECT_EQ(f.List.Sources.Count(), 1);
    EXPECT_EQ(TopCaptions(*f.List.Model), std::vector<std::string>{"plant.qdf"});
}

// The loss of the tail is reported, yet the open still counts as Listed: the intact channel and
// the complete records of the cut one are kept.
TEST(LensDataFileList, ADamagedFileIsListedWithWhatIsIntactAndTheBoxSaysWhere) {
    TDataFolder files;
    TQdfFile file;
    file.Channels.push_back({});
    file.Channels[0].Records = Ramp(10);
    file.Channels.push_back(file.Channels[0]);
    // Both indexes count from zero, so the file stops five bytes into the fourth record of the
    // second channel. Records 0 to 2 are whole, which the message gives as "channel 2: 3 of its 10
    // records".
    file.Write(files.Path("cut.qdf"), file.RecordOffset(1, 3) + 5);
    TfrmDataFiles list; // the common message box
    std::string shown;
    // Has to be set up before the open, because the modal box holds OpenDataFile until it is
    // closed. The text is copied out before the click, while the box still stands.
    WhenModal(QStringLiteral("frmMsg"), [&](QWidget* box) {
        shown = static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString();
        static_cast<TfrmMsg*>(box)->btnOk->click();
    });
    EXPECT_EQ(list.OpenDataFile(files.Path("cut.qdf")), TOpenResult::Listed);
    EXPECT_NE(shown.find("ends inside the records of channel 2: 3 of its 10 records are complete"),
              std::string::npos)
        << shown;
    const auto* source = static_cast<TChData_List*>(list.Sources.Entries()[0].Object);
    ASSERT_EQ(source->Channels.size(), 2u);
    EXPECT_EQ(source->Channels[1]->RecordsHeld(), 3);
}

namespace {

// The order of the members matters at the end: they go in reverse, so the channel list, whose H4LS
// node points at the object loaded by the file list, is gone before the file list is.
struct TAllKinds {
    TDataFolder Files;
    TFileList Files1;
    TfrmDAQList Channels;
    // The opening order fixes the top-level positions that the tests index: 0 host, 1 LPX160, 2
    // LPX1600, 3 H4LS. A failed ASSERT in here leaves only this method, and the calling test runs
    // on.
    void OpenAll() {
        for (const std::string& path : {Files.Qdf("host.qdf"), Files.Lpx("r160.lrd", false, {2, 5}),
                                        Files.Lpx("r1600.lrd", true, {0, 15}), Files.H4d("probe.h4d")})
            ASSERT_EQ(Files1.List.OpenDataFile(path), TOpenResult::Listed) << path;
        Channels.SetDataList(Files1.List.Sources.Entries());
    }
};

} // namespace

TEST(LensDataChannelList, NodesAndColumnsOfEachSourceType) {
    TAllKinds k;
    k.OpenAll();
    const TDAQListModel& m = *k.Channels.Model;
    ASSERT_EQ(m.TopLevel().size(), 4u);
    EXPECT_EQ(m.columnCount(), 13);
    const TTreeNode* host = m.TopLevel()[0].get();
    const TTreeNode* r160 = m.TopLevel()[1].get();
    const TTreeNode* r1600 = m.TopLevel()[2].get();
    const TTreeNode* h4 = m.TopLevel()[3].get();
    ASSERT_EQ(host->Children.size(), 2u);
    ASSERT_EQ(r160->Children.size(), 2u);
    ASSERT_EQ(r1600->Children.size(), 2u);
    EXPECT_TRUE(h4->Children.empty());
    // Reads a whole row so that columns which must stay empty are compared as well as the filled
    // ones.
    const auto row = [&](const TTreeNode* node) {
        std::vector<std::string> cells;
        for (int c = 0; c < 13; ++c)
            cells.push_back(Cell(m, node, c));
        return cells;
    };
    using R = std::vector<std::string>;
    EXPECT_EQ(row(host), (R{"1", "host.qdf", "", "", "", "", "", "", "", "", "", "", ""}));
    // The times come from the ramp of channel index 1: ten records one second apart last from
    // 08:01:40 to 08:01:49, so the duration is 9 seconds, not 10.
    EXPECT_EQ(row(host->Children[1].get()),
              (R{"2", "host.qdf", "Node Slave", "2", "AI 1", "tag1", "AI", "Float", "bar",
                 "2026-03-14 08:01:40", "2026-03-14 08:01:49", "00 00:00:09", "pressure"}));
    EXPECT_EQ(row(r160), (R{"2", "r160.lrd", "LPX160", "", "", "", "", "", "", "", "", "", ""}));
    // A recorder channel's number is its place among the channels in use. REC2 and REC5 are
    // therefore numbered 1 and 2, and the file name is left to the parent row.
    EXPECT_EQ(row(r160->Children[0].get()),
              (R{"1", "", "", "", "", "REC2", "TC-K", "", "'C", "", "", "", ""}));
    EXPECT_EQ(row(r160->Children[1].get()),
              (R{"2", "", "", "", "", "REC5", "+/-60mV", "", "User9", "", "", "", ""}));
    EXPECT_EQ(row(r1600->Children[1].get())[5], "REC15");
    EXPECT_EQ(row(h4), (R{"4", "probe.h4d", "H4LS", "7", "", "", "", "RTD", "'F", "08.03.15 14:30",
                          "08.03.15 15:30", "", ""}));
    // The node objects the windows read.
    const auto* c2 = Record<TDAQData_Info>(r160->Children[1].get());
    // The type has to be settled before LPX160() is read, since the same node record also serves
    // the other kinds of source.
    ASSERT_EQ(c2->Type, stLPX160);
    // Channel is the zero-based entry in the file and Slot the place among those in use. With {2,
    // 5} in use, entry 5 has slot 1, and its value is the second one in each record.
    EXPECT_EQ(c2->LPX160()->Channel, 5);
    EXPECT_EQ(c2->LPX160()->Slot, 1);
    EXPECT_EQ(c2->LPX160()->StartTime[0], 2000);
    EXPECT_EQ(c2->LPX160()->Records->Count(), 3);
    const auto* hostChannel = Record<TDAQData_Info>(host->Children[0].get());
    const auto* source = static_cast<TChData_List*>(k.Files1.List.Sources.Entries()[0].Object);
    // A host node has a channel object of its own but shares the records with the loaded file, so
    // the bulk of the data exists once while the two channel objects stay separate.
    EXPECT_NE(hostChannel->HostChannel(), source->Channels[0].get()) << "the node holds a copy";
    EXPECT_EQ(hostChannel->HostChannel()->Records, source->Channels[0]->Records) << "sharing the records";
    const auto* h4Info = Record<TDAQData_Info>(h4);
    // Unlike the host channels this one is not copied. The node points into the file list's data,
    // so it is valid no longer than that object is.
    EXPECT_EQ(h4Info->Object, k.Files1.List.Sources.Entries()[3].Object) << "the loaded H4LS object itself";
    EXPECT_EQ(h4Info->H4LS()->NodeKind, nkChannel);
    // SetDataList has marked each source as shown. Object must be cast by its entry's type; the
    // last branch takes whatever is left as an LPX1600 file, so a new source type needs a branch
    // of its own.
    for (const TDAQData_List& entry : k.Files1.List.Sources.Entries())
        EXPECT_TRUE(entry.Type == stHostData ? static_cast<TChData_List*>(entry.Object)->Shown
                    : entry.Type == stH4LS   ? static_cast<TH4LS_FileList*>(entry.Object)->Shown
                    : entry.Type == stLPX160 ? static_cast<TLPX160DataFile*>(entry.Object)->Shown
                                             : static_cast<TLPX1600DataFile*>(entry.Object)->Shown);
}

TEST(LensDataChannelList, ASecondFileAddsOnlyItsNodesAndTheFirstKeepItsNumbers) {
    TDataFolder files;
    TFileList f;
    TfrmDAQList list;
    ASSERT_EQ(f.List.OpenDataFile(files.Qdf("one.qdf", 3)), TOpenResult::Listed);
    list.SetDataList(f.List.Sources.Entries());
    // The same entries handed over again must add no node, since callers pass the whole source
    // list each time and not just the new file.
    list.SetDataList(f.List.Sources.Entries()); // nothing new
    ASSERT_EQ(list.Model->TopLevel().size(), 1u);
    ASSERT_EQ(f.List.OpenDataFile(files.Qdf("two.qdf", 2)), TOpenResult::Listed);
    list.SetDataList(f.List.Sources.Entries());
    const TDAQListModel& m = *list.Model;
    ASSERT_EQ(m.TopLevel().size(), 2u);
    EXPECT_EQ(Cell(m, m.TopLevel()[0].get(), 0), "1");
    EXPECT_EQ(Cell(m, m.TopLevel()[1].get(), 0), "2");
    // Channel numbers start again at 1 below each file: the third channel of the first file is 3,
    // the second channel of the second file is 2.
    EXPECT_EQ(Cell(m, m.TopLevel()[0]->Children[2].get(), 0), "3");
    EXPECT_EQ(Cell(m, m.TopLevel()[1]->Children[1].get(), 0), "2");
    EXPECT_EQ(Cell(m, m.TopLevel()[1]->Children[1].get(), 1), "two.qdf");
    list.ClearList();
    EXPECT_TRUE(m.TopLevel().empty());
}

TEST(LensDataChannelList, PaintingRules) {
    TAllKinds k;
    k.OpenAll();
    const TDAQListModel& m = *k.Channels.Model;
    const QColor fill(232, 235, 201);
    const QColor red(Qt::red);
    const auto colour = [&](const TTreeNode* node, int column, int role) {
        return m.data(m.IndexOf(node, column), role).value<QColor>();
    };
    // The font is sampled in column 3 only, as a stand for the whole row.
    const auto bold = [&](const TTreeNode* node) {
        return m.data(m.IndexOf(node, 3), Qt::FontRole).value<QFont>().bold();
    };
    const TTreeNode* host = m.TopLevel()[0].get();
    // Red belongs to columns 0 and 1 of a host file's own row. The next columns, its channels and
    // the recorder files keep another colour.
    EXPECT_EQ(colour(host, 0, Qt::ForegroundRole), red);
    EXPECT_EQ(colour(host, 1, Qt::ForegroundRole), red);
    EXPECT_NE(colour(host, 2, Qt::ForegroundRole), red);
    EXPECT_NE(colour(host->Children[0].get(), 0, Qt::ForegroundRole), red);
    EXPECT_NE(colour(m.TopLevel()[1].get(), 0, Qt::ForegroundRole), red) << "only host files are red";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(bold(m.TopLevel()[i].get())) << i;
    EXPECT_FALSE(bold(host->Children[0].get()));
    // Positions 0 to 2 are the host file and the two recorder files. The fill is sampled in column
    // 5.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(colour(m.TopLevel()[i].get(), 5, Qt::BackgroundRole), fill) << i;
    // Asks whether there is a value at all. Comparing colours would not do, because a missing
    // value also turns into a colour that differs from the fill.
    EXPECT_FALSE(m.data(m.IndexOf(m.TopLevel()[3].get(), 5), Qt::BackgroundRole).isValid())
        << "H4LS is not filled";
    EXPECT_FALSE(m.data(m.IndexOf(host->Children[0].get(), 5), Qt::BackgroundRole).isValid());
}

// A file node in the selection is passed over, and its channels are not taken in its place: the
// host file has two channels, but only the one selected itself arrives.
TEST(LensDataChannelList, ADragOfAFileNodeAndTwoChannelsGivesTheTwoChannels) {
    TAllKinds k;
    k.OpenAll();
    k.Channels.resize(900, 400);
    k.Channels.show();
    TLensTreeView& tree = *k.Channels.vst;
    const TDAQListModel& m = *k.Channels.Model;
    const TTreeNode* host = m.TopLevel()[0].get();
    const TTreeNode* r160 = m.TopLevel()[1].get();
    QItemSelectionModel* selection = tree.selectionModel();
    // Select adds to what is already selected, so the three rows end up selected together, across
    // two files.
    for (const TTreeNode* node :
         std::initializer_list<const TTreeNode*>{host, host->Children[1].get(), r160->Children[0].get()})
        selection->select(m.IndexOf(node), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A receiver as the analysis windows are: it takes channel lists and reads their selection.
    TLensTreeView receiver;
    // These point at the records inside the channel list's nodes, as the comparisons below show,
    // so they must not be used after the list has been cleared.
    std::vector<TDAQData_Info*> received;
    receiver.OnDragOver = [](TLensTreeView* source) { return source != nullptr; };
    // The drop hands over the source tree, not the data. DraggedChannels then reads the selection,
    // which must still stand at that moment.
    receiver.OnDragDrop = [&](TLensTreeView* source, TTreeNode*, TDropPlace) {
        received = DraggedChannels(source);
    };
    ASSERT_TRUE(receiver.DropFrom(&tree, QPoint(5, 5)));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], Record<TDAQData_Info>(host->Children[1].get()));
    EXPECT_EQ(received[1], Record<TDAQData_Info>(r160->Children[0].get()));
    EXPECT_EQ(received[0]->HostChannel()->Records->At(0).Value, 0.0);
    EXPECT_EQ(received[1]->LPX160()->Channel, 2);
    EXPECT_FALSE(receiver.DropFrom(nullptr, QPoint(5, 5))) << "no tree, no drop";
}

// ---- through the main window

class LensDataCommands : public LensShellFixture {
protected:
    // The base set-up and StartMain come first, because Main has to exist before its message
    // handler can be replaced.
    void SetUp() override {
        LensShellFixture::SetUp();
        StartMain();
        Main->frmDataFiles->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
    }
    std::vector<std::string> Listed() const { return TopCaptions(*Main->frmDataFiles->Model); }
    // Plays a drag from outside by sending the enter and the drop event straight to the view, both
    // at its centre. sendEvent returns after the handler has run, so the accepted flags can be
    // read at once.
    void Drop(const std::vector<std::string>& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        data->setUrls(urls);
        QWidget* target = Main->LMDScrollBox1->viewport();
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The events only point at the mime data and do not own it, so the fixture keeps it until
        // the test has ended.
        Drops.emplace_back(data);
    }
    TDataFolder Files;
    std::vector<std::string> Messages;
    std::vector<std::unique_ptr<QMimeData>> Drops;
};

TEST_F(LensDataCommands, TheOpenDialogOpensInItsOrderAndShowsThePanels) {
    // The dialog is given b.qdf before a.h4d, against the alphabet, so the expected order can only
    // come from the names as typed.
    const std::string b = Files.Qdf("b.qdf");
    Files.H4d("a.h4d");
    // Hidden first, or the visibility checks would say nothing about the command.
    Main->pnlDataFiles->hide();
    Main->pnlToolDAQList->hide();
    // Set up before the click, which does not return until the dialog has closed.
    WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        dialog->setDirectory(QString::fromStdString(Files.Folder.path.string()));
        // Several names go into Qt's own file name field, each in quotes. The field is found by
        // its object name, so this works with Qt's dialog and not with the one of the platform.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"b.qdf\" \"a.h4d\""));
        // accept is protected in QFileDialog but public in QDialog, hence the call through the
        // base class.
        static_cast<QDialog*>(dialog)->accept();
    });
    Main->btnOpenFile->click();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"b.qdf", "a.h4d"}));
    EXPECT_EQ(Main->frmDAQList->Model->TopLevel().size(), 2u);
    EXPECT_TRUE(Main->pnlDataFiles->isVisible());
    EXPECT_TRUE(Main->pnlToolDAQList->isVisible());
    EXPECT_FALSE(Main->Session.Modified()) << "files viewed in a new project: nothing to ask about";
    // Cancelled: nothing opens, the panels still show.
    Main->pnlDataFiles->hide();
    WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName),
              [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    Main->actOpen->trigger();
    EXPECT_EQ(Listed().size(), 2u);
    EXPECT_TRUE(Main->pnlDataFiles->isVisible());
}

TEST_F(LensDataCommands, DroppedFilesOpenInTheirOrderAndALaterDropReplacesThem) {
    const std::string one = Files.Qdf("one.qdf"), two = Files.H4d("two.h4d");
    Drop({one, two});
    // A drop only notes its files. They are opened later from a timer, so the count is 2 here
    // while the list is filled only after the wait.
    EXPECT_EQ(Main->Session.PendingFiles.count, 2);
    ASSERT_TRUE(WaitUntil([&] { return Listed().size() == 2; }));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"one.qdf", "two.h4d"}));
    EXPECT_EQ(Main->frmDAQList->Model->TopLevel().size(), 2u);

    const std::string three = Files.Qdf("three.qdf"), four = Files.Qdf("four.qdf"),
                      five = Files.Qdf("five.qdf");
    Drop({three, four});
    // No event loop runs between the two drops, so the timer cannot fire in between. The second
    // drop replaces the noted files, and the list grows from 2 to 3 instead of 5.
    Drop({five}); // before the timer fires
    ASSERT_EQ(Main->Session.PendingFiles.count, 1);
    ASSERT_TRUE(WaitUntil([&] { return Listed().size() == 3; }));
    EXPECT_EQ(Listed().back(), "five.qdf");
    EXPECT_FALSE(Main->Session.TimerDropFile.isActive()) << "three and four never open";
}

TEST_F(LensDataCommands, TheCommandLineOpensItsFileAfterTheStartUp) {
    const std::string path = Files.Qdf("argument folder/with blank.qdf");
    // The words of the command line, as the start-up timer takes them: joined with one blank.
    Main->Session.OpenCommandLine({Files.Path("argument"), "folder/with", "blank.qdf"});
    ASSERT_TRUE(WaitUntil([&] { return !Listed().empty(); }));
    EXPECT_EQ(Listed(), std::vector<std::string>{"with blank.qdf"});
    EXPECT_EQ(static_cast<TChData_List*>(Main->frmDataFiles->Sources.Entries()[0].Object)->Path, path);
    EXPECT_TRUE(Main->pnlDataFiles->isVisible());
}

TEST_F(LensDataCommands, ASecondProgramStartOpensItsFileHere) {
    TInstanceMark mark;
    // The mark has to be held before the second process starts, for it is what tells that process
    // that the program is already running.
    ASSERT_EQ(mark.Take(InstanceMarkName), TInstanceMark::TResult::Taken)
        << "the test holds the program's mark";
    THandOverServer server;
    // Listening before the second start as well, so that the process finds someone to hand its
    // file to.
    ASSERT_TRUE(server.Listen(HandOverSocketPath()));
    QObject::connect(&server, &THandOverServer::Received, Main.get(), &TfrmMain::HandOverReceived);
    const std::string path = Files.Qdf("handed.qdf");
    TLensProcess second({QString::fromStdString(path)}, Folder->Path());
    // The second process hands its path over and ends by itself; exit code 1 is what such a start
    // returns.
    ASSERT_TRUE(WaitUntil([&] { return !second.Running(); }, TLensProcess::WaitMs));
    EXPECT_EQ(second.ExitCode(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !Listed().empty(); }));
    EXPECT_EQ(Listed(), std::vector<std::string>{"handed.qdf"});
    EXPECT_EQ(Main->frmDAQList->Model->TopLevel().size(), 1u);
    // Takes the socket's name away so that a later listener on the same path does not meet what is
    // left of it.
    QLocalServer::removeServer(QString::fromStdString(HandOverSocketPath()));
}

TEST_F(LensDataCommands, CancelOfAConversionEndsItAndLeavesBothListsAsTheyWere) {
    const std::string kept = Files.Qdf("kept.qdf");
    Main->OpenDataFiles({kept});
    const std::string old = Files.Path("old.qdf");
    WriteLargeQdf(old, 1, 1000000, 35, 2000.0); // the older layout: converted into memory
    // The read step and the dialog's handler run at the same time, so what they share is atomic.
    std::atomic<bool> released{false};
    std::atomic<int> stepsAfterRelease{0};
    std::atomic<int> steps{0};
    Main->frmDataFiles->OnReadStep = [&] {
        ++steps;
        // Calls that begin after the release are counted and return at once. The call that was
        // held is not counted, because it had passed this check before.
        if (released) {
            ++stepsAfterRelease;
            return;
        }
        // The work stands still until the test has pressed Cancel (bounded).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    bool dialogShown = false;
    WhenModalNamed(QString::fromLatin1(TReadProgress::DialogName), [&](QWidget* modal) {
        dialogShown = true;
        auto* dialog = static_cast<QProgressDialog*>(modal);
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        ASSERT_TRUE(cancel);
        cancel->click();
        // Set only after the click. In the other order the work could run several steps before it
        // learned of the cancel.
        released = true;
    });
    EXPECT_EQ(Main->frmDataFiles->OpenDataFile(old), TOpenResult::Cancelled);
    EXPECT_TRUE(dialogShown);
    // One more step is allowed, since the work may enter it before it looks at the cancel.
    EXPECT_LE(stepsAfterRelease.load(), 1) << "the work ends at its next step";
    EXPECT_FALSE(Main->frmDataFiles->Busy());
    EXPECT_EQ(Listed(), std::vector<std::string>{"kept.qdf"});
    EXPECT_EQ(Main->frmDataFiles->Sources.Count(), 1);
    // Handing the sources over again would bring up a node for the cancelled file if a half-read
    // entry had stayed behind.
    Main->frmDAQList->SetDataList(Main->frmDataFiles->Sources.Entries());
    EXPECT_EQ(Main->frmDAQList->Model->TopLevel().size(), 1u);
    EXPECT_TRUE(Messages.empty());
    // Without a cancel the same file converts whole.
    Main->frmDataFiles->OnReadStep = nullptr;
    EXPECT_EQ(Main->frmDataFiles->OpenDataFile(old), TOpenResult::Listed);
    const auto* source = static_cast<TChData_List*>(Main->frmDataFiles->Sources.Entries()[1].Object);
    EXPECT_EQ(source->Layout, qdf::TLayout::Older);
    ASSERT_EQ(source->Channels[0]->RecordsHeld(), 1000000);
    EXPECT_EQ(source->Channels[0]->Records->Back().Value, LargeValue(0, 999999));
}

// Files that are no data files: refused with what their header holds, at once, whatever their
// size; a header of a data file followed by zeros ends its channels there.
TEST_F(LensDataCommands, AFileThatIsNoDataFileIsRefusedAndZerosEndTheChannels) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(79);
    std::string noise(100 * 1024, '\0');
    for (char& c : noise)
        c = char(random());
    double noiseVersion = 0;
    // The reader takes the first eight bytes as the file version, so the same bytes read as a
    // double give the number the message must name.
    std::memcpy(&noiseVersion, noise.data(), 8);
    WriteBytes(Files.Path("random.qdf"), noise);
    constexpr off_t GiB = off_t(1) << 30;
    // sparse files: their zeros take no disk
    auto sparse = [&](const std::string& name, const std::string& head) {
        const std::string path = Files.Path(name);
        WriteBytes(path, head);
        EXPECT_EQ(::truncate(path.c_str(), GiB), 0);
        return path;
    };
    TQdfFile two;
    for (int c = 0; c < 2; ++c) {
        TQdfChannel channel;
        channel.TagName = "tag" + std::to_string(c);
        channel.Records = Ramp(3);
        two.Channels.push_back(channel);
    }
    TQdfFile badTime;
    badTime.LogTime = -2.5;
    char versionText[32];
    // The message shows the version with six significant digits, so the expected text is formatted
    // in the same way.
    std::snprintf(versionText, sizeof versionText, "%.6g", noiseVersion);
    // The sparse files are written while the table is built. The header alone takes 1,300 bytes,
    // so cutting there leaves no channel and the message names channel 1; with both channels whole
    // the zeros begin where channel 3 would.
    const struct {
        std::string Path;
        TOpenResult Result;
        size_t Channels;
        std::string Says;
    } cases[] = {
        {Files.Path("random.qdf"), TOpenResult::Failed, 0,
         std::string("\"random.qdf\" is not a data file of the host: its header gives the file version ") +
             versionText},
        {sparse("zeros.qdf", ""), TOpenResult::Failed, 0, "gives the file version 0, where a data file"},
        {Files.Path("time.qdf"), TOpenResult::Failed, 0, "gives the log time -2.5, which is no date"},
        {sparse("header.qdf", two.Bytes().substr(0, 1300)), TOpenResult::Listed, 0,
         "holds only zeros from byte 1,300 of 1,073,741,824 on, where channel 1 would begin"},
        {sparse("two.qdf", two.Bytes()), TOpenResult::Listed, 2, "where channel 3 would begin"},
    };
    // The table needed just the path; the file itself has to be there before the loop.
    badTime.Write(Files.Path("time.qdf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        Messages.clear();
        // The count before the open is also the index of the entry that a successful open appends.
        const int before = Main->frmDataFiles->Sources.Count();
        EXPECT_EQ(Main->frmDataFiles->OpenDataFile(c.Path), c.Result);
        // The listed cases speak too: a file whose channels end in zeros is opened, but not
        // silently.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(c.Says), std::string::npos) << Messages[0];
        if (c.Result == TOpenResult::Listed) {
            ASSERT_EQ(Main->frmDataFiles->Sources.Count(), before + 1);
            const auto* source =
                static_cast<TChData_List*>(Main->frmDataFiles->Sources.Entries()[before].Object);
            EXPECT_EQ(source->Channels.size(), c.Channels);
        } else {
            EXPECT_EQ(Main->frmDataFiles->Sources.Count(), before);
        }
    }
}

// What a file held is given back when a new project closes it: the process's memory returns
// near what it was before the file was opened.
TEST_F(LensDataCommands, ANewProjectGivesBackTheMemoryOfTheFilesItClosed) {
    TQdfFile many;
    for (int c = 0; c < 20000; ++c) {
        TQdfChannel channel;
        channel.TagName = "tag" + std::to_string(c);
        channel.Address = c;
        channel.Records = Ramp(2);
        many.Channels.push_back(std::move(channel));
    }
    const std::string path = Files.Path("many.qdf");
    many.Write(path);
    // clear alone keeps the vector's storage. The test gives back its own copy before the first
    // measurement, or that memory would blur the difference.
    many.Channels.clear();
    many.Channels.shrink_to_fit();
    // The second round opens the same path again, which works only if the new project has also
    // emptied the source list.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int64_t before = ResidentBytes();
        Main->OpenDataFiles({path});
        ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 1) << (Messages.empty() ? "" : Messages[0]);
        ASSERT_EQ(Main->frmDAQList->Model->TopLevel().front()->Children.size(), 20000u);
        // Measured after the channel list has its nodes, so both the loaded file and the tree
        // count as taken.
        const int64_t open = ResidentBytes();
        ASSERT_TRUE(Main->actNewExecute());
        EXPECT_EQ(Main->frmDataFiles->Sources.Count(), 0);
        const int64_t after = ResidentBytes();
        const int64_t taken = open - before;
        // 40 << 20 is 41,943,040 bytes, about 2,097 for each of the 20,000 channels. The lower
        // bound keeps the next check from passing on a file that took hardly anything.
        EXPECT_GT(taken, 40 << 20) << "the headers of 20,000 channels and their nodes";
        // A quarter may stay, as an allocator need not return everything: of 80 MB taken, less
        // than 20 MB. The values are signed, so ending below the start passes too.
        EXPECT_LT(after - before, taken / 4)
            << "before " << before << ", open " << open << ", after " << after;
    }
}

TEST(LensDataScreens, TheFileListAndTheChannelListWithAFileOfEachKind) {
    TAllKinds k;
    k.OpenAll();
    // Opened after the channel list was filled and not handed to it, so the CSV file appears in
    // the first picture only.
    ASSERT_EQ(k.Files1.List.OpenDataFile(k.Files.Path("REPORT.CSV")), TOpenResult::Listed);
    k.Files1.List.ExpandAll(nullptr, true);
    // A fixed size, because the picture is compared with a stored one. The same holds for the
    // channel list below.
    k.Files1.List.resize(340, 1000);
    k.Files1.List.show();
    // A window that is not yet exposed may not have its final layout, so the picture is taken
    // after this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&k.Files1.List));
    CheckScreenshot(k.Files1.List.grab().toImage(), QStringLiteral("lens_file_list.png"));
    k.Channels.resize(1620, 300);
    k.Channels.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&k.Channels));
    CheckScreenshot(k.Channels.grab().toImage(), QStringLiteral("lens_channel_list.png"));
}

// Writes into the kept folder instead of a temporary one, and leaves the files there. A second run
// overwrites them under the same names.
TEST(LensDataKept, SampleFilesAndTheirChannelListTextsForAnOutsideReader) {
    const std::string kept = std::string(QV_KEPT_DIR) + "/lens-data/";
    std::filesystem::create_directories(kept);
    TQdfFile sample;
    const char* tags[] = {"FT-101 flow", "PT-102 pressure", nullptr};
    for (int c = 0; c < 3; ++c) {
        TQdfChannel channel;
        // The null entry stands for a tag of 256 letters, so the reader also meets a very long
        // one.
        channel.TagName = tags[c] ? tags[c] : std::string(256, 'L');
        channel.Name = "AI " + std::to_string(c + 1);
        channel.Address = c + 1;
        channel.Unit = c == 0 ? "m3/h" : "bar";
        // The channels differ in length, 100, 110 and 120 records, so a count taken from the wrong
        // channel shows.
        channel.Records = Ramp(100 + 10 * c, 0, 0.5 + c);
        sample.Channels.push_back(channel);
    }
    TQdfFile oneFirst;
    // A channel with a single record comes before one with twelve, so a reader that takes the
    // first channel's count for all of them fails.
    oneFirst.Channels.resize(2);
    oneFirst.Channels[0].TagName = "single";
    oneFirst.Channels[0].Records = Ramp(1);
    oneFirst.Channels[1].TagName = "series";
    oneFirst.Channels[1].Records = Ramp(12, 60);
    for (const auto& [name, file] :
         {std::pair{"sample", &sample}, std::pair{"one_record_first", &oneFirst}}) {
        SCOPED_TRACE(name);
        const std::string path = kept + name + ".qdf";
        file->Write(path);
        // New lists for each file, so that the text written out covers this file alone.
        TFileList f;
        TfrmDAQList list;
        ASSERT_EQ(f.List.OpenDataFile(path), TOpenResult::Listed);
        list.SetDataList(f.List.Sources.Entries());
        const std::string text = list.ClipboardText();
        // Binary mode keeps the line ends as they are in the copied text. The stream is a
        // temporary and is closed at the end of this statement.
        std::ofstream(kept + name + "_channels.txt", std::ios::binary) << text;
        // What an outside reader checks: one line per node, the channels' tags and counts of records.
        const auto* source = static_cast<TChData_List*>(f.List.Sources.Entries()[0].Object);
        ASSERT_EQ(source->Channels.size(), file->Channels.size());
        for (size_t c = 0; c < file->Channels.size(); ++c) {
            EXPECT_EQ(source->Channels[c]->RecordsHeld(), int64_t(file->Channels[c].Records.size()));
            // The tabs on both sides make this match the whole cell, not a tag that merely
            // contains the text.
            EXPECT_NE(text.find("\t" + file->Channels[c].TagName + "\t"), std::string::npos);
        }
        // One line for the file node and one for each channel: 4 for the sample, 3 for the other
        // file.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(1 + file->Channels.size()));
    }
}

} // namespace lens
