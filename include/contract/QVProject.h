// Records of the project window that cross the plug-in contract: the node record of the project
// tree (handed to the project tools inside their host block and to the tag list as the data-file
// header), the block a project tool receives with code 0 and the owner record a view may answer
// code 15 with. What the views share with the host besides is in QVViewContract.h. Host and plug-ins compile
// this one declaration; the field order is the layout both sides use.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "TTList.h"
#include "ToolHostBlock.h"

class QMenu;
class QWidget;
class TPinzQV;
namespace pugi {
struct xml_node_struct;
}

// Kinds of the project tree's nodes.
enum TProjectNodeKind : int32_t {
    pnProject = 0,
    pnWorkSpaces = 1, // the work-spaces group
    pnWorkSpace = 2,
    pnHiddenFirst = 3, // two groups that are never shown
    pnHiddenSecond = 4,
    pnTool = 5,
    pnView = 6,
};

// The record of one node of the project tree. The project node's record holds the project's
// properties; the tree owns every record.
struct TProjectInfo {
    static constexpr int GroupCount = 5;

    TProjectInfo() = default;
    TProjectInfo(const TProjectInfo&) = delete;
    TProjectInfo& operator=(const TProjectInfo&) = delete;

    int32_t Kind = pnProject;
    std::string Name;
    std::string Company;
    std::string Worker;
    std::string Description;
    std::string DataFolder;
    TTList<int> NameRule;   // codes of the data-file name rule (TNameRuleItem)
    int32_t FileType = 0;   // 0 data file (.qdf), any other value CSV
    int32_t RunMode = 0;    // 0 none, 1 connect, 2 connect and run, 3 connect, run and log
    int32_t Layout = 0;     // 0 default, 1 run-time, 2 the layout stored in the project
    int32_t RunStopDay = 0; // automatic stop and restart after so many days; 0 or less: off
    std::string Caption;
    std::string FileText;              // a view's second text
    int32_t ImageIndex = -1;           // picture in the tree's image lists
    void* GroupNodes[GroupCount] = {}; // project node only: the nodes of the kinds 0 to 4
    TPinzQV* Pinz = nullptr;           // a tool's or a view's plug-in object
    QWidget* ViewWindow = nullptr;
    QMenu* PopupMenu = nullptr; // a view's own menu (answer to code 11)
    pugi::xml_node_struct* XmlNode =
        nullptr;                 // the UI element a view was read from, while that document lives
    void* OwnerRecord = nullptr; // a view's owner (TRuiOwnerRecord, answer to code 15)
    QWidget* Control = nullptr;  // the dock panel of a work space or a tool
    int32_t* Status = nullptr;   // a tool's status word, owned by the tool
};

// The block a project tool receives with code 0 (Param3); the closures point into the project
// window and live as long as it does.
struct TProjectToolBlock {
    TToolFlagEvent* OnConnect = nullptr;
    TToolFlagEvent* OnRun = nullptr;
    TToolLogEvent* OnLog = nullptr;
    int32_t* RunMode = nullptr;
    TProjectInfo* Project = nullptr;
    QWidget* DeviceTree = nullptr;
};

// The owner of a view that another library made: a view answers code 15 with it when it has one.
struct TRuiOwnerRecord {
    TClosure<void(TPinzQV* view, int flag)> Notify; // told before the view goes
    void (*Release)(TPinzQV* view) = nullptr;       // frees the view
    void* Module = nullptr;                         // the owner's library, freed after the release
};
