// The project window's schedule: the project's log schedule behind the property page's rows and the
// Schedule element, and its editor. The main window reaches the schedule itself through Schedule
// (decision closure, message log, logging state). Main thread only.
#pragma once
#include "ClsLogSchedule.h"
#include "ClsScheduleLink.h"

class TLogScheduleLink : public TScheduleLink {
public:
    TLogScheduleLink();
    ~TLogScheduleLink() override;

    void SaveToXML(pugi::xml_node schedule) override { FSchedule.SaveToXML(schedule); }
    void LoadFromXML(pugi::xml_node schedule) override { FSchedule.LoadFromXML(schedule); }
    void Clear() override { FSchedule.Clear(); }
    void SetActive(bool active) override { FSchedule.SetActive(active); }
    bool Active() const override { return FSchedule.Active(); }
    void SetDAQRun(bool run) override { FSchedule.SetDAQRun(run); }
    void Restart() override { FSchedule.Restart(); }
    int Count() const override;
    int ActiveCount() const override;
    // The editor on a copy of the entries; OK puts them into the schedule.
    bool Edit(QWidget* owner, const TTList<std::string>* texts) override;

    TQVLogSchedule& Schedule() { return FSchedule; }

private:
    TQVLogSchedule FSchedule;
};
