// Pictures of the project's windows, rendered offscreen into tests/screenshots: the project window
// with work spaces, views and tools, the properties page on the grid, the project list and the
// new-project dialog. The checks look at regions, not at fonts.
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "../pinz/PinzHost.h"
#include "ClsLocals.h"
#include "ClsProjectListModel.h"
#include "ClsValueList.h"
#include "ClsWorkSpaceManager.h"
#include "FormProjectList.h"
#include "FormProjectNew.h"
#include "ProjectFixture.h"

namespace fs = std::filesystem;

namespace {
// Renders the widget into a picture, writes it as a PNG and hands the same picture back, so the
// pixel checks see what was saved. A failed save fails the test but does not end it. The directory
// is joined to the slash at compile time, so QV_SCREENSHOT_DIR has to be a string literal.
QImage Shot(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name));
    return image;
}

// Compares channel by channel, and one channel out of range is enough to fail. With the default of
// 24, lime (0, 255, 0) accepts (20, 240, 10) but not (0, 230, 0), whose green is 25 off.
bool Near(QRgb pixel, const QColor& colour, int tolerance = 24) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

class ProjectScreens : public ProjectTest {};
} // namespace

TEST_F(ProjectScreens, ProjectWindowWithWorkSpacesViewsAndTools) {
    Start({"QV_OPCServer", "QV_TcpServer", "QV_Report"}, {"PrjTrend", "PrjGrid", "PrjGauge"});
    // The main window's name of the first work space (its language section comes with it).
    TTList<std::string>& main = Host->System->Locals->Texts(lsMain);
    // Index 75 exists once the list holds 76 entries, so empty texts are added until count has
    // passed 75.
    while (main.count <= 75)
        main.Add({});
    main[75] = "Main";
    // Has to follow the text above, since the remaining work space takes its name from it here.
    Project().SetNew(false);
    TWorkSpaceManager& spaces = *Host->Main->WorkSpaces;
    ASSERT_NE(Host->AddView("Project Trend"), nullptr);
    ASSERT_NE(Host->AddView("Project Gauge"), nullptr);
    // A new work space becomes the active one and takes the views added after it. Trend and Gauge
    // therefore lie in the first, Grid in the second, and Roof stays empty.
    Project().AddWorkSpaceNode(spaces.AddWorkSpace("Second Floor", true), "Second Floor");
    ASSERT_NE(Host->AddView("Project Grid"), nullptr);
    Project().AddWorkSpaceNode(spaces.AddWorkSpace("Roof", true), "Roof");
    Project().resize(360, 430);
    Project().show();
    // Rows in a collapsed branch have no rectangle, so the tree is opened before visualRect is
    // asked.
    Project().Tree()->expandAll();
    TProjectNode* report = NodesOfKind(pnTool).back();
    const QRect status = Project().Tree()->visualRect(Model().IndexOf(report, TProjectTreeModel::colStatus));
    const QImage image = Shot(Project(), "project-window.png");
    // visualRect counts from the tree's viewport while the picture shows the whole window, so the
    // point is mapped before its pixel is read.
    const QPoint inside = Project().Tree()->viewport()->mapTo(&Project(), status.topLeft() + QPoint(4, 4));
    EXPECT_TRUE(Near(image.pixel(inside), QColor(0, 255, 0))) << "the Report tool's status 2 is lime";
    const QPoint edge = Project().Tree()->viewport()->mapTo(&Project(), status.topLeft() + QPoint(1, 1));
    EXPECT_FALSE(Near(image.pixel(edge), QColor(0, 255, 0))) << "3 pixels inside the cell";

    Project().ApplyShowMode(TfrmProject::ShowTextMode);
    Shot(Project(), "project-window-text.png");
}

TEST_F(ProjectScreens, PropertiesPageOnTheGrid) {
    Start();
    TClsValueList& grid = *Host->Main->Grid;
    // Alone on the screen for its picture; back in its panel at the end, to go with the host.
    struct TBackInPanel {
        QWidget& Grid;
        QWidget* Panel;
        // Runs on every way out of the test, also when an ASSERT returns early. Panel was read
        // when the struct was built, before setParent(nullptr) cut the tie, so the grid finds its
        // old parent again.
        ~TBackInPanel() {
            Grid.hide();
            Grid.setParent(Panel);
        }
    } backInPanel{grid, grid.parentWidget()};
    grid.setParent(nullptr);
    grid.resize(340, 470);
    grid.show();
    ASSERT_EQ(grid.Count(), TfrmProject::RowCount);
    const QImage image = Shot(grid, "project-properties.png");
    // Half a row height down is the middle of the first row; one and a half, as below, is the
    // middle of the second.
    EXPECT_TRUE(Near(image.pixel(grid.width() - 20, grid.RowHeight() / 2), QColor(0x2E, 0x2E, 0x2E), 40))
        << "the first row is the General category band";
    EXPECT_FALSE(Near(image.pixel(grid.width() - 20, grid.RowHeight() + grid.RowHeight() / 2),
                      QColor(0x2E, 0x2E, 0x2E), 40))
        << "the name row is a value row";
}

TEST_F(ProjectScreens, ProjectList) {
    Start();
    const fs::path projects = fs::path(Folder->Path()) / "projects";
    fs::create_directories(projects);
    // Writes a project file and returns the list entry that points to it, so putting the list
    // together below also creates the files it names.
    const auto project = [&](const char* file, const char* name, const char* company) {
        std::ofstream(projects / file) << "<Quorvista><Project><General><Name>" << name << "</Name><Company>"
                                       << company << "</Company><Worker>Kim</Worker><Description>Line "
                                       << name << "</Description></General></Project></Quorvista>";
        return "<File Path=\"" + (projects / file).string() + "\" type=\"1\"/>";
    };
    // The stream is a temporary and closes at the end of the statement, so the list is complete on
    // disk before the form is built. Its last entry names a file that does not exist, to have a
    // missing project in the list as well.
    std::ofstream(fs::path(Folder->Path()) / "Projects.xml")
        << "<Projects><List><Folder type=\"0\" Name=\"_7 Days\">"
        << project("a.qvp", "Boiler House", "Harbor") << project("b.qvp", "Pump Station", "Harbor")
        << project("c.qvp", "Cooling", "Northwind") << "</Folder><Folder type=\"0\" Name=\"Archive\">"
        << project("d.qvp", "Old Line", "Harbor")
        << "<File Path=\"/nowhere/gone.qvp\" type=\"1\"/></Folder></List></Projects>";
    TfrmProjectList list;
    list.SetLocals(Host->System->Locals->Texts(lsProjectList));
    list.resize(900, 330);
    list.show();
    const QImage image = Shot(list, "project-list.png");
    QTreeView* tree = list.Tree();
    // The second top-level node is the Archive folder.
    const QRect folder = tree->visualRect(list.Model().IndexOf(list.Model().Root()->Children[1].get(), 2));
    ASSERT_EQ(folder.height(), TProjectListModel::FolderHeight);
    const QPoint top = tree->viewport()->mapTo(&list, folder.topLeft() + QPoint(20, 1));
    const QPoint bottom = tree->viewport()->mapTo(&list, folder.bottomLeft() + QPoint(20, -1));
    // qGray is higher for lighter pixels. Both points share one x and lie just inside the row's
    // upper and lower edge.
    EXPECT_GT(qGray(image.pixel(top)), qGray(image.pixel(bottom)))
        << "the folder row's gradient: white down to grey";
    const QRect second = tree->visualRect(list.Model().IndexOf(
        list.Model().Root()->Children[0]->Children[1].get(), TProjectListModel::colCompany));
    // The tolerance has to stay small here: plain white is 24 away from 231 in each channel and
    // would pass with the default of 24.
    EXPECT_TRUE(Near(image.pixel(tree->viewport()->mapTo(&list, second.topRight() + QPoint(-4, 3))),
                     QColor(231, 231, 231), 6))
        << "the second project row of a folder is banded";
}

TEST_F(ProjectScreens, NewProjectDialog) {
    Start();
    TfrmProjectNew dialog;
    dialog.show();
    const QImage image = Shot(dialog, "project-new.png");
    QListWidget* list = dialog.LMDImageListBox1;
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), TfrmProjectNew::ItemHeight);
    const int titleHeight = dialog.pnlTitle->height();
    // Two points at the same x, near the title's upper and lower edge, so the difference can only
    // come from the vertical change.
    EXPECT_GT(qGray(image.pixel(200, 1)), qGray(image.pixel(200, titleHeight - 2))) << "the title's gradient";
}
