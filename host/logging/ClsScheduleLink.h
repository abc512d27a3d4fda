// What the project window needs of the project's weekly log schedule: the Schedule element of the
// project file, the switch of the property page, the run state and the entry counts of the page's
// summary. The logging area implements it with its schedule list (TLogScheduleLink). Main thread
// only.
#pragma once
#include <pugixml.hpp>
#include <string>

class QWidget;
template <typename T> class TTList;

class TScheduleLink {
public:
    virtual ~TScheduleLink() = default;

    // Writes the schedule into the (empty) Schedule element of General.
    virtual void SaveToXML(pugi::xml_node schedule) = 0;
    // Reads the Schedule element; a null node reads as an empty schedule.
    virtual void LoadFromXML(pugi::xml_node schedule) = 0;
    // A new project: no entries, switched off.
    virtual void Clear() = 0;
    // The switch of the property page (row 12).
    virtual void SetActive(bool active) = 0;
    virtual bool Active() const = 0;
    // Acquisition runs or stops; Restart follows each change.
    virtual void SetDAQRun(bool run) = 0;
    virtual void Restart() = 0;
    // The page's summary: active entries / all entries.
    virtual int Count() const = 0;
    virtual int ActiveCount() const = 0;
    // Opens the schedule editor with the Schedule language texts; true after OK.
    virtual bool Edit(QWidget* owner, const TTList<std::string>* texts) = 0;
};
