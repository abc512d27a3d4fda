// The wiring of the host's parts: which part's handler calls which part's entry, which host
// objects each part is handed, and the sections of the project file. The main window wires its
// windows with it, and the test hosts wire the parts they build with it, so both run the same
// connections. Every function takes the parts' ports; a part that is null (or that a test host
// does not build) is left out. The pointers and handlers it sets are taken back by Unwire before
// the parts go. Main thread only.
#pragma once
#include "ClsDeviceTreePort.h"
#include "ClsIOListPort.h"
#include "ClsLibraryPort.h"
#include "ClsProjectWindowPort.h"
#include "ClsPropertyPort.h"
#include "ClsSessionParts.h"
#include "ClsTagListPort.h"

class QLineEdit;
class QWidget;
class TClsValueList;
class TPinzFileList;
class TProjectFile;
class TProjectSession;
class TRunControl;
class TRunUI;
class TViewsPort;
class TWorkSpaceManager;

// What the parts tell the host: the main window's handlers, or a test host's in their place.
struct THostHandlers {
    TTreeFilledEvent TreeFilled;         // the device tree got a node: Connect can come back
    TTreeModifiedEvent ProjectChanged;   // the device tree, the tag list and the project window
    TDelDAQSourceEvent DelDAQSource;     // a tag was removed
    TDockWindowFactory CreatePanel;      // a panel for a plug-in's or a project tool's window
    TDockWindowRemover RemoveDockWindow; // the device tree's plug-in windows
    TDockWindowPlacer PlaceDockWindow;
    TToolPanelRelease FreePanel; // the project tools' panels
    TShowPanelEvent ShowPanel;
    TViewMovedEvent ViewMoved;
    TToolFlagEvent ConnectSwitch; // the host's switches, handed on to the project tools
    TToolFlagEvent RunSwitch;
    TToolLogEvent LogSwitch;
};

// The grid, caption edit and status panel the parts write a selection's rows into.
struct TPropertyPanel {
    TClsValueList* Grid = nullptr;
    QLineEdit* Caption = nullptr;
    QWidget* Status = nullptr;
};

// The parts of the host and the host objects they are handed; a part that is null is left out.
struct THostParts : TProjectParts {
    TRunUI* ViewManager = nullptr; // the view manager the parts are handed; Views: the same, as the
                                   // run control and the project session drive it
    TWorkSpaceManager* Spaces = nullptr;
    TPinzFileList* Files = nullptr; // the scanned plug-in libraries
    TProjectFile* File = nullptr;
};

class THostWiring {
public:
    // ---- the whole host, in the order of its start-up
    // The run control and the project session drive the parts.
    static void Session(TRunControl* run, TProjectSession* session, const THostParts& parts);
    // The property panel's grid, caption and status panel for the tree, the tag list and the
    // project window.
    static void SharePanel(const THostParts& parts);
    // Before the device library loads: the library and the tree know each other, the property
    // panel shows their selections.
    static void Library(const THostParts& parts);
    // Once the library has loaded: the rest of the wiring, the host's handlers and the project
    // file's sections.
    static void Host(const THostParts& parts, const THostHandlers& host);
    // Takes back what the functions give, before the parts go.
    static void Unwire(const THostParts& parts);

    // ---- the single connections, for hosts that build a few parts
    // The device library hands models to the device tree; both know the scanned plug-ins.
    static void TreeAndLibrary(TDeviceTreePort& tree, TLibraryPort& library, TPinzFileList* files);
    // Once the library has loaded its definitions: the tree gets its lists, the library asks the
    // tree whether it is empty.
    static void LibraryLoaded(TDeviceTreePort& tree, TLibraryPort& library);
    // The property panel shows what the tree, the library and the I/O list select.
    static void PropertyPanel(TPropertyPort& panel, TDeviceTreePort* tree, TLibraryPort* library,
                              TIOListPort* io);
    // The tree's selection in the property panel, without the rest of the panel's wiring.
    static void TreeSelection(TPropertyPort& panel, TDeviceTreePort& tree);
    // The grid, caption and status panel the tree, the tag list and the project window write into.
    static void SharePanel(const TPropertyPanel& panel, TDeviceTreePort* tree, TTagListPort* tags,
                           TProjectWindowPort* project);
    // The device tree reports its channels to the I/O list and its renames to the tag list; the
    // I/O list adds and removes tags; the tag list's changes refresh the I/O list's filter.
    static void TreeAndLists(TDeviceTreePort& tree, TTagListPort& tags, TIOListPort& io);
    // Only the tree's renames reach the tag list (a run-mode definition's host).
    static void TreeRenames(TDeviceTreePort& tree, TTagListPort& tags);
    // The view manager, for the tree, the tag list and the project window.
    static void Views(TRunUI* views, TDeviceTreePort* tree, TTagListPort* tags, TProjectWindowPort* project);
    // The project window's trees, work spaces and CSV rule, and the tag list's project rows and
    // project record.
    static void Project(TProjectWindowPort& project, TTagListPort& tags, TDeviceTreePort* tree,
                        TWorkSpaceManager* spaces);
    // The host's handlers in the parts.
    static void Handlers(const THostHandlers& host, TDeviceTreePort* tree, TTagListPort* tags,
                         TProjectWindowPort* project);
    // The project file's sections, in the order the file walks them: the device tree (System),
    // the tag list (DAQList and UserTag), the project window (General, the tools' UserTag,
    // WorkSpace) and the views (UIList).
    static void Sections(TProjectFile& file, TDeviceTreePort* tree, TTagListPort* tags,
                         TProjectWindowPort* project);
    // Takes back what the functions above gave, before the parts go.
    static void Unwire(TDeviceTreePort* tree, TTagListPort* tags, TIOListPort* io, TLibraryPort* library,
                       TProjectWindowPort* project, TProjectFile* file);
};
