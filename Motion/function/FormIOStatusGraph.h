// The function window of the I/O status graph; its content comes with its device's program and status views.
#pragma once
#include "FormVXFunc.h"

class TfrmIOStatusGraph : public TFormVXFunc {
public:
    explicit TfrmIOStatusGraph(QWidget* parent = nullptr);
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void ClearDevice() { setMotionBase(nullptr); }
    // Device controls of the window, enabled or not for the device.
    void EnableDeviceControls(TMotionBase* device, bool enabled) {}
    // Takes the attached device off line.
    void SetOffline();
};
