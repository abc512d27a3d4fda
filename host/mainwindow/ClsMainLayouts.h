// The arrangements of the main window's dock site: Standard, Runtime and the project's own, the
// default layout file, the user layouts of daqlayout.xml, the work-space commands of the header
// menu, the panels of tools and plug-ins, the scroll ranges behind the view windows, the
// dual-monitor toggle and the ribbon's height. A part of the main window: the widgets, files and
// names it works on are the window's. Main thread only.
#pragma once
#include <QObject>
#include <string>

class QDockWidget;
class QWidget;
class TfrmMain;

class TMainLayouts : public QObject {
public:
    explicit TMainLayouts(TfrmMain& window);

    // Wires the layout, work-space, align, dual-monitor and ribbon commands; once, at creation.
    void ConnectLayoutCommands();
    // The names of daqlayout.xml in the layout box.
    void LoadLayoutNames();
    // 0 Standard, 1 Runtime, 2 the project's own arrangement.
    void ApplyBuiltInLayout(int choice);
    void ShowLayoutCaption();
    // The arrangement into the project, when the project keeps its own.
    void StoreProjectLayout();
    // The first arrangement of the dock site: what the plain host records in default.xml.
    void ArrangeDesignedLayout();
    bool LoadDefaultLayout();
    void SaveDefaultLayout();
    // Save and Delete of the layout menu.
    void miSaveClick();
    void miDelClick();
    void OnViewWindowMoved(QWidget* window);
    QDockWidget* CreateToolPanel(const std::string& caption, int, int dock, int imageIndex);
    void DockPluginWindow(QWidget* control, int show);

private:
    void ShowLayoutFileError(const std::string& error);
    void ApplyUserLayout();
    // Before the header menu of a work-space panel pops up.
    void pnlDAQSpaceHeaderPopup(QDockWidget* panel);
    // Asks for a work-space name with the name proposed; false on Cancel.
    bool AskWorkSpaceName(const std::string& proposed, std::string& name);
    void AddWorkSpace1Click();
    void DelWorkSpace1Click();
    void ReName1Click();
    void LMDDockSite1Change();
    void actDualMonitorExecute();
    void LMDButton1Click();

    TfrmMain& FMain;
    QDockWidget* FHeaderPanel = nullptr; // the work-space panel whose header menu was opened
};
