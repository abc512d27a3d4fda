// The motion tests' road: qvsim-drive on the landed plug-ins (port, master, device plug-in, unit
// poller) with one host node record per unit, a motion manager that binds its devices to them, and
// the main motion window's text list read from the English language file.
#pragma once
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../common/QVTestApp.h"
#include "ClsMotionBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsMotionManager.h"
#include "DriveRoad.h"
#include "MotionTexts.h"
#include "NodeHubConst.h"
#include "QVDeviceTree.h"

// The program folder the plug-ins are loaded from.
inline const bool MotionBinDir = [] {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    return true;
}();

// The simulator's log lines of one unit address, PDUs only.
inline std::vector<std::string> PdusOf(const std::vector<TDriveLogged>& log, int unit) {
    std::vector<std::string> out;
    for (const TDriveLogged& l : log)
        if (l.Unit == unit)
            out.push_back(l.Pdu);
    return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The requests a device sends to its node's plug-in, recorded on their way to the real plug-in:
// every operation is forwarded, the commands are noted with the closure a write or read request
// (68, 69) is answered with. Swapped in for a node record's plug-in with Watch.
class TRecordingHub final : public TPinzQV {
public:
    struct TCall {
        int Code = 0;
        std::string Text; // as sent; the plug-in may answer in it
        void* Node = nullptr;
        TRawClosure Answer; // the closure param3 points to after the call (68 and 69)
        int Value = 0;      // the command's value as sent
    };
    explicit TRecordingHub(TPinzQV* real) : Real(real) {
        static_cast<TPinzInfo&>(*this) = static_cast<const TPinzInfo&>(*real);
        Parent = real->Parent;
        PropList = real->PropList;
    }
    // The record's plug-in replaced by this one until the returned guard ends.
    auto Watch(TLinkData* link) {
        link->Pinz = this;
        return std::unique_ptr<TLinkData, void (*)(TLinkData*)>(
            link, [](TLinkData* l) { l->Pinz = static_cast<TRecordingHub*>(l->Pinz)->Real; });
    }
    std::vector<int> Codes(int only = 0) const {
        std::vector<int> out;
        for (const TCall& c : Calls)
            if (!only || c.Code == only)
                out.push_back(c.Code);
        return out;
    }
    std::vector<std::string> Texts(int code) const {
        std::vector<std::string> out;
        for (const TCall& c : Calls)
            if (c.Code == code)
                out.push_back(c.Text);
        return out;
    }
    const TCall* Find(int code) const {
        for (const TCall& c : Calls)
            if (c.Code == code)
                return &c;
        return nullptr;
    }

    TPinzQV* const Real;
    std::vector<TCall> Calls;

    void SendParam(const TPinzSendParam* param) override {
        TPinDevice* command = PinzCommandOf(param);
        if (!command)
            return Real->SendParam(param);
        TCall call{command->Code, command->Text, command->Param1, {}, command->Value}; // as sent
        Real->SendParam(param);
        if ((command->Code == 68 || command->Code == 69) && command->Param3)
            call.Answer = *static_cast<const TRawClosure*>(command->Param3);
        Calls.push_back(call);
    }
    const char* GetName() override { return Real->GetName(); }
    QPixmap* GetIcon() override { return Real->GetIcon(); }
    void SetDynamicID(int id) override { Real->SetDynamicID(id); }
    void SetParent(TPinzQV* parent) override { Real->SetParent(parent); }
    void InitInformForm(QWidget* dock) override { Real->InitInformForm(dock); }
    void ShowInformForm(bool show) override { Real->ShowInformForm(show); }
    void SetPropChangeResult(TPropChangeEvent event) override { Real->SetPropChangeResult(event); }
    void SetActive(TActiveEvent event) override { Real->SetActive(event); }
    int SetAddChildPinz(TPinzQV* child) override { return Real->SetAddChildPinz(child); }
    bool SetDelChildPinz(TPinzQV* child) override { return Real->SetDelChildPinz(child); }
    void SetCopyPinz(TPinzQV* target) override { Real->SetCopyPinz(target); }
    void ReadConfig(pugi::xml_node node, TPinReadType type) override { Real->ReadConfig(node, type); }
    void WriteConfig(pugi::xml_node node) override { Real->WriteConfig(node); }
    void LocalLanguage(pugi::xml_node node) override { Real->LocalLanguage(node); }
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override {
        return Real->PropertyChange(item, index, type, buff);
    }
    bool CheckSupportPinz(TPinzQV* parent, TTreeNodeType type) override {
        return Real->CheckSupportPinz(parent, type);
    }
    int GetMaxChild(TPinzQV* candidate) override { return Real->GetMaxChild(candidate); }
    int Connect(void* argument) override { return Real->Connect(argument); }
    void Disconnect() override { Real->Disconnect(); }
    int ReadParam(TPinzReadParam* param) override { return Real->ReadParam(param); }
    int SendData(const void* data, int length) override { return Real->SendData(data, length); }
    int ReadData(void* buffer, int length) override { return Real->ReadData(buffer, length); }
    int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        return Real->SetAddReadEvent(sender, handler);
    }
    int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        return Real->SetDelReadEvent(sender, handler);
    }
    bool DAQRun(TDaqRunType type) override { return Real->DAQRun(type); }
    int DAQStop(TDaqRunType type) override { return Real->DAQStop(type); }
};

class TMotionRoad {
public:
    using TLine = TDriveRoad::TLine;

    TMotionRoad(TLine line, const std::vector<std::string>& options, const std::string& model = "Nuv.dev",
                const std::vector<int>& addresses = {1}, const std::string& program = SimDriveProgram)
        : Road(line, options, model, program, addresses) {
        TestApp();
        MotionTexts(Texts);
        Manager.m_TextList = &Texts;
        if (!Road.Error().empty())
            return;
        Record = Road.Host.Record(model);
        for (size_t k = 0; k < Road.UnitNodes.size(); ++k) {
            auto link = std::make_unique<TLinkData>();
            link->Pinz = Road.Host.Hub;
            link->DeviceData = Record;
            link->Node = Road.UnitNodes[k];
            link->ConnectState =
                static_cast<const int32_t*>(Road.Host.Send(NodeHub::cdUnitTree, link->Node).Param3);
            link->Progress =
                static_cast<const double*>(Road.Host.Send(NodeHub::cdProgress, link->Node).Param3);
            link->UnitPinState =
                static_cast<const int32_t*>(Road.Host.Send(NodeHub::cdUnitPinState, link->Node).Param3);
            Links.push_back(std::move(link));
        }
        // The unit selected in the tree with its menu, as the host's tree leaves the last one.
        if (!Links.empty())
            Select(Links.size() - 1);
    }
    const std::string& Error() const { return Road.Error(); }

    // Adds the device of unit k through the manager, as the main window does for an added node.
    TMotionBase* Add(size_t k = 0) {
        TMotionBase* d = Manager.AddDevice(Links[k].get());
        Manager.AdjustPortSettings(Links[k].get(), d);
        return d;
    }
    // The host's selection of unit k in its tree: the plug-in is told, the node takes the menu.
    void Select(size_t k) {
        Road.Host.Send(NodeHub::cdSelectNode, Links[k]->Node);
        Links[k]->PopupMenu =
            static_cast<QMenu*>(Road.Host.Send(NodeHub::cdPopupMenu, Links[k]->Node).Param3);
    }
    // Unit k's frame time, entered on its property page as a user does (4 ms is the least it takes).
    bool SetFrameTimeMs(int ms, size_t k = 0) {
        // The page shows the unit's rows (its menu is not asked for: that request ends the page's edit).
        return Road.Host.SetUnitRow(Links[k]->Node, 5, "Frame Time", ms) &&
               Road.Hubs[k]->Unit().FFrameTime == uint32_t(ms);
    }
    // The simulator's requests until one holds the PDU (bounded).
    std::vector<TDriveLogged> Until(const std::string& pdu) { return Road.LoggedUntil(pdu); }
    // The unit's "read all" from its menu, as the user starts it; true once the values are read.
    bool ReadAll(TMotionBase* device, size_t k = 0) {
        Select(k);
        QMenu* menu = Links[k]->PopupMenu;
        if (!menu)
            return false;
        // The menu's request leaves the plug-in without a list.
        if (device)
            device->SetPropList();
        else
            Road.Host.Send(5, Links[k]->Node);
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->data().toInt() == NodeHub::utReadAll) {
                item->setEnabled(true);
                item->trigger();
                break;
            }
        TDeviceUnit& unit = Road.Hubs[k]->Unit();
        return WaitIdle([&] { return unit.FReading == 0 && unit.FValuesRead == 1; }, 15000);
    }

    TDriveRoad Road;
    TTList<std::string> Texts;
    TDeviceXMLData* Record = nullptr;
    std::vector<std::unique_ptr<TLinkData>> Links;
    TMotionManager Manager;
};
