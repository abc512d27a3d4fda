// The motion tool's side of the plug-in contract: it creates the main motion window, takes over the
// host-services block on Connect and answers the host's numbered commands.
#pragma once
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "ClsPinzInterface.h"
#include "TTList.h"

class TfrmMainVX;
class TClsValueList;
class QWidget;

namespace Travicon {

inline constexpr int32_t KindID = 1040;
inline constexpr const char* Name = "opKinara Configure";

class ClsInterface : public TPinzInterface {
public:
    ClsInterface();
    ~ClsInterface() override;

    void BuildPropPage() override {}
    const char* GetName() override { return ""; }
    TPropChangeResult PropertyChange(TPropValue*, int, TPropChangeType, void*) override { return crSuccess; }
    int Connect(void* argument) override;
    void Disconnect() override {}
    void Command(TPinDevice& command) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override { return 0; }
    // Appends the handler unless an equal one is listed; removes the first equal one.
    int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override;
    int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override;

    TfrmMainVX* MainWindow() const { return FMain.get(); }
    const TTList<std::string>& LanguageTexts() const { return FLanguageTexts; }
    int32_t BlockVersion() const { return FBlockVersion; }
    int ReadHandlerCount() const { return FHandlers.count; }

private:
    void ReadLanguageTexts();

    std::unique_ptr<TfrmMainVX> FMain;
    TTList<DoNotifyUpdate> FHandlers;
    TTList<std::string> FLanguageTexts;
    pugi::xml_node FLanguageNode;
    TClsValueList* FHostPropList = nullptr;
    QWidget* FHostTree = nullptr;
    QWidget* FStatusControl = nullptr;
    int32_t FBlockVersion = 0;
    int32_t* FRunMode = nullptr;
};

} // namespace Travicon
using Travicon::ClsInterface;
