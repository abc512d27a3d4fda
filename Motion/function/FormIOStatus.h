// The function window of the I/O status grid (the device's signals by group); its content comes with its
// device's program and status views.
#pragma once
#include "FormVXFunc.h"

class TfrmIOStatus : public TFormVXFunc {
public:
    explicit TfrmIOStatus(QWidget* parent = nullptr);
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void ClearDevice() { setMotionBase(nullptr); }
    // Device controls of the window, enabled or not for the device.
    void EnableDeviceControls(TMotionBase* device, bool enabled) {}
    // Takes the attached device off line.
    void SetOffline();
};
