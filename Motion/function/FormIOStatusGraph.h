// The I/O status graph: a docked window holding one chart that no code of its own fills.
#pragma once
#include "FormVXFunc.h"

class QCustomPlot;
class QCPGraph;

class TfrmIOStatusGraph : public TFormVXFunc {
public:
    explicit TfrmIOStatusGraph(QWidget* parent = nullptr);
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void ClearDevice() { setMotionBase(nullptr); }
    // Device controls of the window, enabled or not for the device.
    void EnableDeviceControls(TMotionBase* device, bool enabled) {}
    // Takes the attached device off line.
    void SetOffline();

    QCustomPlot* Chart1 = nullptr;
    QCPGraph* Series1 = nullptr;
};
