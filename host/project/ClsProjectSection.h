// One part of the project file: a part of the host that keeps its state in elements of the
// project's Project element (the device tree System, the tag list DAQList and its add-ons' part of
// UserTag, the project window General, the tools' part of UserTag and WorkSpace, the views
// UIList). The project file walks its sections in the order they were added, for loading and for
// saving alike. Main thread only.
#pragma once
#include <pugixml.hpp>
#include <string>

#include "QVClosure.h"

class QWidget;

// Told the project's desk layout number while General loads.
using TDeskLayoutEvent = TClosure<void(int number, QWidget* window)>;

// What a section is told of the file it loads from or saves to.
struct TSectionFile {
    // The file being loaded or saved.
    std::string Path;
    // The project file's current name, which a section may keep by reference: it changes once a
    // save is on disk.
    const std::string* Name = nullptr;
    TDeskLayoutEvent OnDeskLayout; // loading only
};

class TProjectSection {
public:
    virtual ~TProjectSection() = default;
    // A file was read whole and is about to load: before any section loads.
    virtual void BeforeLoad() {}
    // project: the Project element; General, System, UserTag, WorkSpace, UIList and Layout are there.
    virtual void LoadSection(pugi::xml_node project, const TSectionFile& file) = 0;
    virtual void SaveSection(pugi::xml_node project, const TSectionFile& file) = 0;
    // The saved file could not be written: what SaveSection changed goes back.
    virtual void SaveFailed() {}
};
