/*
 * Holds one XML document in memory, which Load replaces, AddDevice extends, and Text and Save
 * write out. The node handles given out by Devices and AddDevice point into that document. They
 * become invalid with the next Load, with an AddDevice that has to start a new document, and when
 * this object is destroyed.
 */
#include "ClsDownloadFile.h"

#include <sstream>

#include <pugixml.hpp>

#include "../device/ClsMotionBase.h"
#include "QVTextFile.h"

namespace {
constexpr const char* ListElement = "ProjectList";
constexpr const char* DeviceElement = "Device";
} // namespace

TDownloadFile::TDownloadFile() : FDoc(std::make_unique<pugi::xml_document>()) {}

// Defined here because destroying the unique_ptr needs the complete document type, which the
// header only declares.
TDownloadFile::~TDownloadFile() = default;

bool TDownloadFile::Load(const std::string& path, std::string& error) {
    // Emptied before reading, so that a file that cannot be read does not leave the previous
    // file's devices behind.
    FDoc->reset();
    std::string bytes, why;
    if (!ReadWholeFile(path, bytes, &why)) {
        error = "The download file " + path + " cannot be read: " + why;
        return false;
    }
    const pugi::xml_parse_result read = FDoc->load_buffer(bytes.data(), bytes.size());
    if (!read) {
        // The parser keeps the nodes it built before an error; without this reset a damaged file
        // would show its first devices.
        FDoc->reset();
        error = "The download file " + path + " is damaged: " + read.description() + " at byte " +
                std::to_string(read.offset) + ". Nothing was read from it.";
        return false;
    }
    return true;
}

pugi::xml_node TDownloadFile::ProjectList() const {
    for (pugi::xml_node n : FDoc->children())
        if (n.type() == pugi::node_element && std::string_view(n.name()) == ListElement)
            return n;
    // A null node tests as false and has no children, so Devices returns an empty list without a
    // check of its own.
    return {};
}

bool TDownloadFile::HasProjectList() const {
    return bool(ProjectList());
}

std::vector<pugi::xml_node> TDownloadFile::Devices() const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : ProjectList().children())
        if (n.type() == pugi::node_element)
            out.push_back(n);
    return out;
}

std::string TDownloadFile::ModelOf(pugi::xml_node device) {
    return device.attribute("Model").as_string();
}

pugi::xml_node TDownloadFile::AddDevice(const std::string& model, int address, int mode) {
    pugi::xml_node list = ProjectList();
    if (!list) {
        // Without a list the document starts afresh, and whatever else was loaded into it is
        // dropped.
        FDoc->reset();
        pugi::xml_node decl = FDoc->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        list = FDoc->append_child(ListElement);
    }
    pugi::xml_node device = list.append_child(DeviceElement);
    device.append_attribute("Model") = model.c_str();
    device.append_attribute("Address") = address;
    device.append_attribute("Mode") = mode;
    return device;
}

std::string TDownloadFile::Text() const {
    if (!ProjectList()) {
        // An empty list is still a download file the reader accepts.
        pugi::xml_document empty;
        pugi::xml_node decl = empty.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        empty.append_child(ListElement);
        std::ostringstream out;
        empty.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        return out.str();
    }
    std::ostringstream out;
    FDoc->save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool TDownloadFile::Save(const std::string& path, std::string& error) const {
    std::string why;
    if (SaveFileAtomic(path, Text(), &why))
        return true;
    error = "The download file " + path + " cannot be written: " + why;
    return false;
}

int TDownloadFile::ModelClass(const std::string& model) {
    static const std::pair<const char*, int> Keys[] = {{"KTR-7R/7T", mdKTR7R}, {"Nuv", mdNuv},
                                                       {"KTR-9A/9B", mdKTR9},  {"KTR-4Q", mdKTR4Q},
                                                       {"Nuv-CC", mdNuvCC},    {"NuvA", mdNuvA}};
    // Whole keys are compared, case included. A test of the beginning alone would take "NuvA" or
    // "Nuv-CC" for "Nuv".
    for (const auto& [key, type] : Keys)
        if (model == key)
            return type;
    return -1;
}
