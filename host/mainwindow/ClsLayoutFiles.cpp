/*
 * Loads an XML file whole, changes it in memory and writes it back whole, for the list of user
 * layouts and for the single dock arrangement. A failed read returns before the write, which is
 * what keeps a damaged file untouched. Saving and reading a user layout share one lookup, so with
 * duplicate names both work on the last one. Output parameters for an arrangement are set only
 * after it has been decoded.
 */
#include "ClsLayoutFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

#include "ClsBase64.h"
#include "QVTextFile.h"

namespace {

// Gives a document with declaration and empty root. Assigning it over another document drops the
// old tree, so node handles into that tree must be fetched again.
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
    // load_buffer parses a private copy, so bytes may go out of scope while the document lives on.
    // An empty file counts as a parse error, not as a new document.
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        if (error)
            *error = path + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset);
        return false;
    }
    return true;
}

// The user-layout document as save and delete change it: a missing file gives a new one, a file
// without the root gets a new document as at start-up; false when the file cannot be read.
bool ReadLayoutList(const std::string& path, pugi::xml_document& document, std::string* error) {
    // Tested apart from reading, because a missing file is a normal start while an unreadable one
    // must stop the caller before it writes.
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        document = NewDocument(TLayoutFile::RootName);
        return true;
    }
    if (!ReadDocument(path, document, error))
        return false;
    // A well-formed file with another root is replaced by an empty list, so its content is gone
    // once the caller writes.
    if (!document.child(TLayoutFile::RootName))
        document = NewDocument(TLayoutFile::RootName);
    return true;
}

// The loop does not stop at a match, so the last one wins. Without a match, or with a null root,
// it returns a null node, which tests false and on which further pugixml calls are harmless.
pugi::xml_node LastLayoutNamed(pugi::xml_node root, const std::string& name) {
    pugi::xml_node found;
    // The test for the attribute itself matters: a missing one reads as "", so an unnamed element
    // would otherwise match an empty name.
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element && child.attribute("name") &&
            name == child.attribute("name").value())
            found = child;
    return found;
}

} // namespace

bool TLayoutFile::SaveLayout(const std::string& path, const std::string& name, const QByteArray& arrangement,
                             const TLayoutSite& site, std::string* error) {
    pugi::xml_document document;
    if (!ReadLayoutList(path, document, error))
        return false;
    pugi::xml_node root = document.child(RootName);
    pugi::xml_node layout = LastLayoutNamed(root, name);
    if (layout) {
        // Emptying the node instead of replacing it keeps the layout's place in the file and its
        // name attribute.
        while (pugi::xml_node child = layout.first_child())
            layout.remove_child(child);
    } else {
        layout = root.append_child("Layout");
        layout.append_attribute("name") = name.c_str();
    }
    QBuffer stream;
    // The data goes in before open, since setData does nothing on an open buffer.
    stream.setData(arrangement);
    stream.open(QIODevice::ReadOnly);
    layout.append_child("LayoutData").text().set(Base64EncodeStream(stream).c_str());
    pugi::xml_node record = layout.append_child("Site");
    // The count is taken from the list written below, so the two agree.
    record.append_attribute("WorkSpaceNum") = static_cast<int>(site.Names.size());
    record.append_attribute("ActiveTabIndex") = site.ActiveIndex;
    record.append_attribute("ActiveWorkSpace") = site.ActiveName.c_str();
    for (const std::string& spaceName : site.Names)
        record.append_child("WorkSpace").text().set(spaceName.c_str());
    return WriteDocument(document, path, error);
}

bool TLayoutFile::DeleteLayouts(const std::string& path, const std::vector<std::string>& names,
                                std::string* error) {
    pugi::xml_document document;
    if (!ReadLayoutList(path, document, error))
        return false;
    pugi::xml_node root = document.child(RootName);
    for (pugi::xml_node child = root.first_child(); child;) {
        // Fetched before a possible removal, after which child is no longer a valid handle to step
        // on from.
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && child.attribute("name") &&
            std::find(names.begin(), names.end(), child.attribute("name").value()) != names.end())
            root.remove_child(child);
        child = next;
    }
    // Written even when no name matched, so a missing file is created here with an empty root.
    return WriteDocument(document, path, error);
}

bool TLayoutFile::ReadLayout(const std::string& path, const std::string& name, QByteArray& arrangement,
                             std::string* error) {
    // Cleared first, because false with an empty error is how the caller learns that there is no
    // such layout.
    if (error)
        error->clear();
    pugi::xml_document document;
    // A missing file is not an error here and leaves the text empty; a file that fails to read or
    // parse fills it.
    if (!QFileInfo::exists(QString::fromStdString(path)) || !ReadDocument(path, document, error))
        return false;
    // A missing root or layout passes a null node along the chain, so the one test of data below
    // covers each of these cases.
    const pugi::xml_node data = LastLayoutNamed(document.child(RootName), name).child("LayoutData");
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (!data || !Base64DecodeStream(data.text().get(), stream))
        return false;
    arrangement = stream.data();
    return true;
}

TLayoutNames TLayoutFile::LoadNames(const std::string& path) {
    TLayoutNames result;
    pugi::xml_document document;
    if (QFileInfo::exists(QString::fromStdString(path))) {
        // Returns with Written false and no names, before the write at the end.
        if (!ReadDocument(path, document, &result.Error))
            return result;
        pugi::xml_node root = document.child(RootName);
        if (!root) {
            document = NewDocument(RootName);
            root = document.child(RootName);
        }
        for (pugi::xml_node child = root.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            // A name that occurs twice is listed twice. Unnamed elements are removed from the
            // tree, and the write below makes that last.
            if (child.type() == pugi::node_element && child.attribute("name"))
                result.Names.push_back(child.attribute("name").value());
            else if (child.type() == pugi::node_element)
                root.remove_child(child);
            child = next;
        }
    } else {
        document = NewDocument(RootName);
    }
    // Written on each successful read, not just after a change. If the write fails, the names are
    // still returned, together with the error.
    result.Written = WriteDocument(document, path, &result.Error);
    return result;
}

bool TDockLayoutFile::Save(const std::string& path, const QByteArray& state, std::string* error) {
    // Built from nothing, so earlier content of the file is not carried over.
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
    // With this option a bad character yields an empty result. By default Qt would skip it and
    // return altered bytes.
    const QByteArray decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    // A file with another root gives an empty text and ends here as well. state is untouched on
    // this path.
    if (text.empty() || decoded.isEmpty()) {
        if (error)
            *error = path + ": no dock arrangement";
        return false;
    }
    state = decoded;
    return true;
}
