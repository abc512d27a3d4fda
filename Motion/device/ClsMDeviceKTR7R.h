// The device class of the two-axis register-mapped controller ("KTR-7R/7T"); its operations are still to
// come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceKTR_7R : public TMotionStub {
public:
    explicit TVX_DeviceKTR_7R(QObject* owner = nullptr) : TMotionStub(mdKTR7R, owner) {}
};
