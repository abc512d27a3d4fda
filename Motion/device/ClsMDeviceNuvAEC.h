// The device class of the A variant's EC form ("NuvA-EC Series"); its operations are still to come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceNuvA_EC : public TMotionStub {
public:
    explicit TVX_DeviceNuvA_EC(QObject* owner = nullptr) : TMotionStub(mdNuvAEC, owner) {}
};
