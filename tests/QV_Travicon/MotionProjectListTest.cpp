// The motion project list through its widgets on the real host: the catalogue beside the program
// created by the first folder, folders and projects read back, missing projects, three files added
// at once, a double-click that opens the project through the main window, the tree disabled while
// connected; the window's picture.
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "ClsProjectListModel.h"
#include "ClsVXProjectFile.h"
#include "FormMotionPrjList.h"
#include "FormSetName.h"
#include "MotionMainHost.h"

namespace {

// The catalogue as a reader outside the module sees it: "Folder(type,Name)[...]" and "File(Path,type)".
std::string CatalogueShape(const std::string& path) {
    // Only elements inside List count, whatever the root is called. A Folder's start opens a
    // bracket and its end closes it, so nesting shows in the text: folder _x holding p.vxp gives
    // Folder(0,_x)[File(p.vxp,1)]. Elements of other names leave no trace, though the folders and
    // files inside them do.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(bytes.str()));
    std::string shape;
    bool inList = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QString name = reader.name().toString();
        if (reader.isStartElement() && name == "List") {
            inList = true;
        } else if (reader.isStartElement() && inList && name == "Folder") {
            shape += "Folder(" + reader.attributes().value("type").toString().toStdString() + "," +
                     reader.attributes().value("Name").toString().toStdString() + ")[";
        } else if (reader.isEndElement() && inList && name == "Folder") {
            shape += "]";
        } else if (reader.isStartElement() && inList && name == "File") {
            // Just the file name is kept, so the temporary folder's path stays out of the expected
            // strings.
            shape +=
                "File(" +
                fs::path(reader.attributes().value("Path").toString().toStdString()).filename().string() +
                "," + reader.attributes().value("type").toString().toStdString() + ")";
        } else if (reader.isEndElement() && name == "List") {
            inList = false;
        }
    }
    // A malformed file gives the error text in place of the part read so far.
    return reader.hasError() ? "error: " + reader.errorString().toStdString() : shape;
}

std::string Vxp(const std::string& name, const std::string& company) {
    // name and company go into the text unescaped, so they must hold no XML special characters.
    // Worker and Description are fixed, and the cell checks for Kim and six axes below rely on
    // them.
    return "<opKinara xmlns=\"http://www.w3.org/2001/XMLSchema-instance\"><Project Version=\"Version "
           "1.5.1\"/>"
           "<General><Name>" +
           name + "</Name><Company>" + company +
           "</Company><Worker>Kim</Worker>"
           "<Description>six axes</Description></General></opKinara>";
}

class MotionProjectList : public TMotionMainHost {
protected:
    TfrmMotionPrjList& List() const { return *Vx->frmMotionPrjList; }
    std::string Catalogue() const { return Folder->File("MotionProjects.xml"); }
    // Shows the panel as the Tools tab's Project List does: the list is read again.
    void ShowList() {
        // Hidden first, so the visibility check proves that command 8 showed it.
        Vx->m_PnlPrjList->hide();
        Vx->OnToolCommand(8);
        ASSERT_TRUE(Vx->m_PnlPrjList->isVisible());
    }
    QModelIndex IndexOf(TProjectListRow* row) const { return List().Model().IndexOf(row, 1); }
    std::string Cell(TProjectListRow* row, int column) const {
        // The row's number and parent are taken from its column 1 index, then the wanted column is
        // asked for under the same parent. Without the parent, a project inside a folder would be
        // looked up among the top rows.
        return List()
            .Model()
            .index(IndexOf(row).row(), column, IndexOf(row).parent())
            .data()
            .toString()
            .toStdString();
    }
    void AddFolder(const std::string& name) {
        // The handler has to be in place before the click, which opens the dialog. A modal that is
        // not a TfrmSetName is left untouched.
        OnNextModal([name](QWidget* modal) {
            if (auto* dialog = ModalOf<TfrmSetName>(modal, "TfrmSetName")) {
                dialog->edtName->setText(QString::fromStdString(name));
                dialog->btnOk->click();
            }
        });
        List().btnAddFolder->click();
    }
    void DoubleClick(TProjectListRow* row) {
        QTreeView* tree = List().Tree();
        // visualRect() gives viewport coordinates, so the events go to the viewport and not to the
        // tree. The row's folder must be expanded, as a hidden row has an empty rectangle.
        const QRect at = tree->visualRect(IndexOf(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at.center());
    }
};

TEST_F(MotionProjectList, TheFirstFolderCreatesTheListAndProjectsAreAddedAndOpened) {
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
    Host->Main().resize(1280, 800);
    Host->Main().show();
    ShowList();
    // Showing the panel must not create the catalogue.
    EXPECT_FALSE(fs::exists(Catalogue()));
    EXPECT_EQ(List().Model().rowCount({}), 0);
    EXPECT_TRUE(List().MessageLabel()->isHidden()) << "a missing list is no error";
    EXPECT_TRUE(List().btnAddFolder->isEnabled());
    for (QPushButton* b : {List().btnSetName, List().btnAdd, List().btnDel})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    AddFolder("7 axes");
    ASSERT_TRUE(fs::exists(Catalogue()));
    // The file stores the name with a leading underscore, while the row shows 7 axes without it.
    EXPECT_EQ(CatalogueShape(Catalogue()), "Folder(0,_7 axes)[]");
    TProjectListRow* folder = List().FocusedRow();
    ASSERT_TRUE(folder);
    EXPECT_EQ(Cell(folder, 1), "7 axes");
    // Three projects chosen at once, beside nothing but in the folder: one write, in order; then a
    // fourth beside the focused project.
    Folder->Write("a.vxp", Vxp("Alpha", "Acme"));
    Folder->Write("b.vxp", Vxp("Beta", "Acme"));
    Folder->Write("c.vxp", Vxp("Gamma", "Acme"));
    std::vector<std::string> chosen = {Path("a.vxp"), Path("b.vxp"), Path("c.vxp")};
    // Takes the place of the file dialog. chosen is captured by reference, so assigning it later
    // changes what the next Add receives.
    List().ChooseFiles = [&](QWidget*, const QString&, const QString&) { return chosen; };
    const int writes = List().Model().WriteCount();
    List().btnAdd->click();
    EXPECT_EQ(List().Model().WriteCount(), writes + 1);
    EXPECT_EQ(CatalogueShape(Catalogue()), "Folder(0,_7 axes)[File(a.vxp,1)File(b.vxp,1)File(c.vxp,1)]");
    // Beside a focused project: in its folder, in the order chosen, one write.
    chosen = {Path("a.vxp"), Path("b.vxp"), Path("a.vxp")};
    // a.vxp is focused, and the new rows still go to the end of its folder rather than right after
    // it. Duplicates are kept, both within one choice and against rows already there, so 3 + 3
    // makes six.
    List().ClickRow(folder->Children[0].get());
    List().btnAdd->click();
    EXPECT_EQ(List().Model().WriteCount(), writes + 2);
    EXPECT_EQ(CatalogueShape(Catalogue()),
              "Folder(0,_7 axes)[File(a.vxp,1)File(b.vxp,1)File(c.vxp,1)File(a.vxp,1)"
              "File(b.vxp,1)File(a.vxp,1)]");
    // Deleting from the back keeps the lower indexes valid: with row 5 gone, rows 4 and 3 have not
    // moved. The answer to the question is prepared before each click.
    for (int i : {5, 4, 3}) {
        List().ClickRow(folder->Children[size_t(i)].get());
        AnswerQuestions({1});
        List().btnDel->click();
    }
    // The details come from each file's General.
    ASSERT_EQ(folder->Children.size(), 3u);
    TProjectListRow* alpha = folder->Children[0].get();
    EXPECT_EQ(Cell(alpha, 1), "Alpha");
    EXPECT_EQ(Cell(alpha, 2), "six axes");
    EXPECT_EQ(Cell(alpha, 3), "Acme");
    EXPECT_EQ(Cell(alpha, 4), "Kim");
    EXPECT_EQ(Cell(alpha, 5), Path("a.vxp"));
    // A deleted project file: grey, "-" and the missing text, and a double-click opens nothing.
    fs::remove(Path("c.vxp"));
    ShowList();
    // The list has been read again, so the rows are looked up anew instead of through the earlier
    // pointers.
    folder = List().Model().RowOf(List().Model().index(0, 1));
    ASSERT_TRUE(folder && folder->Children.size() == 3u);
    TProjectListRow* gone = folder->Children[2].get();
    EXPECT_EQ(Cell(gone, 1), "-");
    EXPECT_EQ(Cell(gone, 3), T(396));
    EXPECT_EQ(List()
                  .Model()
                  .index(IndexOf(gone).row(), 1, IndexOf(gone).parent())
                  .data(Qt::ForegroundRole)
                  .value<QColor>(),
              QColor(0x80, 0x80, 0x80));
    DoubleClick(gone);
    // Lets queued events run before the checks, so that a load merely posted would show.
    QTest::qWait(0);
    EXPECT_FALSE(List().TimerLoad->isActive());
    EXPECT_EQ(Vx->ProjectFile().FileName(), "");
    SaveMainShot(Host->Main(), "motion_projectlist.png");
    // A double-click on a project opens it through the main window and hides the panel.
    DoubleClick(folder->Children[1].get());
    // The load need not be finished when the double-click returns, so the test waits for the file
    // name to change. b.vxp is the second child, index 1.
    ASSERT_TRUE(WaitUntil([&] { return Vx->ProjectFile().FileName() == Path("b.vxp"); }));
    EXPECT_EQ(Host->Main().windowTitle().toStdString(), "opKinara - [" + Path("b.vxp") + "]");
    EXPECT_FALSE(Vx->m_PnlPrjList->isVisible());
    // Connected, the tree takes no input.
    Vx->SetLinkActive(true);
    EXPECT_FALSE(List().Tree()->isEnabled());
    Vx->SetLinkActive(false);
    EXPECT_TRUE(List().Tree()->isEnabled());
    // The kept list: the folder with one project.
    ShowList();
    folder = List().Model().RowOf(List().Model().index(0, 1));
    // Index 2 goes before index 1, which leaves a.vxp as the folder's only project.
    for (int i : {2, 1}) {
        List().ClickRow(folder->Children[size_t(i)].get());
        AnswerQuestions({1});
        List().btnDel->click();
    }
    EXPECT_EQ(CatalogueShape(Catalogue()), "Folder(0,_7 axes)[File(a.vxp,1)]");
    fs::create_directories(QV_KEPT_DIR);
    fs::copy_file(Catalogue(), fs::path(QV_KEPT_DIR) / "motion_MotionProjects.xml",
                  fs::copy_options::overwrite_existing);
}

class MotionProjectListFile : public MotionProjectList {
protected:
    void BeforeStart() override {
        Folder->Write("p.vxp", Vxp("Kept", "Acme"));
        // The catalogue holds folder _x, in it a Thing of type 2, in that p.vxp with a second File
        // nested inside, and beside _x an Entry of type 7. The unusual element names and types
        // show that the type attribute decides the kind of a row, not the element's name.
        Folder->Write("MotionProjects.xml",
                      "<Any><List><Folder type=\"0\" Name=\"_x\"><Thing type=\"2\" Name=\"inner\">"
                      "<File Path=\"" +
                          Folder->File("p.vxp") +
                          "\" type=\"1\"><File Path=\"nested\" type=\"1\"/></File>"
                          "</Thing></Folder><Entry type=\"7\" Name=\"seven\"/></List></Any>");
    }
};

TEST_F(MotionProjectListFile, EntriesAreReadByTheirTypeAndAnUnreadableListIsLeftAlone) {
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
    ShowList();
    TProjectListModel& model = List().Model();
    ASSERT_EQ(model.rowCount({}), 2);
    TProjectListRow* x = model.RowOf(model.index(0, 1));
    TProjectListRow* seven = model.RowOf(model.index(1, 1));
    EXPECT_EQ(x->Kind, TProjectListRow::rkFolder);
    EXPECT_EQ(Cell(x, 1), "x") << "one leading underscore goes";
    EXPECT_EQ(seven->Kind, TProjectListRow::rkFolder) << "a type other than 1 is a folder";
    ASSERT_EQ(x->Children.size(), 1u);
    TProjectListRow* inner = x->Children[0].get();
    EXPECT_EQ(inner->Kind, TProjectListRow::rkFolder);
    ASSERT_EQ(inner->Children.size(), 1u);
    EXPECT_EQ(Cell(inner->Children[0].get(), 1), "Kept");
    EXPECT_TRUE(inner->Children[0]->Children.empty()) << "a File inside a File is not read";
    // Ctrl+Down moves a row in the tree only; Refresh shows the stored order.
    List().ClickRow(x);
    List().setFocus();
    // There are two top rows: the first press takes x from row 0 to row 1, the second finds no row
    // below and changes nothing.
    QTest::keyClick(List().Tree(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(model.RowOf(model.index(1, 1)), x) << "moved down";
    QTest::keyClick(List().Tree(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(model.RowOf(model.index(1, 1)), x) << "the last row stays";
    // Taken after both moves. Refresh putting x back at row 0 shows that the file did not receive
    // the move, and the later comparison shows that Refresh itself does not write.
    const std::string stored = Folder->Read("MotionProjects.xml");
    List().PopupMenu()->actions().front()->trigger();
    EXPECT_EQ(Cell(model.RowOf(model.index(0, 1)), 1), "x") << "Refresh shows the stored order";
    EXPECT_EQ(Folder->Read("MotionProjects.xml"), stored) << "a move is not saved";
    // A list that is not well-formed: reported, nothing listed, nothing written.
    const std::string broken = "<Any><List><Folder type=\"0\" Name=\"a\">";
    Folder->Write("MotionProjects.xml", broken);
    ShowList();
    // The rows read earlier are dropped too, rather than kept beside the message.
    EXPECT_EQ(model.rowCount({}), 0);
    EXPECT_FALSE(List().MessageLabel()->isHidden());
    EXPECT_FALSE(List().btnAddFolder->isEnabled());
    // The handler is called directly because click() on a disabled button does nothing. It must
    // refuse by itself, or the unreadable file could be overwritten.
    List().btnAddFolderClick();
    EXPECT_EQ(Folder->Read("MotionProjects.xml"), broken);
}

} // namespace
