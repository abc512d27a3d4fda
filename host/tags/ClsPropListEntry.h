// What a window hands the property panel to show a list of its own: a caption of two texts ("first
// >> second") and the rows, which stay the sender's. The panel shows such a list read-only.
#pragma once
#include <string>

#include "ClsPropValue.h"
#include "QVClosure.h"

struct TPropListEntry {
    std::string First;
    std::string Second;
};

// (entry, rows): both null empty the panel; the rows live until the next call or until the sender
// calls again with null.
using TShowPropertyListEvent = TClosure<void(const TPropListEntry* entry, TPropList* list)>;
