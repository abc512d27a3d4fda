#include "ClsProjectFile.h"

#include "FormDAQList.h"
#include "FormMySystem.h"

namespace {
// The child of that name, created empty when missing.
pugi::xml_node Section(pugi::xml_node parent, const char* name) {
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}
// Runs a file operation; its failure is a project-file error.
template <typename F> auto AsProjectError(F operation) {
    try {
        return operation();
    } catch (const EXmlFile& e) {
        throw EProjectFile(e);
    }
}
} // namespace

TProjectFile::TProjectFile() : FDocument(std::make_unique<pugi::xml_document>()) {}

TProjectFile::~TProjectFile() = default;

void TProjectFile::LoadFromFile(const std::string& path, TDeskLayoutEvent onDeskLayout) {
    std::unique_ptr<pugi::xml_document> document =
        AsProjectError([&] { return ReadXmlFile(path, FileKind); });
    pugi::xml_node project = Section(document->document_element(), "Project");
    const pugi::xml_node general = Section(project, "General");
    const pugi::xml_node system = Section(project, "System");
    const pugi::xml_node userTag = Section(project, "UserTag");
    const pugi::xml_node workSpace = Section(project, "WorkSpace");
    const pugi::xml_node uiList = Section(project, "UIList");
    Section(project, "Layout");

    FDocument = std::move(document);
    FFileName = path;
    FProject = project;
    if (OnBeforeLoad)
        OnBeforeLoad();
    if (Project)
        Project->SetNew(false);
    if (MySystem)
        MySystem->LoadSystem(path, system);
    if (DAQList)
        DAQList->LoadTags(project, userTag);
    if (Project)
        Project->LoadProjectFile(&FFileName, general, userTag, workSpace, onDeskLayout, uiList);
    if (OnProjectNode)
        OnProjectNode(project, this);
}

void TProjectFile::SaveToFile(const std::string& path) {
    auto document = std::make_unique<pugi::xml_document>();
    pugi::xml_node declaration = document->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document->append_child(RootName);
    root.append_attribute("Version") = VersionText;
    root.append_attribute("Build") = BuildText;
    root.append_attribute("xmlns") = Namespace;
    pugi::xml_node project = root.append_child("Project");
    const pugi::xml_node general = project.append_child("General");
    const pugi::xml_node system = project.append_child("System");
    const pugi::xml_node userTag = project.append_child("UserTag");
    const pugi::xml_node workSpace = project.append_child("WorkSpace");
    const pugi::xml_node uiList = project.append_child("UIList");
    project.append_child("Layout");
    if (OnProjectNode)
        OnProjectNode(project, this);
    // The device tree takes the new name as it saves; it goes back to the old one when the file
    // cannot be written.
    const std::string treeFile = MySystem ? MySystem->ProjectFile : std::string();
    if (MySystem)
        MySystem->SaveSystem(path, system);
    if (DAQList)
        DAQList->SaveTags(project, userTag);
    if (Project) // it keeps a reference to the current file name, which changes once the file is written
        Project->SaveProjectFile(&FFileName, general, userTag, workSpace, uiList);
    try {
        AsProjectError([&] { WriteXmlFile(*document, path, FileKind); });
    } catch (...) {
        if (MySystem)
            MySystem->ProjectFile = treeFile;
        throw;
    }
    FDocument = std::move(document);
    FFileName = path;
    FProject = project;
}

void TProjectFile::Clear() {
    FFileName.clear();
}
