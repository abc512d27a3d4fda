// The four-axis card controller's road: the software card model under libktr4qcard.so, the card
// plug-in QVcardLink.so on the real plug-in manager sampling all 179 tags into data maps, a motion
// manager whose polling worker reads them for the device, and the control form on the device.
#pragma once
#include <QApplication>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CardHost.h"
#include "ClsCheckCombo.h"
#include "ClsMDeviceKTR4Q.h"
#include "ClsMotionManager.h"
#include "FormControl.h"
#include "MotionRoad.h"
#include "ktr4qcard_model.h"

// One command record as the card plug-in received it.
struct TSentRecord {
    int Code = 0, Mask = 0, Index = 0;
    std::array<int32_t, 4> Acc{}, Dec{}, Start{}, Drive{}, AcAc{}, DcAc{}, Position{};
    bool Answer = false;
};

// Stands in for the card plug-in's command closure: copies each record and, when it has the real
// closure, hands the record on to it.
class TCommandRecorder {
public:
    TCardCommandEvent Closure() { return MakeClosure<TCardCommandEvent, &TCommandRecorder::OnCommand>(this); }
    bool OnCommand(const TControlCmd* c, int length, TControlDoneEvent done, int r1, int r2) {
        TSentRecord r;
        r.Code = c->Code;
        r.Mask = c->AxisMask;
        r.Index = c->AxisIndex;
        const auto copy = [](const TTList<int32_t>& list, std::array<int32_t, 4>& to) {
            for (int a = 0; a < 4 && a < list.count; ++a)
                to[size_t(a)] = list.items[a];
        };
        copy(c->Acc, r.Acc), copy(c->Dec, r.Dec), copy(c->StartSpeed, r.Start), copy(c->DriveSpeed, r.Drive);
        copy(c->AcAc, r.AcAc), copy(c->DcAc, r.DcAc), copy(c->Position, r.Position);
        Lengths.push_back(length);
        r.Answer = Forward ? Forward(c, length, done, r1, r2) : true;
        Sent.push_back(r);
        return r.Answer;
    }
    TCardCommandEvent Forward;
    std::vector<TSentRecord> Sent;
    std::vector<int> Lengths;
};

class TKtr4qRoad {
public:
    TKtr4qRoad() {
        MotionTexts(Texts);
        Manager.m_TextList = &Texts;
        if (!Host.Loaded())
            return;
        Host.AddCardNodes();
        if (Host.Nodes.size() != 1)
            return;
        Node = Host.Nodes[0];
        for (int t = 0; t < 179; ++t)
            Host.UseTag(Node, t);
        if (!Host.Connect() || !Host.Run())
            return;
        const TLinkData* card = Host.Tree.GetNodeData(Node);
        Record.ProductName = "KTR-4Q";
        Link.Pinz = card->Pinz;
        Link.Node = Node;
        Link.ConnectState = card->ConnectState;
        Link.Progress = card->Progress;
        Link.DeviceData = &Record;
        Device = dynamic_cast<TVX_DeviceKTR_4Q*>(Manager.AddDevice(&Link));
        if (!Device)
            return;
        Manager.OnDeviceCommState(3, Device);
        Manager.m_OnUpdate = [this] {
            ++Updates;
            Form.Update();
        };
        Form.setLocals(&Texts, "");
        Form.setMotionBase(Device);
        Form.activate(true);
        Form.resize(900, 460);
        Form.QWidget::show();
        Manager.SetPause(true);
        Ready = true;
    }
    ~TKtr4qRoad() {
        Manager.SetPause(false);
        Form.setMotionBase(nullptr);
        Manager.ClearDevices(); // before the windows whose trees the device holds
        Host.Stop();
        Host.Disconnect();
    }

    // Runs events until done holds; false after 20 s. The model moves in real time meanwhile.
    bool Until(const std::function<bool()>& done) { return WaitForEvents(done, 20000); }
    // The model's true state of axis a.
    KTR4QMODEL_AXIS Axis(int a) {
        KTR4QMODEL_AXIS s{};
        Host.Model.axisState(0, a, &s);
        return s;
    }
    bool Standing() {
        for (int a = 0; a < 4; ++a)
            if (Axis(a).driving)
                return false;
        return true;
    }
    // Whether the device holds a sample of item i with this value.
    bool SampledAs(int item, double value) {
        double v = 0;
        return Device->m_Values.Sampled(item, &v) && v == value;
    }
    // Ticks exactly the axes of the mask in the form's axis selector.
    void Tick(int mask) {
        for (int a = 0; a < 4; ++a)
            SetItemChecked(Form.cbbAxisInpo, a, mask & (1 << a));
    }
    // The card page's item i, as the device reads it.
    TPropValue* Item(int i) { return (*Host.Pin->PropList)[i]; }
    std::string Text(int n) const { return Texts[n]; }
    // The plug-in's real command closure replaced by the recorder, which hands records on to it.
    void RecordCommands() {
        Recorder.Forward = Device->m_WriteFunc;
        Device->m_WriteFunc = Recorder.Closure();
    }

    const bool AppMade = TestApp() != nullptr;
    TCardHost Host{std::vector<uint16_t>{0}};
    TTList<std::string> Texts;
    TDeviceXMLData Record;
    TLinkData Link;
    TfrmControl Form;
    TMotionManager Manager;
    TCommandRecorder Recorder;
    TVX_DeviceKTR_4Q* Device = nullptr;
    void* Node = nullptr;
    int Updates = 0;
    bool Ready = false;
};
