// The device class of the one/two-axis ASCII serial controller ("KTR-9A/9B"); its operations are still to
// come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceKTR_9 : public TMotionStub {
public:
    explicit TVX_DeviceKTR_9(QObject* owner = nullptr) : TMotionStub(mdKTR9, owner) {}
};
