// The grid view plug-in as the host sees it: QVtablePane.rpu loaded through the real loader and
// driven through its plug-in object alone; its interface class on its own where the shell hides an
// answer.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../common/EventWait.h"
#include "../common/LoadedPlugin.h"
#include "ClsInterface.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "QVViewContract.h"

using namespace TablePane;

namespace {

// QV_BIN_DIR has to be a string literal macro, since the two parts are joined at compile time.
std::string TablePanePath() {
    return QV_BIN_DIR "/Plugin/QVtablePane.rpu";
}

// Stands in for the host's side of property changes: it records each report in order and answers
// crSuccess. The type is kept as a plain int, so the tests can compare it with the number the host
// sees.
struct TResults {
    struct TCall {
        TPropValue* Item;
        int Index;
        int Type;
    };
    std::vector<TCall> Calls;
    TPropChangeResult On(TPropValue* item, int index, TPropChangeType type, void*) {
        Calls.push_back({item, index, int(type)});
        return crSuccess;
    }
};

// A language document whose section _1005 holds texts "t0" to "t<n-1>" (text 0 the caption).
pugi::xml_node LanguageRoot(pugi::xml_document& doc, int texts) {
    // The result is a handle into doc, so the caller's document has to live until the command that
    // gets the node has returned.
    pugi::xml_node section = doc.append_child("RUI").append_child("_1005");
    for (int i = 0; i < texts; ++i)
        section.append_child(("T" + std::to_string(i)).c_str()).text().set(("t" + std::to_string(i)).c_str());
    return doc.child("RUI");
}

// Fixture that plays the host: it loads the library, makes one plug-in object and gives it Box as
// the parent for its window. No window exists until a test calls Connect or sends the code that
// creates one, so Window() is null before that, and Get, Model and ActionText may be used only
// afterwards.
class GridPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT ends SetUp at once, so a library that did not load is reported with its path
        // instead of being used in MakePin.
        ASSERT_NE(Lib.Module, nullptr) << TablePanePath();
        Pin = MakePin(Lib, nullptr, ntView, false);
        ASSERT_NE(Pin, nullptr);
        Box.resize(800, 600);
        Box.show();
        // The parent has to be known before Connect, which places the window in it.
        Pin->FormParent = &Box; // the host's view box
        Pin->SetPropChangeResult(MakeClosure<TPropChangeEvent, &TResults::On>(&Results));
    }
    // The window as the host reaches it: a widget of another library's classes.
    QWidget* Window() const { return Box.findChild<QWidget*>("frmGridView"); }
    QVariant Get(const char* property) const { return Window()->property(property); }
    QAbstractItemModel* Model() const { return Window()->findChild<QTreeView*>("vst")->model(); }
    QString ActionText(const char* name) const { return Window()->findChild<QAction*>(name)->text(); }
    // Sends one command through the library's exported route. p3 goes last in the constructor,
    // behind two fields the tests leave empty; the command is returned as the plug-in left it, so
    // that an answer in Param3 can be checked.
    TPinDevice Send(int code, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr) {
        TPinDevice command(code, p1, p2, {}, 0, p3);
        PinzSendCommand(Pin.get(), command);
        return command;
    }
    TPropValue* Row(int i) { return (*Pin->PropList)[i]; }
    // Does what the host does after an edit: the new text is stored in the row first and reported
    // second, as the report carries the row and not the text.
    void Edit(int row, const char* value) {
        Row(row)->SetValue(value);
        Pin->PropertyChange(Row(row), row, pcTextCommitted, nullptr);
    }

    // Members are destroyed in reverse order: Box goes first with a window still in it, then the
    // plug-in object, and the library object last, after everything made from it.
    TLoadedLib Lib{TablePanePath()};
    TPinPtr Pin{nullptr, {nullptr}};
    QWidget Box;
    TResults Results;
};

TEST_F(GridPlugin, IdentityPlacementAndPropertyPage) {
    EXPECT_EQ(Pin->KindID, 1015);
    EXPECT_STREQ(Pin->Name, "Grid");
    EXPECT_STREQ(Pin->Version, "1.0.0.1");
    EXPECT_STREQ(Pin->Description, "Grid Plugin Library");
    EXPECT_STREQ(Pin->TypeText, "Grid");
    EXPECT_STREQ(Pin->Date, "2009.04.08");
    EXPECT_EQ(Pin->Category, 2);
    EXPECT_NE(Pin->GetIcon(), nullptr);
    EXPECT_STREQ(Pin->GetName(), "Grid");
    for (TTreeNodeType type : {ntFree, ntView, ntNoParent, ntDevice}) {
        EXPECT_NE(MakePin(Lib, Pin.get(), type), nullptr) << "every parent and node type: " << type;
        EXPECT_NE(MakePin(Lib, nullptr, type), nullptr) << type;
    }
    // Both arrays have PropertyCount entries: a property added without a name here leaves a null
    // pointer, and the comparison below fails.
    const char* names[PropertyCount] = {"General", "Name",   "About", "Left",   "Top",
                                        "Width",   "Height", "ID",    "Config", "Update Interval"};
    const char* values[PropertyCount] = {"", "Grid", "...", "0", "0", "0", "0", "", "", "1000"};
    ASSERT_EQ(Pin->PropList->count, PropertyCount);
    for (int i = 0; i < PropertyCount; ++i) {
        EXPECT_STREQ(Row(i)->Name, names[i]);
        EXPECT_STREQ(Row(i)->Value, values[i]);
    }
    EXPECT_STREQ(Row(rowInterval)->Unit, "msec");
    EXPECT_FALSE(Row(rowID)->Visible);
    EXPECT_FALSE(Row(rowID)->Enabled);
    // Without a window only code 49 acts, and DAQRun answers false.
    EXPECT_FALSE(Pin->DAQRun(drSecond));
    pugi::xml_document doc;
    Pin->WriteConfig(doc.append_child("Rui"));
    EXPECT_STREQ(doc.first_child().child_value("ID"), "1015");
    // The window made by this command has no parent, so it is counted among the application's
    // top-level widgets and not looked up in Box.
    Send(pcmOwnerControl);
    int created = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        created += top->objectName() == "frmGridView";
    EXPECT_EQ(created, 1) << "code 49 creates the window without owner";
}

TEST_F(GridPlugin, AboutAnswersShowAboutAndTellsTheHostNothing) {
    // The interface class is called directly here because the shell turns its crShowAbout into
    // crSuccess, as the call through Pin below shows.
    ClsInterface grid;
    grid.BuildPropPage();
    EXPECT_EQ(grid.PropertyChange(grid.Prop(rowAbout), rowAbout, pcDoubleClick, nullptr), crShowAbout);
    EXPECT_EQ(grid.PropertyChange(grid.Prop(rowAbout), rowAbout, pcValueButton, nullptr), crShowAbout);
    EXPECT_EQ(grid.PropertyChange(grid.Prop(rowAbout), rowAbout, pcTextCommitted, nullptr), crSuccess);
    // Through the shell the information form shows modally.
    QWidget* shown = nullptr;
    // PropertyChange does not return while the modal form is open, so the timer has to run
    // beforehand: it ticks every 10 ms inside the form's event loop and closes the form once it is
    // there. Afterwards shown is only compared with null, never used.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if ((shown = QApplication::activeModalWidget()))
            shown->close();
    });
    closer.start(10);
    EXPECT_EQ(Pin->PropertyChange(Row(rowAbout), rowAbout, pcDoubleClick, nullptr), crSuccess);
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(Results.Calls.empty());
}

TEST_F(GridPlugin, ConnectPlacesTheWindowAndASecondConnectRefreshesTheBounds) {
    // Set before the window exists, so Connect has to take the interval from the property row and
    // cope with text that is no number.
    Row(rowInterval)->SetValue("abc");
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    EXPECT_EQ(Pin->Connected, 1);
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &Box);
    EXPECT_TRUE(Get("Connected").toBool());
    EXPECT_EQ(Get("UpdateInterval").toInt(), 1000) << "an interval text that is no number gives 1000 ms";
    EXPECT_STREQ(Row(rowWidth)->Value, std::to_string(window->width()).c_str());
    // The window is moved directly, past the property page; the rows take up the new bounds at the
    // second Connect.
    window->setGeometry(12, 34, 456, 321);
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    EXPECT_EQ(Box.findChildren<QWidget*>("frmGridView").size(), 1u) << "one window";
    EXPECT_STREQ(Row(rowLeft)->Value, "12");
    EXPECT_STREQ(Row(rowTop)->Value, "34");
    EXPECT_STREQ(Row(rowWidth)->Value, "456");
    EXPECT_STREQ(Row(rowHeight)->Value, "321");
    // Disconnect destroys the window, so the pointer held above must not be used from here on.
    Pin->Disconnect();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Pin->Connected, 0);
}

TEST_F(GridPlugin, ConnectDockedFillsWordsZeroAndTwenty) {
    TViewConnectRecord record;
    // The word is input and output at once: it carries the mode in as a number in a pointer-sized
    // slot, and Connect overwrites it with the window.
    record.Word[TViewConnectRecord::wMode] = reinterpret_cast<void*>(TViewConnectRecord::cmDocked);
    ASSERT_EQ(Pin->Connect(&record), 1);
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(record.Word[TViewConnectRecord::wMode], window);
    EXPECT_EQ(record.Word[TViewConnectRecord::wWindow], window);
    EXPECT_EQ(Get("RunMode").toInt(), 2);
    EXPECT_FALSE(window->findChild<QWidget*>("pnlCaption")->isVisible()) << "no caption bar and frame";
    EXPECT_EQ(window->geometry(), Box.rect()) << "it fills the host control";
    Box.resize(700, 500);
    // No event round runs between the resize and this check, so the window has to follow its host
    // within the resize itself.
    EXPECT_EQ(window->geometry(), Box.rect());
}

TEST_F(GridPlugin, PropertyEditsApplyAndAreReported) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    QWidget* window = Window();
    Edit(rowName, "Tank farm");
    EXPECT_EQ(window->windowTitle(), "Tank farm");
    Edit(rowLeft, "40");
    Edit(rowTop, "x");
    Edit(rowWidth, "420");
    Edit(rowHeight, "y");
    // Each bound falls back on its own: Top "x" gives 0 and Height "y" gives 100, while the valid
    // 40 and 420 beside them are kept.
    EXPECT_EQ(window->geometry(), QRect(40, 0, 420, 100))
        << "no number: left and top 0, width and height 100";
    Edit(rowInterval, "250");
    EXPECT_EQ(Get("UpdateInterval").toInt(), 250);
    Edit(rowInterval, "abc");
    EXPECT_EQ(Get("UpdateInterval").toInt(), 1000);
    // One report for each edit: name, four bounds and the interval twice. Edits whose text did not
    // convert are reported as well.
    ASSERT_EQ(Results.Calls.size(), 7u);
    for (const auto& call : Results.Calls)
        EXPECT_EQ(call.Type, 4);
    EXPECT_EQ(Results.Calls.back().Index, rowInterval);
    EXPECT_EQ(Results.Calls.back().Item, Row(rowInterval));
}

TEST_F(GridPlugin, HostCommandsReachTheWindow) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    QWidget* window = Window();
    EXPECT_EQ(Send(pcmPopupMenu, nullptr, nullptr, &Box).Param3, nullptr) << "code 11: no menu";
    pugi::xml_document language;
    // The command's parameters are untyped pointers, so the raw pugixml node is passed and not the
    // handle object.
    Send(pcmFirstXmlNode, nullptr, nullptr, LanguageRoot(language, 36).internal_object());
    EXPECT_EQ(window->windowTitle(), "t0");
    EXPECT_STREQ(Row(rowName)->Value, "t0");
    EXPECT_STREQ(Row(rowGeneral)->Name, "t16");
    EXPECT_STREQ(Row(rowAbout)->Name, "t18");
    EXPECT_STREQ(Row(rowInterval)->Name, "t21");
    EXPECT_STREQ(Row(rowLeft)->Name, "Left") << "Left keeps its name";
    EXPECT_EQ(Model()->headerData(colValue, Qt::Horizontal).toString(), "t3");
    EXPECT_EQ(Model()->headerData(colPeakToPeak, Qt::Horizontal).toString(), "P-P");
    EXPECT_EQ(ActionText("IO2"), "t8");
    pugi::xml_document shorter;
    // A name of the user's own is put in first; the texts sent next also hold a T0, which must not
    // replace it.
    Row(rowName)->SetValue("mine");
    // 18 texts run from t0 to t17, so there is no T18 and the About row keeps the t18 of the
    // longer section.
    Send(pcmSecondXmlNode, nullptr, nullptr, LanguageRoot(shorter, 18).internal_object());
    EXPECT_STREQ(Row(rowName)->Value, "mine") << "code 16 keeps the name";
    EXPECT_STREQ(Row(rowAbout)->Name, "t18") << "a short section renames what it holds";

    THostTagTree tree;
    TLinkIOData* a = tree.AddTag("A");
    TLinkIOData* b = tree.AddTag("B");
    Send(pcmTagTree, nullptr, nullptr, &tree.View);
    tree.Select({a, b});
    // The drop command takes the address of a view pointer, not the view itself, hence this
    // variable of the base type.
    QAbstractItemView* source = &tree.View;
    Send(pcmDrop, nullptr, nullptr, &source);
    EXPECT_EQ(Get("RowCount").toInt(), 2) << "code 78 adds the tree's selected tags";
    // Tag A is only named as deleted and still exists in the tree; its row has to go on this
    // message alone, which leaves B as row 0.
    TPinzSendParam deleted{0, 0, pkDeletedSource, a};
    Pin->SendParam(&deleted);
    EXPECT_EQ(Get("RowCount").toInt(), 1) << "kind 83 removes the rows of a deleted tag";
    EXPECT_EQ(Model()->index(0, colTagName).data().toString(), "B");

    struct THost {
        int Closes = 0;
        int Selects = 0;
        void Close(void*, int) { ++Closes; }
        void Select(void*, QWidget*) { ++Selects; }
    } host;
    // The closures are handed over by address through an untyped parameter, which is why the const
    // is cast away. They stay alive to the end of the test, as the window calls the host only
    // later, on close and on the click.
    const TViewCloseRequest close = MakeClosure<TViewCloseRequest, &THost::Close>(&host);
    const TViewSelectNode select = MakeClosure<TViewSelectNode, &THost::Select>(&host);
    int node = 0;
    QTreeView viewTree;
    EXPECT_EQ(Send(pcmProjectTreeClosure, &node, &viewTree, const_cast<TViewCloseRequest*>(&close)).Param3,
              window)
        << "code 29 answers the window in the third parameter";
    Send(pcmProjectActivation, nullptr, nullptr, const_cast<TViewSelectNode*>(&select));
    window->close();
    EXPECT_EQ(host.Closes, 1);
    QTest::mouseClick(window->findChild<QTreeView*>("vst")->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(host.Selects, 1);
    EXPECT_TRUE(Pin->DAQRun(drSecond)) << "no map of the row opens yet: the run reads it once it is there";
    // The run is stopped while tree still exists: it is a local of this test, whereas the window
    // lives on in the fixture.
    Pin->DAQStop(drSecond);
}

TEST_F(GridPlugin, ConfigIsWrittenAndReadThroughThePluginObject) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    QWidget* window = Window();
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Rui");
    Pin->WriteConfig(node);
    EXPECT_STREQ(node.first_child().name(), "ID");
    EXPECT_STREQ(node.child_value("ID"), "1015");
    for (const char* element : {"Caption", "Align", "Height", "Width", "Left", "Top", "Tag", "Interval",
                                "ShowUpdate", "Font", "Column_0", "Column_9", "DAQList"})
        EXPECT_TRUE(node.child(element)) << element;
    // The written node is changed in place before it is read, so the window can show these values
    // only if ReadConfig really applied them.
    node.child("Caption").text().set("Read back");
    node.child("Interval").text().set("300");
    Pin->ReadConfig(node, TPinReadType(0));
    EXPECT_EQ(window->windowTitle(), "Read back");
    // Reading has to bring the property rows along with the window, or the host's property page
    // would go on showing the old name and interval.
    EXPECT_STREQ(Row(rowName)->Value, "Read back");
    EXPECT_STREQ(Row(rowInterval)->Value, "300");
}

} // namespace
