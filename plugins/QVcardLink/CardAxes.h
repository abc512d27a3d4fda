// The card's axis words, by axis index (0 X .. 3 U).
#pragma once
#include <cstdint>

#include "ktr4qcard.h"

inline constexpr uint16_t kAxisWords[4] = {KTR4Q_AXIS_X, KTR4Q_AXIS_Y, KTR4Q_AXIS_Z, KTR4Q_AXIS_U};
