// The device class of the four-axis PCI card controller ("KTR-4Q"); its operations are still to come.
#pragma once
#include "ClsMotionStub.h"

class TVX_DeviceKTR_4Q : public TMotionStub {
public:
    explicit TVX_DeviceKTR_4Q(QObject* owner = nullptr) : TMotionStub(mdKTR4Q, owner) {}
};
