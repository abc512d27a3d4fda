#include "ClsMotionLayoutFile.h"

#include <QBuffer>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "ClsBase64.h"
#include "QVTextFile.h"

namespace {

void NewLayoutDocument(pugi::xml_document& document) {
    document.reset();
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    document.append_child(TMotionLayoutFile::RootName);
}

bool WriteLayoutDocument(const pugi::xml_document& document, const std::string& path, std::string* error) {
    std::ostringstream text;
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    std::string reason;
    if (SaveFileAtomic(path, text.str(), &reason))
        return true;
    if (error)
        *error = path + ": " + reason;
    return false;
}

// A missing file gives a new document; a file without layoutList one with an empty list.
bool ReadLayoutDocument(const std::string& path, pugi::xml_document& document, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        NewLayoutDocument(document);
        return true;
    }
    std::string bytes, reason;
    if (!ReadWholeFile(path, bytes, &reason)) {
        if (error)
            *error = path + ": " + reason;
        return false;
    }
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed) {
        if (error)
            *error = path + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset);
        return false;
    }
    if (!document.child(TMotionLayoutFile::RootName)) {
        // Every node goes; a declaration and an empty list take their place.
        NewLayoutDocument(document);
    }
    return true;
}

pugi::xml_node LastNamed(pugi::xml_node list, const std::string& name, bool layoutsOnly) {
    pugi::xml_node found;
    for (pugi::xml_node child : list.children())
        if (child.type() == pugi::node_element &&
            (!layoutsOnly || std::string_view(child.name()) == "Layout") && child.attribute("name") &&
            name == child.attribute("name").value())
            found = child;
    return found;
}

} // namespace

const char* TMotionLayoutFile::FileNameFor(const int32_t* runMode) {
    return runMode && *runMode == 13 ? NCFile : MotionFile;
}

bool TMotionLayoutFile::LoadNames(const std::string& path, std::vector<std::string>& names,
                                  std::string* error) {
    names.clear();
    pugi::xml_document document;
    if (!ReadLayoutDocument(path, document, error))
        return false;
    pugi::xml_node list = document.child(RootName);
    for (pugi::xml_node child = list.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && std::string_view(child.name()) == "Layout") {
            if (child.attribute("name"))
                names.push_back(child.attribute("name").value());
            else
                list.remove_child(child);
        }
        child = next;
    }
    return WriteLayoutDocument(document, path, error);
}

bool TMotionLayoutFile::Read(const std::string& path, const std::string* name, TMotionLayout& layout,
                             std::string* error) {
    layout = {};
    if (error)
        error->clear();
    pugi::xml_document document;
    if (!ReadLayoutDocument(path, document, error))
        return false;
    const pugi::xml_node list = document.child(RootName);
    const pugi::xml_node element = name ? LastNamed(list, *name, true) : list.child("default");
    if (!element)
        return false;
    QBuffer buffer(&layout.State);
    buffer.open(QIODevice::WriteOnly);
    if (!Base64DecodeStream(element.child("LayoutData").text().get(), buffer))
        layout.State.clear();
    if (const pugi::xml_node params = element.child("Params")) {
        layout.HasParams = true;
        if (const pugi::xml_node c = params.child("IOColumns")) {
            layout.HasColumns = true;
            layout.Columns = c.text().get();
        }
        if (const pugi::xml_node w = params.child("IOWidth")) {
            layout.HasWidth = true;
            layout.Width = w.text().get();
        }
    }
    return true;
}

bool TMotionLayoutFile::Save(const std::string& path, const std::string* name, const QByteArray& state,
                             int columns, int width, std::string* error) {
    pugi::xml_document document;
    if (!ReadLayoutDocument(path, document, error))
        return false;
    pugi::xml_node list = document.child(RootName);
    pugi::xml_node target = name ? LastNamed(list, *name, false) : list.child("default");
    if (target) {
        while (pugi::xml_node child = target.first_child())
            target.remove_child(child);
        if (name)
            target.attribute("name") = name->c_str();
    } else if (name) {
        target = list.append_child("Layout");
        target.append_attribute("name") = name->c_str();
    } else {
        target = list.append_child("default");
    }
    QByteArray bytes = state;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    target.append_child("LayoutData").text() = Base64EncodeStream(buffer).c_str();
    pugi::xml_node params = target.append_child("Params");
    params.append_child("IOColumns").text() = columns;
    params.append_child("IOWidth").text() = width;
    return WriteLayoutDocument(document, path, error);
}

bool TMotionLayoutFile::Delete(const std::string& path, const std::vector<std::string>& names,
                               std::string* error) {
    pugi::xml_document document;
    if (!ReadLayoutDocument(path, document, error))
        return false;
    pugi::xml_node list = document.child(RootName);
    for (const std::string& name : names)
        if (pugi::xml_node element = LastNamed(list, name, true))
            list.remove_child(element);
    return WriteLayoutDocument(document, path, error);
}
