// The device class of the A variant's EC form ("NuvA-EC Series"): the EC drive with its items at
// other positions, a servo switch in its popup and the serial line set to 115200 baud on binding.
#pragma once
#include "ClsMDeviceNuvEC.h"

class TVX_DeviceNuvA_EC : public TVX_DeviceNuv_EC {
public:
    explicit TVX_DeviceNuvA_EC(QObject* owner = nullptr);

    // Code 81 to the node, then the grandparent's row 7 (the serial port's baud rate) to choice 7.
    void SetDeviceNode(TLinkData* node) override;
    // Switches the servo item 60 against the servo state of item 39.
    void ServoOff();
    void OnResetPopupClick(int tag) override;

    int CommandBase() const override { return 45; }
    const char* ModelText() const override { return "NuvA_EC Series"; }
    const char* ClassName() const override { return "TVX_DeviceNuvA_EC"; }
    int ResolutionRow() const override { return 116; }
    int SwitchBase() const override { return 37; }
    const char* ExtraModes() const override { return "xxeexxeeee"; }
    std::string ModelComboText() const override { return "NuvA_EC"; }
    int InputItem() const override { return 25; }
    int PanelItem() const override { return 23; }
    int SpeedParamItem() const override { return 94; }
    int AskParamItem() const override { return 111; }

    bool m_HasBrake = false;
};
