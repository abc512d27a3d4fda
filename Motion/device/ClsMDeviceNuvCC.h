// The device class of the drive series' CL variant ("Nuv-CL Series"); its operations are still to come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceNuv_CC : public TMotionStub {
public:
    explicit TVX_DeviceNuv_CC(QObject* owner = nullptr) : TMotionStub(mdNuvCC, owner) {}
};
