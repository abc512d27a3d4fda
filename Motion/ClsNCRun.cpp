#include "ClsNCRun.h"

int TNCRun::RequestStop() {
    if (Running())
        FStopRequest = true;
    else
        Stop();
    return 0;
}
