// The speed profile window: the acceleration and deceleration profile of the attached device's
// start speed, maximum speed and the two times, from its node plug-in's settings.
#pragma once
#include "FormVXFunc.h"

class QCustomPlot;
class QCPGraph;

class TfrmProfile : public TFormVXFunc {
public:
    explicit TfrmProfile(QWidget* parent = nullptr);
    void setMotionBase(TMotionBase* device) override;
    void activate(bool active) override;
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    // Draws the profile of the device's settings; false (the chart unchanged) without a device or
    // with a settings list too short.
    bool DrawProfile();

    QCustomPlot* Chart1 = nullptr;
    QCPGraph* Series1 = nullptr;
};
