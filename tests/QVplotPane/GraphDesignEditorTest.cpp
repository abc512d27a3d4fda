// The graph in a design host (run mode 2): the design editor with its tag picker, opened by a
// double click on the chart, the mouse input handed to the host, rows stored by GUID.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsChartPlot.h"
#include "FormDAQTags.h"
#include "FormGraphDesignEditor.h"
#include "FormViewer.h"
#include "GraphFixture.h"
#include "LanguageWalk.h"
#include "QVGuid.h"

// The stand-in of the outside design tool's form: the graph looks for its class name and finds
// the tag tree in its Tag.
class TfrmHMIUnit1 : public QWidget {
    Q_OBJECT
public:
    // The members are built before this body runs, so View and Model can already be joined here.
    // The property holds the bare address of View, which stays right because View is a member of
    // this form and dies with it; code that reads the property must cast it back to a QTreeView
    // pointer.
    TfrmHMIUnit1() {
        setObjectName("frmHMIUnit1");
        View.setModel(&Model);
        setProperty(TagProperty, QVariant::fromValue(static_cast<void*>(&View)));
    }
    // Adds one tag row under a folder item. The row carries only the address of its record, not a
    // copy, so the record has to live as long as the item can be read.
    void Add(TLinkIOData* link, QStandardItem* folder) {
        // Records are held by unique_ptr so that growing the vector moves the pointers and not the
        // records. With records stored by value, the addresses kept in earlier items would dangle
        // after a reallocation.
        Records.push_back(std::make_unique<TDesignTagRecord>());
        TDesignTagRecord& record = *Records.back();
        record.Kind = 1;
        record.Name = link->IO->TagName;
        record.Link = link;
        auto* item = new QStandardItem(QString::fromStdString(record.Name));
        item->setData(QVariant::fromValue(static_cast<void*>(&record)), TagRecordRole);
        folder->appendRow(item);
    }
    // A folder gets a record too, but with neither Kind nor Link set. It therefore takes a place
    // in Records: the first folder is index 0 and the tags added after it start at 1.
    QStandardItem* Folder(const std::string& name) {
        Records.push_back(std::make_unique<TDesignTagRecord>());
        Records.back()->Name = name;
        auto* item = new QStandardItem(QString::fromStdString(name));
        item->setData(QVariant::fromValue(static_cast<void*>(Records.back().get())), TagRecordRole);
        Model.appendRow(item);
        return item;
    }
    QTreeView View;
    QStandardItemModel Model;
    std::vector<std::unique_ptr<TDesignTagRecord>> Records;
};

namespace {

// Counts the mouse presses a widget receives.
class TPressCounter : public QObject {
public:
    int Presses = 0;
    int Releases = 0;

protected:
    // Each comparison adds 0 or 1. Returning false lets the event travel on to the watched widget,
    // so counting does not change what that widget does. A double click has an event type of its
    // own and is not counted as a press by this test.
    bool eventFilter(QObject*, QEvent* event) override {
        Presses += event->type() == QEvent::MouseButtonPress;
        Releases += event->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

class GraphDesign : public ::testing::Test {
protected:
    // The panel gets its name, its design state and its size before the graph window is created on
    // it, so the window finds a complete design host from its first moment.
    void SetUp() override {
        Host.resize(900, 650);
        Host.show();
        Panel = new QWidget(&Host);
        Panel->setObjectName("RuiPanel1");
        Panel->setProperty(DesignStateProperty, true);
        Panel->setGeometry(10, 10, 700, 500);
        Panel->show();
        QStandardItem* folder = Host.Folder("Devices");
        // Ten tags are one more than the nine row colours, so the tests also see the colours start
        // over. After the loop, Records[1] to Records[10] hold T0 to T9; Records[3], for example,
        // is T2.
        for (int i = 0; i < 10; ++i)
            Host.Add(Tree.AddTag("T" + std::to_string(i)), folder);
        Window = new TfrmViewer(Panel);
        Window->RunMode = 2;
        Window->SetClientAlign(true);
    }
    // The window is also a child of Panel. Deleting it here takes it out of its parent, so it is
    // not deleted twice, and it goes while Host and Tree still exist.
    void TearDown() override { delete Window; }
    // Sends the double click to the chart, not to the window around it, and returns whatever
    // editor the class then holds. That can be null, so tests check the result before they use its
    // controls.
    TfrmGraphDesignEditor* OpenEditor() {
        QTest::mouseDClick(Window->Chart(), Qt::LeftButton, {}, QPoint(200, 150));
        return TfrmViewer::DesignEditor();
    }

    // Tree is declared before Host and so is destroyed after it: the records in Host keep pointers
    // to links that were made by Tree.
    THostTagTree Tree;
    TfrmHMIUnit1 Host;
    QWidget* Panel = nullptr;
    TfrmViewer* Window = nullptr;
};

TEST_F(GraphDesign, ADoubleClickOpensTheEditorAndInputGoesToTheHost) {
    TPressCounter counter;
    // The filter sits on the panel while the clicks are sent to the chart, so a count can only
    // come from input that was passed on. Qt drops the filter by itself when the counter goes out
    // of scope before TearDown.
    Panel->installEventFilter(&counter);
    QTest::mouseClick(Window->Chart(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(counter.Presses, 1) << "presses go to the design host's panel";
    EXPECT_EQ(counter.Releases, 1);
    TfrmGraphDesignEditor* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Line Graph Design Editor - RuiPanel1");
    EXPECT_EQ(editor->Window(), Window);
    EXPECT_EQ(editor->pgMainMenu->currentIndex(), 1) << "the Axis page first";
    ASSERT_TRUE(editor->grab().save(QString::fromStdString(ScreenshotPath("graph_design_editor.png"))));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible()) << "Esc only hides it";
    EXPECT_EQ(TfrmViewer::DesignEditor(), editor);
}

// The editor (every page) and its picker in each shipped language: no text of the other language
// but the names of the design host's panel and tags and the R/W column.
TEST_F(GraphDesign, TheEditorAndThePickerSpeakTheShippedLanguage) {
    // These words are the same in both languages. They are excused only in the Korean round; the
    // English round looks for Hangul and needs no exceptions.
    const QStringList names = {"RuiPanel1", "Devices", "T0", "T1", "T2", "T3",     "T4",
                               "T5",        "T6",      "T7", "T8", "T9", "Analog", "R/W"};
    const struct {
        const char* file;
        bool english;
        const char* caption;
    } languages[] = {{"English.lang", true, "Line Graph Design Editor - RuiPanel1"},
                     {"Korean.lang", false, "라인 그래프 디자인 편집기 - RuiPanel1"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.file);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((std::string(QV_BIN_DIR) + "/lang/" + language.file).c_str()));
        // The language is set before the editor is opened, because the caption is compared right
        // after opening.
        Window->SetLanguage(doc.child("Language").child("RUI"));
        TfrmGraphDesignEditor* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle().toStdString(), language.caption);
        TLanguageWalk walk;
        // The walk is repeated with each page in front, so texts that are shown only on the
        // current page are collected too.
        for (int page = 0; page < editor->pgMainMenu->count(); ++page) {
            editor->pgMainMenu->setCurrentIndex(page);
            walk.Widget(editor);
        }
        walk.Add("window title", editor->windowTitle());
        TLanguageWalk picker;
        RunDialog<TfrmDAQTags>([&] { editor->btnTagClick(); },
                               [&](TfrmDAQTags& dialog) {
                                   picker.Widget(&dialog);
                                   picker.Add("window title", dialog.windowTitle());
                               },
                               false);
        for (const TLanguageWalk* shown : {&walk, &picker}) {
            const std::vector<TShownText> left = language.english ? shown->Hangul() : shown->English(names);
            EXPECT_TRUE(left.empty()) << ShownList(left).toStdString();
            // A walk that collected nothing would also have no leftovers, so the check above would
            // pass without testing anything. This line rules that out.
            EXPECT_FALSE(shown->Texts().empty());
        }
        editor->hide();
    }
}

TEST_F(GraphDesign, ThePickerAddsTheChosenIoEntries) {
    TfrmGraphDesignEditor* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    bool stayedOpen = false;
    const bool closed = RunDialog<TfrmDAQTags>(
        [&] { editor->btnTagClick(); },
        [&](TfrmDAQTags& picker) {
            EXPECT_EQ(picker.vst->topLevelItemCount(), 1);
            QTreeWidgetItem* folder = picker.vst->topLevelItem(0);
            EXPECT_TRUE(folder->isExpanded());
            EXPECT_EQ(folder->childCount(), 10);
            EXPECT_EQ(folder->child(3)->text(2).toStdString(), "T3");
            EXPECT_EQ(folder->child(3)->text(3).toStdString(), "Analog");
            // Only the folder is selected for the first OK, and a folder is no tag. Whether the
            // picker is still visible is noted at once, since the dialog can be reached only
            // inside this function.
            folder->setSelected(true);
            picker.OkClick();
            stayedOpen = picker.isVisible();
            // The folder is deselected so that the final selection holds the ten tags alone. This
            // function does not press OK again; confirming is left to RunDialog, which is called
            // with true here.
            folder->setSelected(false);
            for (int i = 0; i < 10; ++i)
                folder->child(i)->setSelected(true);
            picker.grab().save(QString::fromStdString(ScreenshotPath("graph_tag_picker.png")));
        },
        true);
    EXPECT_TRUE(stayedOpen) << "a folder first: the picker stays open";
    EXPECT_TRUE(closed);
    EXPECT_EQ(editor->TagCount(), 10);
}

TEST_F(GraphDesign, ApplyRecreatesTheRowsAndWritesTheSettings) {
    TfrmGraphDesignEditor* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    std::vector<TDesignTagRecord*> tags;
    // Starts at 1 because Records[0] is the folder.
    for (size_t i = 1; i < Host.Records.size(); ++i)
        tags.push_back(Host.Records[i].get());
    editor->AddTags(tags);
    TGraphConfig& g = Window->Config();
    // The old values differ from what is typed below (hidden against ticked, -7 against -1), so
    // the checks can tell whether Apply wrote to this line.
    g.Aux[auxLower] = {false, -7, 0x00FF00, 3, false, 0};
    const QCPRange left = Window->Chart()->yAxis->range();
    editor->edtBtmHour->setValue(25);
    editor->edtBtmMin->setValue(59);
    editor->edtBtmSec->setValue(59);
    // The position in the list is not the stored number: item 3 is stored as format 4, and item 8
    // of the point styles below as style 12.
    editor->cbxTimeType->setCurrentIndex(3);
    // Above the upper limit: 150 is stored as 100.
    editor->edtDIAxis->setText("150");
    editor->cbxPointStyle->setCurrentIndex(8);
    editor->cbxShowPoint->setChecked(true);
    editor->cbxLeftAutoScale->setChecked(true);
    editor->edtMaxLeft->setText("500");
    editor->cbxAux[auxUpper]->setChecked(true);
    editor->edtAux[auxUpper]->setText("120");
    editor->cbxAux[auxStandard]->setChecked(true);
    // Text that is no number: the line is still switched on, and its value stays 0.
    editor->edtAux[auxStandard]->setText("middle");
    editor->cbxAux[auxLower]->setChecked(true);
    editor->edtAux[auxLower]->setText("-1");
    editor->btnApplyClick();
    ASSERT_EQ(Window->RowCount(), 10);
    const int32_t table[9] = {0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0000FF,
                              0x4080FF, 0xC0C0C0, 0xFF8080, 0xFF0000};
    // Row 9 takes colour 9 % 9 = 0, the first one again.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Window->Row(i)->Color, table[i % 9]) << "row " << i;
    EXPECT_EQ(g.Hour, 25) << "hours as entered";
    EXPECT_EQ(g.Min, 59);
    EXPECT_EQ(g.Sec, 59);
    EXPECT_EQ(g.Format_Idx, 4) << "the editor's nn:ss:zzz item is format 4";
    EXPECT_EQ(g.DIAxis, 100);
    EXPECT_EQ(g.PointStyle, 12) << "Hexagon";
    EXPECT_TRUE(g.LeftAxisAutomatic);
    EXPECT_DOUBLE_EQ(g.LeftMax, 500);
    EXPECT_EQ(Window->Chart()->yAxis->range(), left) << "an automatic left axis keeps its range";
    EXPECT_TRUE(g.Aux[auxUpper].Show);
    EXPECT_DOUBLE_EQ(g.Aux[auxUpper].YValue, 120);
    EXPECT_TRUE(g.Aux[auxStandard].Show) << "the standard line takes its shown flag only";
    EXPECT_DOUBLE_EQ(g.Aux[auxStandard].YValue, 0);
    EXPECT_FALSE(g.Aux[auxLower].Show) << "the lower line keeps its old values";
    EXPECT_DOUBLE_EQ(g.Aux[auxLower].YValue, -7);

    // One unreadable bound stops the whole Apply: the rows and the maximum of 500 from the first
    // Apply stay.
    editor->edtMinLeft->setText("low");
    editor->btnApplyClick();
    EXPECT_EQ(Window->RowCount(), 10) << "a bad left bound changes nothing";
    EXPECT_DOUBLE_EQ(g.LeftMax, 500);
    editor->edtMinLeft->setText("-50");
    editor->btnApplyClick();
    EXPECT_EQ(g.Hour, 25);
    EXPECT_EQ(editor->TagCount(), 10);
    // The colours are counted from the first row at every Apply. If the count ran on from the ten
    // earlier rows, row 9 would get table[19 % 9], which is table[1].
    EXPECT_EQ(Window->Row(9)->Color, table[0]) << "Apply again, unchanged: the same colours";
}

TEST_F(GraphDesign, RowsAreStoredByGuidAndFoundInTheDesignHostsTree) {
    TfrmGraphDesignEditor* editor = OpenEditor();
    editor->AddTags({Host.Records[3].get(), Host.Records[5].get()});
    editor->btnApplyClick();
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Rui");
    Window->WriteLayout(node);
    pugi::xml_node daq = node.child("DAQList").first_child();
    EXPECT_EQ(std::string(daq.child_value("GUID")), GuidToText(Host.Records[3]->Link->IO->Guid));
    // A second window on the same panel reads the layout back. Its run mode is set first, because
    // rows are looked up in the design host's tree in mode 2. The source must be the very link
    // held by the host, not an equal copy.
    auto* again = new TfrmViewer(Panel);
    again->RunMode = 2;
    again->ReadLayout(node);
    ASSERT_EQ(again->RowCount(), 2);
    EXPECT_EQ(again->Row(1)->Source, Host.Records[5]->Link);
    // The first window is still alive here, yet the shared editor goes with the second one. The
    // editor pointer from the start of the test must not be used after this line.
    delete again;
    EXPECT_EQ(TfrmViewer::DesignEditor(), nullptr) << "freed with any graph window";
}

} // namespace

#include "GraphDesignEditorTest.moc"
