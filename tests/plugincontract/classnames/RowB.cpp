/*
 * Doubles the value of a probe row: ProbeRowB gives 6.
 */
#include "RowB.h"

double TProbeRow::Twice() const {
    return Value * 2;
}

double ProbeRowB() {
    return TProbeRow{3}.Twice();
}
