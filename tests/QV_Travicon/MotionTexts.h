// The motion module's language texts as the tests read them from the language files.
#pragma once
#include <pugixml.hpp>
#include <string>

#include "TTList.h"

// The motion module's texts of a language file (opKinara/main), by entry number.
inline void MotionTexts(TTList<std::string>& texts, const std::string& file = "English.lang") {
    texts.Clear();
    pugi::xml_document doc;
    std::string path = QV_SOURCE_DIR;
    path.append("/data/lang/").append(file);
    doc.load_file(path.c_str());
    for (pugi::xml_node t : doc.document_element().child("opKinara").child("main").children())
        texts.Add(t.text().get());
}
