/*
 * Keeps a deep copy of the loaded element in a document of its own, so the copy outlives the
 * source document.
 */
#include "ClsKeptSchedule.h"

#include <cstdlib>

TKeptSchedule::TKeptSchedule() = default;
TKeptSchedule::~TKeptSchedule() = default;

void TKeptSchedule::SaveToXML(pugi::xml_node schedule) {
    const pugi::xml_node kept = FKept.first_child();
    if (!kept)
        return;
    // Attributes and children are appended, not merged, so the target must come in empty.
    for (pugi::xml_attribute a : kept.attributes())
        schedule.append_attribute(a.name()) = a.value();
    for (pugi::xml_node child : kept.children())
        schedule.append_copy(child);
}

void TKeptSchedule::LoadFromXML(pugi::xml_node schedule) {
    Clear();
    if (!schedule)
        return;
    FKept.append_copy(schedule);
    FActive = std::atoi(schedule.attribute("Active").value()) != 0;
}

void TKeptSchedule::Clear() {
    FKept.reset();
    FActive = false;
}

void TKeptSchedule::SetActive(bool active) {
    // Leaves the kept text alone when nothing changes: Active="5" reads as on and is still "5"
    // after switching on.
    if (active == FActive)
        return;
    FActive = active;
    pugi::xml_node kept = FKept.first_child();
    if (!kept)
        kept = FKept.append_child("Schedule");
    pugi::xml_attribute attribute = kept.attribute("Active");
    if (!attribute)
        attribute = kept.prepend_attribute("Active");
    attribute = active ? "1" : "0";
}
