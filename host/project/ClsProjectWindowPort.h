// What the rest of the host reaches of the project window: the host objects and handlers the
// host's wiring gives it, and what the run control and the project session ask of it (connect
// and run, the project's record and rows, a new project, the tools' and the views' parts of the
// project file). The project window implements it; the port needs no widgets.
#pragma once
#include <QBuffer>
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "ClsCSVRule.h"
#include "ClsProjectSection.h"
#include "ClsPropValue.h"
#include "QVClosure.h"
#include "QVProject.h"
#include "ToolHostBlock.h"

class QDockWidget;
class QLineEdit;
class QWidget;
class TClsLocals;
class TClsValueList;
class TRunUI;
class TScheduleLink;
class TWorkSpaceManager;

// Closures the host gives the window.
using TProjectChangedEvent = TClosure<void(void* sender)>;
using TToolPanelFactory = TClosure<QDockWidget*(const std::string& caption, int, int, int)>;
using TToolPanelRelease = TClosure<void(QWidget* panel, TProjectInfo* record)>;
using TShowPanelEvent = TClosure<void(QWidget* control, bool show)>;
using TToolNumbersEvent = TClosure<void(int first, int second)>;
using TRealtimeLogEvent = TClosure<void(TPropValue* item, int index)>;
// The main window's handler of a view window that moved or changed its size.
using TViewMovedEvent = TClosure<void(QWidget* window)>;

class TProjectWindowPort {
public:
    // ---- host objects
    virtual void SetPropertyPanel(TClsValueList* grid, QLineEdit* caption) = 0;
    virtual void SetRunUI(TRunUI* runUI) = 0;
    virtual void SetWorkSpaceManager(TWorkSpaceManager* manager) = 0;
    virtual void SetDAQListTree(QWidget* tree) = 0;
    // The tag list's active CSV time rule, which the window keeps current.
    virtual void SetCsvRule(TQVCSVRule* rule) = 0;

    // ---- the project
    virtual TProjectInfo* GetProjectInfo() const = 0;
    virtual TPropList& PropList() = 0;
    // The weekly log schedule behind the page's rows and the Schedule element.
    virtual TScheduleLink& Schedule() = 0;
    // The project's own dock arrangement (layout choice 2).
    virtual QBuffer& LayoutStream() = 0;
    // Whether the project may be replaced (New, Open, Save, Save As ask first).
    virtual bool QueryPermission(int level) = 0;
    // Starts from an empty project; with clearOnly it stops after emptying.
    virtual void SetNew(bool clearOnly) = 0;
    virtual void SelectFirst() = 0;
    // path: the caller's file name (kept by reference; views added later are told it), or null.
    virtual void SaveProjectFile(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                 pugi::xml_node workSpace, pugi::xml_node uiList) = 0;
    virtual void LoadProjectFile(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                 pugi::xml_node workSpace, TDeskLayoutEvent onDeskLayout,
                                 pugi::xml_node uiList) = 0;
    // The same in two parts: General, the tools' settings in UserTag and the work spaces; the views
    // of UIList (after the project part).
    virtual void SaveProjectPart(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                 pugi::xml_node workSpace) = 0;
    virtual void SaveViewsPart(pugi::xml_node uiList) = 0;
    virtual void LoadProjectPart(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                 pugi::xml_node workSpace, TDeskLayoutEvent onDeskLayout) = 0;
    virtual void LoadViewsPart(pugi::xml_node uiList) = 0;
    virtual void SendDelDAQSource(intptr_t id) = 0;

    // ---- connect and run
    virtual void SetConnect(bool on) = 0;
    virtual void SetDAQRun(bool on) = 0;

    // ---- installed by the host's wiring
    TProjectChangedEvent OnProjectChanged;
    TToolPanelFactory OnCreatePanel;
    TToolPanelRelease OnFreePanel;
    TShowPanelEvent OnShowPanel;
    TViewMovedEvent OnViewMoved;
    TToolFlagEvent OnConnectSwitch; // the host's three switches, handed on to the tools
    TToolFlagEvent OnRunSwitch;     // ... and used by the automatic restart
    TToolLogEvent OnLogSwitch;
    TToolNumbersEvent OnToolNumbers; // the answer of code 118
    TRealtimeLogEvent OnRealtimeLog;
    QWidget* DeviceTree = nullptr; // handed to the tools
    TClsLocals* Locals = nullptr;  // Main text 75

protected:
    TProjectWindowPort() = default;
    ~TProjectWindowPort() = default;
    TProjectWindowPort(const TProjectWindowPort&) = delete;
    TProjectWindowPort& operator=(const TProjectWindowPort&) = delete;
};
