// The device class of the drive series' MT variant ("Nuv-MT Series"); its operations are still to come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceNuv_MT : public TMotionStub {
public:
    explicit TVX_DeviceNuv_MT(QObject* owner = nullptr) : TMotionStub(mdNuvMT, owner) {}
};
