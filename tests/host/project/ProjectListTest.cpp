// The project list on a Projects.xml of the test's program folder: nested folders, project entries
// read from their files (present, missing, unreadable), folders added and renamed, files added where
// the focused row says, deletes, the search, opening, and a catalogue that cannot be read.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClsLocals.h"
#include "ClsProjectListModel.h"
#include "FormMsg.h"
#include "FormProjectList.h"
#include "FormSetName.h"
#include "ProjectFixture.h"

namespace fs = std::filesystem;

namespace {
// Runs the project list form against real files in the test's program folder. SetUp writes four
// project files and a Projects.xml, then shows the form, which loads them, so every test starts
// from the same tree. The tests focus rows with ClickRow, call the button handlers directly and
// answer dialogs through handlers queued beforehand. Results are checked on up to three levels:
// the model's rows, the texts the model displays, and the XML read back from disk. The form points
// into the fixture's Host and therefore has to be destroyed before it.
class ProjectList : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        Start();
        Projects = fs::path(Folder->Path()) / "projects";
        fs::create_directories(Projects);
        Project("Plant.qvp", "Plant One", "Harbor Works", "Kim", "East line");
        Project("Xabcy.qvp", "XABCY", "Harbor Works", "Lee", "Search target");
        Project("Other.qvp", "Other", "Northwind", "Park", "");
        // The text breaks off inside the Name element, so this file exists but is not well-formed.
        // Missing.qvp below is the other bad case: it is listed but never written.
        std::ofstream(Projects / "Broken.qvp") << "<Quorvista><Project><General><Name>cut";
        // The tests address rows by these positions: Top(0) is the folder "_7 Days", Top(1)
        // Missing, Top(2) Broken and Top(3) Other. Inner is Sub(Top(0), 0) and holds Plant at 0
        // and Xabcy at 1. Inserting or reordering entries here shifts the indexes in all tests.
        WriteList("<Folder type=\"0\" Name=\"_7 Days\">"
                  "<Folder type=\"0\" Name=\"Inner\">" +
                  File("Plant.qvp") + File("Xabcy.qvp") +
                  "</Folder>"
                  "</Folder>" +
                  File("Missing.qvp") + File("Broken.qvp") + File("Other.qvp"));
        List = std::make_unique<TfrmProjectList>();
        List->SetLocals(Host->System->Locals->Texts(lsProjectList));
        List->ProjectFile = Host->File.get();
        List->OnOpenProject = MakeClosure<TOpenProjectEvent, &ProjectList::Opened>(this);
        // Takes the place of the file dialog. The exchange hands out Chosen once and leaves it
        // empty, so a test has to set it before each add. The filter is recorded for a later
        // check.
        List->ChooseFiles = [this](QWidget*, const QString&, const QString& filter) {
            Filters.push_back(filter.toStdString());
            return std::exchange(Chosen, {});
        };
        List->resize(900, 420);
        List->show(); // loads
    }
    void TearDown() override {
        // List holds a raw pointer to the host's project file, so it goes before the base class
        // tears the fixture down.
        List.reset();
        ProjectTest::TearDown();
    }
    // The values go into the XML unescaped, so they must not contain characters such as "<" or
    // "&".
    void Project(const std::string& file, const std::string& name, const std::string& company,
                 const std::string& worker, const std::string& description) {
        std::ofstream(Projects / file)
            << "<Quorvista><Project><General><Name>" << name << "</Name><Company>" << company
            << "</Company><Worker>" << worker << "</Worker><Description>" << description
            << "</Description></General></Project></Quorvista>";
    }
    // The entry holds the full path below the projects folder, the same string the tests later
    // compare with the path column.
    std::string File(const std::string& name) const {
        return "<File Path=\"" + (Projects / name).string() + "\" type=\"1\"/>";
    }
    void WriteList(const std::string& entries) const {
        // Opening the stream truncates the file, and the temporary stream closes at the end of the
        // statement, so the whole text is on disk before anything reads it.
        std::ofstream(ListPath()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Projects><List>" << entries
                                  << "</List></Projects>\n";
    }
    fs::path ListPath() const { return fs::path(Folder->Path()) / "Projects.xml"; }
    // Parses the file anew on each call, so the result is what was written and not what the model
    // holds. A pugi node is only a handle into its document, which is why Stored is a member, and
    // why nodes from an earlier call must not be used after the next one.
    pugi::xml_node StoredList() {
        Stored.load_file(ListPath().c_str());
        return Stored.document_element().child("List");
    }
    TProjectListModel& Rows() { return List->Model(); }
    // The pointer is borrowed from the model's tree, and the index is not checked. Reading a row
    // again through Top after a reload avoids holding on to an old one.
    TProjectListRow* Top(int i) { return Rows().Root()->Children[size_t(i)].get(); }
    static TProjectListRow* Sub(TProjectListRow* r, int i) { return r->Children[size_t(i)].get(); }
    // Asks the model as a view would, so it returns the displayed text, which can differ from the
    // row's fields: Name "_7 Days" is shown as "7 Days".
    std::string Shown(TProjectListRow* row, int column) {
        return Rows().data(Rows().IndexOf(row, column), Qt::DisplayRole).toString().toStdString();
    }
    // Has to be called before the action that opens the dialog, because that action blocks until
    // the dialog closes. The name is captured by value since the handler runs after this function
    // has returned. A failed ASSERT_NE leaves only the handler, not the test.
    void NameDialog(const std::string& name) {
        OnNextModal([name](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmSetName*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->edtName->setText(QString::fromStdString(name));
            dialog->btnOk->click();
        });
    }
    void Opened(const std::string& path, QWidget*) { OpenedPaths.push_back(path); }
    const std::string& Text(int i) { return Host->System->Locals->Text(lsProjectList, i); }

    fs::path Projects;
    std::unique_ptr<TfrmProjectList> List;
    pugi::xml_document Stored;
    std::vector<std::string> Chosen;
    std::vector<std::string> Filters;
    std::vector<std::string> OpenedPaths;
};
} // namespace

TEST_F(ProjectList, NestedFoldersLoadExpandedAndEveryEntryShowsWhatItsFileHolds) {
    ASSERT_TRUE(Rows().CanChange()) << Rows().Error();
    ASSERT_EQ(Rows().Root()->Children.size(), 4u) << "the list goes on after an unreadable file";
    TProjectListRow* days = Top(0);
    // The row keeps the stored name with its underscore; only the display drops it.
    EXPECT_EQ(days->Name, "_7 Days");
    EXPECT_EQ(Shown(days, TProjectListModel::colName), "7 Days");
    TProjectListRow* inner = Sub(days, 0);
    EXPECT_TRUE(List->Tree()->isExpanded(Rows().IndexOf(days)));
    EXPECT_TRUE(List->Tree()->isExpanded(Rows().IndexOf(inner)));
    TProjectListRow* plant = Sub(inner, 0);
    EXPECT_EQ(Shown(plant, TProjectListModel::colName), "Plant One");
    EXPECT_EQ(Shown(plant, TProjectListModel::colCompany), "Harbor Works");
    EXPECT_EQ(Shown(plant, TProjectListModel::colWorker), "Kim");
    EXPECT_EQ(Shown(plant, TProjectListModel::colDescription), "East line");
    EXPECT_EQ(Shown(plant, TProjectListModel::colPath), (Projects / "Plant.qvp").string());

    const QColor grey(128, 128, 128);
    // A missing file shows "-" as its name and a message in the company column, while an
    // unreadable one is marked in the description. Both are grey, so Exists and Readable tell them
    // apart.
    TProjectListRow* missing = Top(1);
    EXPECT_FALSE(missing->Exists);
    EXPECT_EQ(Shown(missing, TProjectListModel::colName), "-");
    EXPECT_EQ(Shown(missing, TProjectListModel::colCompany), Text(13));
    EXPECT_EQ(Rows().data(Rows().IndexOf(missing, 1), Qt::ForegroundRole).value<QColor>(), grey);
    TProjectListRow* broken = Top(2);
    EXPECT_TRUE(broken->Exists);
    EXPECT_FALSE(broken->Readable);
    EXPECT_EQ(Rows().data(Rows().IndexOf(broken, 1), Qt::ForegroundRole).value<QColor>(), grey);
    // rfind with position 0 tests for a prefix: the description must begin with the message but
    // may go on after it.
    EXPECT_EQ(Shown(broken, TProjectListModel::colDescription).rfind(Text(17), 0), 0u)
        << "marked as unreadable";
    EXPECT_EQ(Shown(Top(3), TProjectListModel::colName), "Other");
    EXPECT_EQ(Rows().data(Rows().IndexOf(Top(3), 1), Qt::BackgroundRole).value<QColor>(),
              QColor(231, 231, 231))
        << "the fourth row among its siblings is banded";
    EXPECT_EQ(Rows().data(Rows().IndexOf(days), Qt::SizeHintRole).toSize().height(), 25);

    // No row is focused yet: the commands wait for a click.
    EXPECT_EQ(List->FocusedRow(), nullptr);
    // Selection and focus are separate states: after the load the first row is selected and
    // enables the button, although FocusedRow is still null.
    EXPECT_TRUE(List->btnSetName->isEnabled()) << "the selected first row is a folder";
}

TEST_F(ProjectList, FolderNamesStartingWithADigitAreStoredWithAnUnderscore) {
    const std::string before = ReadAll(ListPath());
    NameDialog("7 Days");
    List->btnAddFolderClick();
    // The list starts with four top-level entries, 0 to 3, so a folder added at the end is number
    // 4.
    TProjectListRow* added = Top(4);
    EXPECT_EQ(Shown(added, TProjectListModel::colName), "7 Days");
    pugi::xml_node stored = StoredList().last_child();
    EXPECT_STREQ(stored.name(), "Folder");
    EXPECT_STREQ(stored.attribute("Name").value(), "_7 Days");
    EXPECT_STREQ(stored.attribute("type").value(), "0");
    List->ClickRow(added);
    // "Week" begins with a letter, so the stored name must come without the underscore that "7
    // Days" received.
    NameDialog("Week");
    List->btnSetNameClick();
    EXPECT_STREQ(StoredList().last_child().attribute("Name").value(), "Week");
    EXPECT_EQ(Shown(added, TProjectListModel::colName), "Week");
    NameDialog("");
    List->btnAddFolderClick();
    // Still five, the four loaded entries and the one folder added above.
    EXPECT_EQ(Rows().Root()->Children.size(), 5u) << "an empty name adds nothing";
    EXPECT_NE(ReadAll(ListPath()), before);

    // A name holding a zero character is the part before it, as the file keeps it.
    ASSERT_TRUE(Rows().RenameFolder(added, std::string("Mon\0day", 7)));
    EXPECT_EQ(Shown(added, TProjectListModel::colName), "Mon");
    EXPECT_STREQ(StoredList().last_child().attribute("Name").value(), "Mon");
    // The length is passed explicitly because a string built from the literal alone would stop at
    // the zero character. Here the zero comes first, so the part before it is empty and is refused
    // like any empty name.
    EXPECT_EQ(Rows().AddFolder(std::string("\0x", 2)), nullptr) << "nothing before the zero: no name";
}

TEST_F(ProjectList, FilesGoAfterTheFocusedRowsFolderOrAtTheTopInOneWrite) {
    // The count is compared relative to this value, so writes made before this point do not
    // matter.
    const int writes = Rows().WriteCount();
    List->ClickRow(Sub(Sub(Top(0), 0), 1)); // XABCY inside Inner
    Chosen = {(Projects / "Other.qvp").string(), (Projects / "Plant.qvp").string()};
    List->btnAddClick();
    EXPECT_EQ(Rows().WriteCount(), writes + 1) << "one write for both files";
    TProjectListRow* inner = Sub(Top(0), 0);
    // Inner held Plant and Xabcy; the two chosen files follow them in the order chosen, at 2 and
    // 3. The focused row is itself a project, so its parent folder receives them.
    ASSERT_EQ(inner->Children.size(), 4u);
    EXPECT_EQ(Shown(Sub(inner, 2), TProjectListModel::colName), "Other");
    EXPECT_EQ(Shown(Sub(inner, 3), TProjectListModel::colName), "Plant One");
    // The first element of the list is "_7 Days" and its first element is Inner, so this is the
    // stored counterpart of the row checked above.
    const pugi::xml_node stored = StoredList().first_child().first_child();
    EXPECT_EQ(std::distance(stored.children().begin(), stored.children().end()), 4);
    EXPECT_STREQ(stored.last_child().attribute("Path").value(), (Projects / "Plant.qvp").c_str());
    EXPECT_EQ(Filters.back(), "Quorvista Project (*.qvp)") << "without Main text 38, the project files";

    List->ClickRow(Top(3)); // a top-level project
    Chosen = {(Projects / "Xabcy.qvp").string()};
    List->btnAddClick();
    EXPECT_EQ(Rows().Root()->Children.size(), 5u);
    EXPECT_EQ(Shown(Top(4), TProjectListModel::colName), "XABCY");
    EXPECT_STREQ(StoredList().last_child().attribute("type").value(), "1");

    List->ClickRow(nullptr);
    // A file is on offer here, so the unchanged count comes from the missing focus and not from an
    // empty choice.
    Chosen = {(Projects / "Other.qvp").string()};
    List->btnAddClick();
    EXPECT_EQ(Rows().Root()->Children.size(), 5u) << "nothing focused, nothing added";
}

TEST_F(ProjectList, DeletingAFolderRemovesItsElementAndEverythingBelow) {
    List->ClickRow(Top(0));
    // The confirmation box is answered with OK. The handler must be in place before btnDelClick,
    // which waits for the box.
    OnNextModal([](QWidget* modal) {
        if (auto* box = qobject_cast<TfrmMsg*>(modal))
            box->btnOk->click();
    });
    List->btnDelClick();
    ASSERT_EQ(Rows().Root()->Children.size(), 3u);
    EXPECT_FALSE(List->btnDel->isEnabled()) << "no row before the deleted one";
    const std::string stored = ReadAll(ListPath());
    EXPECT_EQ(stored.find("7 Days"), std::string::npos);
    EXPECT_EQ(stored.find("Plant.qvp"), std::string::npos);
    EXPECT_NE(stored.find("Other.qvp"), std::string::npos);
    // Looks for leftovers of the rewrite: a name containing ".Projects.xml." would be a temporary
    // file beside the catalogue.
    for (const fs::directory_entry& e : fs::directory_iterator(Folder->Path()))
        EXPECT_EQ(e.path().filename().string().find(".Projects.xml."), std::string::npos)
            << "no temporary file";
}

TEST_F(ProjectList, SearchMatchesWithoutRegardToCaseAndHidesFoldersWithoutAMatch) {
    QTreeView* tree = List->Tree();
    // The tree identifies a row by its number and its parent's index, so the lambda passes both.
    // It reads only the row's own flag: a row below a hidden folder need not be hidden itself.
    const auto hidden = [&](TProjectListRow* r) {
        return tree->isRowHidden(r->Row(), Rows().IndexOf(r->Parent));
    };
    // "aBc" matches "XABCY" only when case is ignored. Both folders above the match must stay, or
    // the match could not be reached.
    List->SetSearchText("aBc");
    TProjectListRow* inner = Sub(Top(0), 0);
    EXPECT_FALSE(hidden(Top(0)));
    EXPECT_FALSE(hidden(inner));
    EXPECT_TRUE(hidden(Sub(inner, 0))) << "Plant One";
    EXPECT_FALSE(hidden(Sub(inner, 1))) << "XABCY";
    EXPECT_TRUE(hidden(Top(3)));
    List->SetSearchText("zzz");
    EXPECT_TRUE(hidden(Top(0))) << "a folder without a match goes";
    List->SetSearchText("");
    for (TProjectListRow* r : Rows().AllRows())
        EXPECT_FALSE(hidden(r));
    // Filtering only hides rows; the folder is still expanded after the search is cleared.
    EXPECT_TRUE(tree->isExpanded(Rows().IndexOf(inner)));
}

TEST_F(ProjectList, DoubleClickOpensAnExistingProjectOnly) {
    List->ClickRow(Top(1)); // missing
    EXPECT_FALSE(List->btnAddPrj->isEnabled());
    List->vstDblClick();
    EXPECT_TRUE(OpenedPaths.empty());
    List->ClickRow(Top(3));
    List->vstDblClick();
    // Comparing the whole vector also proves that the event came exactly once and that the missing
    // project added nothing.
    EXPECT_EQ(OpenedPaths, std::vector<std::string>{(Projects / "Other.qvp").string()});
    EXPECT_EQ(List->SelectedPath(), (Projects / "Other.qvp").string());
}

TEST_F(ProjectList, CurrentProjectIsAddedAfterTheFocusedFolder) {
    const std::string current = (Projects / "Current.qvp").string();
    // Saving gives the open project a file, whose path the new entry takes and from which its name
    // is read.
    Host->File->SaveToFile(current);
    List->ClickRow(Top(0));
    EXPECT_TRUE(List->btnAddPrj->isEnabled());
    List->btnAddPrjClick();
    // The folder held only Inner, so the added project is its second child, at index 1.
    ASSERT_EQ(Top(0)->Children.size(), 2u);
    EXPECT_EQ(Sub(Top(0), 1)->Path, current);
    EXPECT_EQ(Shown(Sub(Top(0), 1), TProjectListModel::colName), Host->Project->GetProjectInfo()->Name);
}

TEST_F(ProjectList, UnreadableCatalogueIsShownAndNeverOverwritten) {
    const std::string damaged = "<?xml version=\"1.0\"?><Projects><List><Folder type=\"0\" Name=\"A\">";
    std::ofstream(ListPath()) << damaged;
    List->LoadList();
    EXPECT_FALSE(Rows().CanChange());
    EXPECT_TRUE(Rows().Root()->Children.empty());
    // isHidden reads the label's own flag and does not depend on whether its parents are on
    // screen.
    EXPECT_FALSE(List->MessageLabel()->isHidden());
    EXPECT_NE(List->MessageLabel()->text().toStdString().find(ListPath().string()), std::string::npos);
    EXPECT_FALSE(List->btnAddFolder->isEnabled());
    EXPECT_EQ(Rows().AddFolder("New"), nullptr);
    // Calling the handler directly bypasses the disabled button, so the handler itself has to
    // refuse. No dialog answer is queued for it.
    List->btnAddFolderClick(); // refused before any dialog
    EXPECT_EQ(ReadAll(ListPath()), damaged) << "the user's catalogue is kept";

    fs::remove(ListPath());
    List->LoadList();
    // A missing catalogue is treated like a damaged one: the list cannot be changed, so no write
    // can create the file.
    EXPECT_FALSE(Rows().CanChange());
    EXPECT_FALSE(fs::exists(ListPath())) << "the list never creates the file";
}

TEST_F(ProjectList, CtrlArrowsReorderTheTreeOnlyAndTheMenuFollowsTheButtons) {
    const std::string stored = ReadAll(ListPath());
    TProjectListRow* other = Top(3);
    List->ClickRow(other);
    // The key goes to the tree widget, as from a user. Other moves from position 3 to 2, in the
    // model only.
    QTest::keyClick(List->Tree(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Top(2), other) << "moved before its previous sibling";
    EXPECT_EQ(ReadAll(ListPath()), stored) << "the file keeps its order";
    List->LoadList();
    EXPECT_EQ(Shown(Top(3), TProjectListModel::colName), "Other") << "the next load shows the stored order";

    List->ClickRow(Top(1)); // a missing project file
    // Emitting the signal lets the form update the menu items without opening the menu, which
    // would block the test.
    emit List->PopupMenu()->aboutToShow();
    const QList<QAction*> items = List->PopupMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled()) << "Refresh";
    EXPECT_FALSE(items[3]->isEnabled()) << "no rename on a project row";
    EXPECT_EQ(items[2]->text().toStdString(), Text(15));
}
