// The second probe library's row: another record of the first one's name.
#pragma once

struct TProbeRow {
    double Value = 0;
    double Twice() const;
};

double ProbeRowB();
