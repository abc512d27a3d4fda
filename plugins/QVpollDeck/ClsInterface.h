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
    void Disconnect() override;
    void Command(TPinDevice& command) override;
    int SendData(const void* data, int length) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    ClsModbusM& Engine() { return *Mbm; }
    bool IsConnected() const { return ConnectedFlag != 0; }
    const std::string& DescriptionText() const { return Description; }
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

    std::unique_ptr<ClsModbusM> Mbm;
    int32_t ConnectedFlag = 0;
    std::string Description;
    std::string PortName;
    TqzTrace* MessageLog = nullptr;
};
