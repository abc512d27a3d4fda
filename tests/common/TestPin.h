// A plug-in object that does nothing: the tests' stand-in where a class needs a TPinzQV (a parent,
// a port, an owner); tests override what they need.
#pragma once
#include <pugixml.hpp>

#include "_HPinDevice.h"

// Gives inert answers to the calls of TPinzQV, so that a test class derived from it overrides only
// what it examines. Apart from the name and the stored parent, nothing is kept: numbers come back
// as 0, yes-or-no answers as false and the icon as null.
class TTestPin : public TPinzQV {
public:
    TTestPin() { AssignCharBuf(Name, sizeof Name, "test pin"); }
    // Returns the object's own buffer, so the pointer is valid only as long as the object.
    const char* GetName() override { return Name; }
    QPixmap* GetIcon() override { return nullptr; }
    void SetDynamicID(int) override {}
    // Only the pointer is stored; neither object is told to add or drop a child.
    void SetParent(TPinzQV* parent) override { Parent = parent; }
    void InitInformForm(QWidget*) override {}
    void ShowInformForm(bool) override {}
    void SetPropChangeResult(TPropChangeEvent) override {}
    void SetActive(TActiveEvent) override {}
    int SetAddChildPinz(TPinzQV*) override { return 0; }
    bool SetDelChildPinz(TPinzQV*) override { return false; }
    void SetCopyPinz(TPinzQV*) override {}
    void ReadConfig(pugi::xml_node, TPinReadType) override {}
    void WriteConfig(pugi::xml_node) override {}
    void LocalLanguage(pugi::xml_node) override {}
    TPropChangeResult PropertyChange(TPropValue*, int, TPropChangeType, void*) override { return {}; }
    bool CheckSupportPinz(TPinzQV*, TTreeNodeType) override { return false; }
    int GetMaxChild(TPinzQV*) override { return 0; }
    int Connect(void*) override { return 0; }
    void Disconnect() override {}
    void SendParam(const TPinzSendParam*) override {}
    int ReadParam(TPinzReadParam*) override { return 0; }
    int SendData(const void*, int) override { return 0; }
    // The buffer is left untouched, so a caller must go by the returned 0 and not read from it.
    int ReadData(void*, int) override { return 0; }
    int SetAddReadEvent(TPinzQV*, DoNotifyUpdate) override { return 0; }
    int SetDelReadEvent(TPinzQV*, DoNotifyUpdate) override { return 0; }
    bool DAQRun(TDaqRunType) override { return false; }
    int DAQStop(TDaqRunType) override { return 0; }
};
