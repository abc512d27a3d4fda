// The run object behind the NC tab: a job that is running ends itself once asked to stop; an idle
// one stops at once.
#pragma once

class TNCRun {
public:
    virtual ~TNCRun() = default;
    virtual bool Running() const { return FRunning; }
    virtual void Stop() { FRunning = false; }
    // The stop button's request: sets the stop-request flag while running, else stops. Always 0.
    int RequestStop();
    bool StopRequested() const { return FStopRequest; }

protected:
    bool FRunning = false;
    bool FStopRequest = false;
};
