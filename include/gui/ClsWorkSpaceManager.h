// The work spaces of the main window: tabbed dock panels, each holding a scroll box into which the
// run-time views are placed. Work space 0 is the main window's own and is never deleted. A work
// space's name is its dock panel's caption. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "TTList.h"

class QDockWidget;
class QMainWindow;
class QMenu;
class QScrollArea;
class QWidget;
class TClsLocals;

class TWorkSpaceManager {
public:
    // Called before the header menu of a work space pops up, with that work space's panel.
    using THeaderPopup = std::function<void(QDockWidget* panel)>;
    // The header menu of a panel is kept in this dynamic property (a QMenu* as QObject*).
    static constexpr const char* HeaderMenuProperty = "HeaderMenu";

    // mainBox: the main work space's scroll box; its parent's parent is the main dock panel.
    TWorkSpaceManager(QMainWindow* dockSite, QScrollArea* mainBox);
    ~TWorkSpaceManager();
    TWorkSpaceManager(const TWorkSpaceManager&) = delete;
    TWorkSpaceManager& operator=(const TWorkSpaceManager&) = delete;

    QScrollArea* AddWorkSpace(const std::string& name, bool show);
    // Null means the active one; false for the main work space.
    bool DeleteWorkSpace(QScrollArea* box);
    void DeleteAll();
    QScrollArea* FindShowingWorkSpace();
    // Lets the user pick a work space; null when none was chosen.
    QScrollArea* SelectWorkSpace();

    std::string GetActiveName() const;
    void SetActiveName(const std::string& name);
    QScrollArea* GetActiveBox() const;
    QScrollArea* GetBox(int index) const;              // EArrayBounds outside 0..count-1
    std::string GetName(int index) const;              // "" without a panel
    void SetName(int index, const std::string& name);  // nothing without a panel
    void SetActiveIndex(int index);                    // also shows the panel
    int GetActiveIndex() const { return FActiveIndex; }
    int GetCount() const { return FWorkSpaces.count; }
    int IndexOfBox(const QScrollArea* box) const;      // 0 when not listed
    int IndexOfPanel(const QWidget* control) const;    // 0 when not listed
    int IndexOfView(const QWidget* view) const;        // 0 when in no listed box

    TClsLocals* Locals = nullptr; // not owned; the texts of the work-space dialog
    QMenu* HeaderMenu = nullptr;  // taken from the main panel; not owned
    THeaderPopup OnHeaderPopup;

private:
    static QDockWidget* PanelOf(const QScrollArea* box);
    void InstallHeader(QDockWidget* panel);
    void FreeWorkSpace(int index);

    int FActiveIndex = 0;
    int FPanelCounter = 0;
    QMainWindow* FDockSite;
    TTList<QScrollArea*> FWorkSpaces;
    QDockWidget* FMainPanel = nullptr;
};
