// What the host and the run-time view plug-ins share beyond the plug-in contract: the host's tag
// tree and a design host's tag tree, the record handed to a view's Connect, and the closures the
// host hands a view with commands 29 and 46.
//
// The host's tag list is a QAbstractItemView whose dynamic property "Tag" is TagTreeTag; every
// item of its model carries the row's TLinkIOData* under TagRecordRole (as a void* QVariant). Its
// top-level items are the group folders, the tags are their children. Views accept drags whose
// source is such a view, and search it depth first (each item before its children, the children
// before the next sibling).
//
// A view window is a TFormRUI (plugins/viewbase) of the view's library; the host, which does not
// link that class, reads its property "Minimized", calls SysCommand (scRestore 0xF120) by name and
// listens to its signal PosChanged(QWidget*).
//
// A design host (run mode 2) is an ancestor widget whose class is DesignHostClass; its dynamic property "Tag"
// holds its tag tree (a QAbstractItemView* stored as void*), whose items carry a TDesignTagRecord* under
// TagRecordRole.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"

class QWidget;
struct TLinkIOData;

inline constexpr int TagTreeTag = 100;
inline constexpr const char* TagProperty = "Tag";
inline constexpr int TagRecordRole = 0x0100 + 1; // Qt::UserRole + 1
inline constexpr const char* DesignHostClass = "TfrmHMIUnit1";
// Dynamic property of a view's parent: true while the design host edits it.
inline constexpr const char* DesignStateProperty = "Designing";

// A node record of a design host's tag tree.
struct TDesignTagRecord {
    int32_t Kind = 0; // 1 an I/O entry, 0 a folder
    std::string Name; // display name
    TLinkIOData* Link = nullptr;
};

// The record the host hands to a view's Connect: 24 pointer-sized words.
struct TViewConnectRecord {
    static constexpr int Words = 24;
    // wNode: the view's UI element (in the modes without a window word).
    enum : int { wMode = 0, wOwner = 1, wWindow = 20, wNode = 23 };
    // Connect modes in word 0.
    enum : intptr_t { cmDocked = 2, cmGraphOnly = 3 };
    void* Word[Words] = {};
};

// Command 29: the view asks the host to delete it (plug-in object, 0).
using TViewCloseRequest = TClosure<void(void* pinz, int reason)>;
// Command 46: the view asks the host to select its node (node, window).
using TViewSelectNode = TClosure<void(void* node, QWidget* window)>;
