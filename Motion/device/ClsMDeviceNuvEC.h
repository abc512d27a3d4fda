// The device class of the drive series' EC variant ("Nuv-EC Series"); its operations are still to come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceNuv_EC : public TMotionStub {
public:
    explicit TVX_DeviceNuv_EC(QObject* owner = nullptr) : TMotionStub(mdNuvEC, owner) {}
};
