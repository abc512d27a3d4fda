/*
 * Moves a project between its XML file and the registered sections. Load and save both build a
 * separate document with all skeleton elements in place, let the sections work on its Project
 * element in order, and keep it as the current document. Loading adopts the new document before
 * the sections read it, saving only after the file is written. FDocument, FFileName and FProject
 * change together, since FProject is a handle into FDocument.
 */
#include "ClsProjectFile.h"

#include <sstream>

namespace {
// The child of that name, created empty when missing.
pugi::xml_node Section(pugi::xml_node parent, const char* name) {
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}
// Runs a file operation; its failure is a project-file error.
template <typename F> auto AsProjectError(F operation) {
    // Only EXmlFile is translated; any other exception passes through unchanged.
    try {
        return operation();
    } catch (const EXmlFile& e) {
        throw EProjectFile(e);
    }
}
// The elements every project has, in the order a save writes them.
constexpr const char* Skeleton[] = {"General", "System", "UserTag", "WorkSpace", "UIList", "Layout"};
} // namespace

TProjectFile::TProjectFile() : FDocument(std::make_unique<pugi::xml_document>()) {}

TProjectFile::~TProjectFile() = default;

void TProjectFile::AddSection(std::unique_ptr<TProjectSection> section) {
    if (section)
        FSections.push_back(std::move(section));
}

void TProjectFile::ClearSections() {
    FSections.clear();
}

void TProjectFile::LoadFromFile(const std::string& path, TDeskLayoutEvent onDeskLayout) {
    std::unique_ptr<pugi::xml_document> document =
        AsProjectError([&] { return ReadXmlFile(path, FileKind); });
    // Missing elements are added in memory, so a section can rely on all six even when the file is
    // older or shorter.
    pugi::xml_node project = Section(document->document_element(), "Project");
    for (const char* name : Skeleton)
        Section(project, name);

    // The parse has succeeded, so the old document can go. Moving the pointer leaves the document
    // itself where it is, and the project handle taken above stays valid.
    FDocument = std::move(document);
    FFileName = path;
    FProject = project;
    if (OnBeforeLoad)
        OnBeforeLoad();
    for (const auto& section : FSections)
        section->BeforeLoad();
    const TSectionFile file{path, &FFileName, onDeskLayout};
    for (const auto& section : FSections)
        section->LoadSection(project, file);
    if (OnProjectNode)
        OnProjectNode(project, this);
}

std::unique_ptr<pugi::xml_document> TProjectFile::SaveToDocument(const std::string& path,
                                                                 pugi::xml_node& project) {
    auto document = std::make_unique<pugi::xml_document>();
    pugi::xml_node declaration = document->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document->append_child(RootName);
    root.append_attribute("Version") = VersionText;
    root.append_attribute("Build") = BuildText;
    root.append_attribute("xmlns") = Namespace;
    project = root.append_child("Project");
    for (const char* name : Skeleton)
        project.append_child(name);
    // Here the event comes before the sections, while a load raises it after them.
    if (OnProjectNode)
        OnProjectNode(project, this);
    // The sections keep a reference to the current file name, which changes once the file is written.
    const TSectionFile file{path, &FFileName, {}};
    for (const auto& section : FSections)
        section->SaveSection(project, file);
    return document;
}

std::string TProjectFile::SaveToText(const std::string& path) {
    pugi::xml_node project;
    const std::unique_ptr<pugi::xml_document> document = SaveToDocument(path, project);
    std::ostringstream text;
    document->save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
    return text.str();
}

void TProjectFile::SaveToFile(const std::string& path) {
    pugi::xml_node project;
    std::unique_ptr<pugi::xml_document> document = SaveToDocument(path, project);
    try {
        // The members are assigned only after this returns, so a failed write leaves the old
        // document, name and node in use.
        AsProjectError([&] { WriteXmlFile(*document, path, FileKind); });
    } catch (...) {
        for (const auto& section : FSections)
            section->SaveFailed();
        throw;
    }
    FDocument = std::move(document);
    FFileName = path;
    FProject = project;
}

void TProjectFile::Clear() {
    // Only the name goes; the document and ProjectNode stay usable until the next load or save.
    FFileName.clear();
}
