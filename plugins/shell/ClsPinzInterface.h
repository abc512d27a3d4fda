// Base of every plug-in's own ClsInterface: the part of a plug-in the shell forwards to. A plug-in
// derives its ClsInterface from it and overrides what it does; the defaults do nothing and answer
// 0/false. The class needs no widgets, so a plug-in's logic can be tested on its own.
#pragma once
#include <pugixml.hpp>
#include <string>

#include "ClsConfigRange.h"
#include "ClsReadEvents.h"
#include "_HPinDevice.h"

class TPinzInterface {
public:
    TPinzInterface() = default;
    virtual ~TPinzInterface(); // frees the property page
    TPinzInterface(const TPinzInterface&) = delete;
    TPinzInterface& operator=(const TPinzInterface&) = delete;

    // Fills PropList; the shell calls it once, right before Bind.
    virtual void BuildPropPage() = 0;
    // Hands the interface its shell object (its parent and connected field are reached through it).
    virtual void Bind(TPinzQV* owner) { Owner = owner; }

    // The instance name: the value of property row 1 ("Name"), else the plug-in's Name.
    virtual const char* GetName();
    virtual void SetDynamicID(int id) {}
    virtual void SetParent(TPinzQV* parent) {}
    virtual void SetCopyPinz(TPinzQV* target) {}
    virtual void ReadConfig(pugi::xml_node node, TPinReadType type) {}
    virtual void WriteConfig(pugi::xml_node node) {}
    virtual TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) {
        return crSuccess;
    }
    virtual int Connect(void* argument) { return 0; }
    virtual void Disconnect() {}
    // Kind 54 goes to Command, every other kind to Record.
    virtual void SendParam(const TPinzSendParam* param);
    virtual void Command(TPinDevice& command) {}
    virtual void Record(const TPinzSendParam& param) {}
    virtual int ReadParam(TPinzReadParam* param) { return 0; }
    virtual int SendData(const void* data, int length) { return 0; }
    virtual int ReadData(void* buffer, int length) { return 0; }
    // The read-handler list of this node (the sender is not kept).
    virtual int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) { return ReadEvents.Add(handler); }
    virtual int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) {
        return ReadEvents.Remove(handler);
    }
    virtual bool DAQRun(TDaqRunType type) { return false; }
    virtual int DAQStop(TDaqRunType type) { return 0; }

    // Hands one received block to every registered handler, with this node's object as sender.
    void NotifyRead(int code, const void* data, int length) { ReadEvents.FanOut(Owner, code, data, length); }
    // Row index takes the number that the node's child element holds when it lies within the row's
    // minimum and maximum, or the choice it names; a value outside is refused (the row keeps its
    // value, one message). A missing or empty element is no value: false, nothing refused.
    bool ReadNumberRow(pugi::xml_node node, const char* element, int index);
    bool ReadChoiceRow(pugi::xml_node node, const char* element, int index);
    // Appends one property row and returns it for further settings.
    TPropValue* AddProp(TPropType kind, const std::string& name, const std::string& value = {});
    // Row index of the page, or null when the page is shorter.
    TPropValue* Prop(int index);

    // Checks the numbers and choices ReadConfig takes from a project; the host collects the
    // refusals with pcmRefusedSettings.
    TConfigRange ConfigRange;

    TPinzQV* Owner = nullptr;
    TPropList PropList;                  // owned rows
    TPropChangeEvent OnPropChangeResult; // the host's result closure
    TActiveEvent OnActive;               // the host's activation closure
    TReadEventList ReadEvents;
};
