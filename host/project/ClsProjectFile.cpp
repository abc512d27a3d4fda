#include "ClsProjectFile.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include "FormMySystem.h"
#if __has_include("FormDAQList.h")
#include "FormDAQList.h"
#define QV_HAS_TAG_LIST 1
#endif

namespace {
std::string Describe(const std::string& path, const std::string& reason, long long offset) {
    std::string text = "project file \"" + path + "\": " + reason;
    if (offset >= 0)
        text += " at offset " + std::to_string(offset);
    return text;
}

// The child of that name, created empty when missing.
pugi::xml_node Section(pugi::xml_node parent, const char* name) {
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

class TByteWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { Bytes.append(static_cast<const char*>(data), qsizetype(size)); }
    QByteArray Bytes;
};
} // namespace

EProjectFile::EProjectFile(std::string path, std::string reason, long long offset)
    : std::runtime_error(Describe(path, reason, offset)), Path(std::move(path)), Reason(std::move(reason)),
      Offset(offset) {}

TProjectFile::TProjectFile() : FDocument(std::make_unique<pugi::xml_document>()) {}

TProjectFile::~TProjectFile() = default;

std::unique_ptr<pugi::xml_document> TProjectFile::ReadDocument(const std::string& path) {
    auto document = std::make_unique<pugi::xml_document>();
    // The default parse reads no document type declaration and fetches nothing from outside.
    const pugi::xml_parse_result result = document->load_file(path.c_str(), pugi::parse_default);
    if (!result) {
        const bool placed = result.status != pugi::status_file_not_found && result.status != pugi::status_io_error &&
                            result.status != pugi::status_out_of_memory;
        throw EProjectFile(path, result.description(), placed ? static_cast<long long>(result.offset) : -1);
    }
    if (!document->document_element())
        throw EProjectFile(path, "No document element found", 0);
    return document;
}

void TProjectFile::WriteDocument(const pugi::xml_document& document, const std::string& path) {
    TByteWriter writer;
    document.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw EProjectFile(path, file.errorString().toStdString());
    if (file.write(writer.Bytes) != writer.Bytes.size()) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw EProjectFile(path, reason);
    }
    if (!file.commit()) // flushes, syncs and renames; removes the temporary file when it fails
        throw EProjectFile(path, file.errorString().toStdString());
}

void TProjectFile::LoadFromFile(const std::string& path, TDeskLayoutEvent onDeskLayout) {
    std::unique_ptr<pugi::xml_document> document = ReadDocument(path);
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
#ifdef QV_HAS_TAG_LIST
    if (DAQList)
        DAQList->LoadTags(project, userTag);
#endif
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
    if (MySystem)
        MySystem->SaveSystem(path, system);
#ifdef QV_HAS_TAG_LIST
    if (DAQList)
        DAQList->SaveTags(project, userTag);
#endif
    if (Project) // it keeps a reference to the current file name, which changes once the file is written
        Project->SaveProjectFile(&FFileName, general, userTag, workSpace, uiList);
    WriteDocument(*document, path);
    FDocument = std::move(document);
    FFileName = path;
    FProject = project;
}

void TProjectFile::Clear() {
    FFileName.clear();
}
