/*
 * Writes and reads a project as an XML document whose sections come from registered listeners.
 * Save builds a fresh document, lets the save listeners fill it and adopts it only once the file
 * is written. Open parses first, then asks the caller, and only then adopts the document and runs
 * the load listeners. Both end with the document, the file name and the path in the user's
 * settings changed together.
 */
#include "ClsVXProjectFile.h"

#include <filesystem>

#include <QSettings>
#include <pugixml.hpp>
#include <sstream>

#include "ClsTrace.h"
#include "QVTextFile.h"

TVXProjectFile::TVXProjectFile() : FDocument(std::make_unique<pugi::xml_document>()) {
    // Constructing the object empties the path kept from an earlier run, so StoredPath has to be
    // read before that.
    StoreLastPath({});
}

// Defined here because unique_ptr needs the complete pugi::xml_document to delete it, and the
// header only declares the class.
TVXProjectFile::~TVXProjectFile() = default;

void TVXProjectFile::AddSaveListener(DonOnProjectXML listener) {
    FSaveListeners.push_back(std::move(listener));
}

void TVXProjectFile::AddLoadListener(DonOnProjectXML listener) {
    FLoadListeners.push_back(std::move(listener));
}

bool TVXProjectFile::Save(const std::string& path, std::string* error) {
    auto document = std::make_unique<pugi::xml_document>();
    pugi::xml_node root = document->append_child(RootName);
    root.append_attribute("xmlns") = Namespace;
    root.append_child("Project").append_attribute("Version") = Version;
    // From here ListenerPath gives the target path, while FFileName still names the previous file.
    FSaving = path;
    try {
        for (const DonOnProjectXML& listener : FSaveListeners)
            if (listener)
                listener(root);
    } catch (...) {
        // Without this, ListenerPath would go on reporting the failed target after the exception.
        FSaving.clear();
        throw;
    }
    FSaving.clear();
    std::ostringstream text;
    document->save(text, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string reason;
    if (!SaveFileAtomic(path, text.str(), &reason)) {
        QV_TRACE(2, "TVXProjectFile::Save", "save project error : %s (%s)", path.c_str(), reason.c_str());
        if (error)
            *error = reason;
        return false;
    }
    FDocument = std::move(document);
    FFileName = path;
    StoreLastPath(path);
    return true;
}

bool TVXProjectFile::Open(const std::string& path, std::string* error, const std::function<bool()>& proceed) {
    auto document = std::make_unique<pugi::xml_document>();
    // A folder or a device is no file to read whole (its size reads as more than memory holds).
    std::error_code ignored;
    const bool file = std::filesystem::is_regular_file(path, ignored);
    const pugi::xml_parse_result parsed = file ? document->load_file(path.c_str()) : pugi::xml_parse_result();
    if (!file || !parsed || !document->document_element()) {
        const std::string reason =
            !file     ? std::string("no file")
            : !parsed ? std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset)
                      : std::string("no root element");
        QV_TRACE(2, "TVXProjectFile::Open", "load project error : %s (%s)", path.c_str(), reason.c_str());
        if (error)
            *error = reason;
        return false;
    }
    if (proceed && !proceed())
        return false;
    FDocument = std::move(document);
    FFileName = path;
    StoreLastPath(path);
    // Nodes are handles into their document, so the root is taken from FDocument, which outlives
    // this call.
    const pugi::xml_node root = FDocument->document_element();
    for (const DonOnProjectXML& listener : FLoadListeners)
        if (listener)
            listener(root);
    return true;
}

void TVXProjectFile::Clear() {
    FFileName.clear();
    StoreLastPath({});
}

void TVXProjectFile::StoreLastPath(const std::string& path) {
    QSettings settings(QSettings::UserScope, "opKinara");
    settings.setValue(SettingsKey, QString::fromStdString(path));
    // Forces the write now, so that status can report its failure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        QV_TRACE(2, "TVXProjectFile::StoreLastPath", "project path not stored : %s", path.c_str());
}

std::string TVXProjectFile::StoredPath() {
    QSettings settings(QSettings::UserScope, "opKinara");
    return settings.value(SettingsKey).toString().toStdString();
}
