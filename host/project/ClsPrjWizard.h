// The new project through the outside project wizard: the record of host objects handed to the
// wizard library and the operation that offers the choice and runs it. The wizard is only looked
// for in the program folder; it is loaded for the run and unloaded before Execute returns.
#pragma once
#include <string>

class QWidget;
class TClsLocals;
class TPinzFileList;
class TPinzMgr;

class TPrjWizard {
public:
    // The library in the program folder ("QVprjWizard.dll" of the stored name).
    static constexpr const char* LibraryName = "QVprjWizard.so";

    // The context: eight pointers, in this order, handed to the wizard unchanged (none owned).
    QWidget* LibraryTree = nullptr; // the device library's tree
    QWidget* IOListTree = nullptr;
    QWidget* ViewListTree = nullptr;
    QWidget* DeviceTree = nullptr;
    QWidget* TagTree = nullptr;
    TClsLocals* Locals = nullptr;
    TPinzFileList* PinzFiles = nullptr; // the device plug-in libraries
    TPinzMgr* PinzMgr = nullptr;        // the device tree's manager

    // -1 the choice was cancelled; 0 no wizard, or the empty project chosen; 1 the wizard did not
    // load or its Connect answered 0; 2 its Connect answered non-zero. owner: the dialog's parent.
    int Execute(QWidget* owner = nullptr);
    // The wizard's path, or empty when the program folder has none.
    static std::string LibraryPath();
};
