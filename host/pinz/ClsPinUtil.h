// Holder of one utility plug-in: a library from the tools folder that a host window loads once,
// creates without parent and drives with a fixed sequence of commands.
#pragma once
#include <string>

#include "_HPinDevice.h"

class TPinUtil {
public:
    // path = the program folder followed by relativePath (matched without regard to case, "X.dll"
    // standing for X.so); name = the owner's display name.
    TPinUtil(const std::string& relativePath, const std::string& name);
    virtual ~TPinUtil();
    TPinUtil(const TPinUtil&) = delete;
    TPinUtil& operator=(const TPinUtil&) = delete;

    // Loads the library and creates the object (node type 5, with form). With connect set it
    // connects with the owner control; otherwise it sends code 49 and code 22 (the status answer).
    bool Load(QWidget* ownerControl, bool connect);
    // Code 0: Param1 the tree, Text the number, Param3 the data; the record's Flag and Value carry
    // flag and integer.
    void init(QWidget* tree, int number, void* data, int integer, bool flag);
    // Code 47 with the address of a copy of the closure that lives for the call only.
    void SetAddTagEvent(QWidget* tree, TAddTagEvent event);
    // Code 15 with the node in Param3.
    void SetConfigNode(pugi::xml_node node);
    void Connect();
    void Disconnect();
    void DAQRun();
    void DAQStop();
    // A record of kind 83 whose Data is the id of the deleted data source.
    void SendDelDAQSource(intptr_t id);
    void unloadLibrary();

    std::string Path;
    bool Exists = false;
    bool Loaded = false;
    void* Module = nullptr;
    TPinzQV* Object = nullptr;
    TDeletePinzInstance DeleteEntry = nullptr;
    std::string Name;
    int32_t* Status = nullptr; // the plug-in's answer to code 22
    // Free for the owning window: the tool's tree node, its information record, its docked control.
    void* OwnerNode = nullptr;
    void* OwnerRecord = nullptr;
    QWidget* OwnerControl = nullptr;
};
