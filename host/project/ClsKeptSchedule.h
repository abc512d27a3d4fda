// The schedule link before the schedule list exists: it keeps the Schedule element exactly as it was
// read (attributes, entries, comments) and writes it back unchanged; only the page's switch changes
// its Active attribute. It has no entries of its own and runs nothing.
#pragma once
#include <memory>

#include "ClsScheduleLink.h"

class TKeptSchedule : public TScheduleLink {
public:
    TKeptSchedule();
    ~TKeptSchedule() override;

    void SaveToXML(pugi::xml_node schedule) override;
    void LoadFromXML(pugi::xml_node schedule) override;
    void Clear() override;
    void SetActive(bool active) override;
    bool Active() const override { return FActive; }
    void SetDAQRun(bool run) override { FRunning = run; }
    void Restart() override {}
    int Count() const override { return 0; }
    int ActiveCount() const override { return 0; }
    bool Edit(QWidget*, const TTList<std::string>*) override { return false; }

    bool Running() const { return FRunning; }

private:
    pugi::xml_document FKept; // one Schedule element, or nothing
    bool FActive = false;
    bool FRunning = false;
};
