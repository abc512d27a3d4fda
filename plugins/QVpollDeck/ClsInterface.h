// The Modbus master's logic: its settings page, its project settings, connecting through the parent
// port, and serving one child's request at a time through the protocol engine.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"

class ClsModbusM;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace PollDeck {

class ClsInterface : public TPinzInterface {
public:
    enum TRow { rowAbout = 2, rowProtocol = 5, rowTimeout = 6, rowRetry = 7, rowLength = 8 };

    ClsInterface();
    ~ClsInterface() override;

    void BuildPropPage() override;
    void SetCopyPinz(TPinzQV* target) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    // Disconnects the parent port, then the master itself.
    void Disconnect() override;
    // Disconnects the master only, leaving the parent port as it is.
    void DisconnectMaster();
    void Command(TPinDevice& command) override;
    int SendData(const void* data, int length) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    ClsModbusM& Engine() { return *Mbm; }
    bool IsConnected() const { return ConnectedFlag != 0; }
    const std::string& DescriptionText() const { return Description; }
    // The language texts (commands 15 and 16); shared with the engine's error report and the test form.
    const std::vector<std::string>& Texts() const { return LanguageTexts; }
    // Language text index, or fallback when the list is shorter.
    std::string Text(size_t index, const std::string& fallback) const;
    // Set by the test form; cleared at disconnect.
    std::function<void(uint8_t code, const std::string& text)> OnErrorProc;
    // The retry count the children use (row 7 as a number, default 3).
    int RetryCount();

private:
    void OnParentRead(void* sender, int code, int length, const void* data);
    DoNotifyUpdate ParentHandler() { return MakeClosure<DoNotifyUpdate, &ClsInterface::OnParentRead>(this); }
    void OnMbmResOk(int code);
    void OnMbmError(uint8_t code, const std::string& text);
    TPinzQV* ParentNode() const { return Owner ? Owner->Parent : nullptr; }
    void RebuildDescription();
    TPropChangeResult CheckNumber(TPropValue* row);
    void Notify(int row, int index);
    void LoadTexts(pugi::xml_node language);

    std::unique_ptr<ClsModbusM> Mbm;
    int32_t ConnectedFlag = 0;
    std::string Description;
    std::string PortName;
    std::vector<std::string> LanguageTexts;
    TqzTrace* MessageLog = nullptr;
};

} // namespace PollDeck
using PollDeck::ClsInterface;
