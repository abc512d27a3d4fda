// What the run control and the project session ask of the view manager: the views run and stop
// with acquisition, and a new project unloads them. The view manager implements it; the port
// needs no widgets.
#pragma once

class TViewsPort {
public:
    virtual void SetDAQRun(bool run) = 0;
    virtual bool ViewsRunning() const = 0;
    // Deletes every view object and unloads its library.
    virtual void ClearPinzDll() = 0;

protected:
    TViewsPort() = default;
    ~TViewsPort() = default;
    TViewsPort(const TViewsPort&) = delete;
    TViewsPort& operator=(const TViewsPort&) = delete;
};
