// A child element holding a text, as the configuration and project files write them.
#pragma once
#include <pugixml.hpp>
#include <string>

inline void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}
