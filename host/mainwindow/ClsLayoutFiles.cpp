#include "ClsLayoutFiles.h"

#include <QFileInfo>
#include <pugixml.hpp>
#include <sstream>

#include "QVTextFile.h"

namespace {

pugi::xml_document NewDocument(const char* root) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    document.append_child(root);
    return document;
}

bool WriteDocument(const pugi::xml_document& document, const std::string& path, std::string* error) {
    std::ostringstream text;
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return SaveFileAtomic(path, text.str(), error);
}

// Reads a whole file into a document; false with "path: reason at offset n".
bool ReadDocument(const std::string& path, pugi::xml_document& document, std::string* error) {
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, &reason)) {
        if (error)
            *error = path + ": " + reason;
        return false;
    }
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        if (error)
            *error = path + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset);
        return false;
    }
    return true;
}

} // namespace

TLayoutNames TLayoutFile::LoadNames(const std::string& path) {
    TLayoutNames result;
    pugi::xml_document document;
    if (QFileInfo::exists(QString::fromStdString(path))) {
        if (!ReadDocument(path, document, &result.Error))
            return result;
        pugi::xml_node root = document.child(RootName);
        if (!root) {
            document = NewDocument(RootName);
            root = document.child(RootName);
        }
        for (pugi::xml_node child = root.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            if (child.type() == pugi::node_element && child.attribute("name"))
                result.Names.push_back(child.attribute("name").value());
            else if (child.type() == pugi::node_element)
                root.remove_child(child);
            child = next;
        }
    } else {
        document = NewDocument(RootName);
    }
    result.Written = WriteDocument(document, path, &result.Error);
    return result;
}

bool TDockLayoutFile::Save(const std::string& path, const QByteArray& state, std::string* error) {
    pugi::xml_document document = NewDocument(RootName);
    pugi::xml_node root = document.child(RootName);
    root.append_attribute("Version") = 1;
    root.text().set(state.toBase64().constData()); // standard alphabet, "=" padding, one line
    return WriteDocument(document, path, error);
}

bool TDockLayoutFile::Load(const std::string& path, QByteArray& state, std::string* error) {
    pugi::xml_document document;
    if (!ReadDocument(path, document, error))
        return false;
    const std::string text = document.child(RootName).text().get();
    const QByteArray decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (text.empty() || decoded.isEmpty()) {
        if (error)
            *error = path + ": no dock arrangement";
        return false;
    }
    state = decoded;
    return true;
}
