// The project file (.qvp): one XML document with a fixed skeleton of elements, each filled and read
// by the sections the host's parts registered (TProjectSection). A file is read whole into a new
// document before anything of the open project changes, and written to a temporary file in its
// folder that replaces the old file only once it is complete on disk. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClsProjectSection.h"
#include "ClsXmlFile.h"

class TProjectFile;

// A project file that cannot be read or written: the file and the reader's (or writer's) message.
class EProjectFile : public EXmlFile {
public:
    explicit EProjectFile(const EXmlFile& failure) : EXmlFile(failure) {}
};

// Told with the Project element and the file object at every load and save.
using TProjectNodeEvent = TClosure<void(pugi::xml_node project, TProjectFile* file)>;

class TProjectFile {
public:
    static constexpr const char* RootName = "Quorvista";
    static constexpr const char* VersionText = "Version 3.4.1";
    static constexpr const char* BuildText = "Build by 2022.10.05";
    static constexpr const char* Namespace = "http://www.w3.org/2001/XMLSchema-instance";

    TProjectFile();
    ~TProjectFile();
    TProjectFile(const TProjectFile&) = delete;
    TProjectFile& operator=(const TProjectFile&) = delete;

    // Reads a project. The file is parsed first; when that fails, EProjectFile is raised and the
    // open project, the document and the current file name stay as they were. Then OnBeforeLoad,
    // every section's BeforeLoad, and the sections load in their order.
    void LoadFromFile(const std::string& path, TDeskLayoutEvent onDeskLayout = {});
    // Writes the whole project: the sections save in their order into a new document. A failure
    // raises EProjectFile; the file on disk and the current file name stay as they were, the
    // sections are told, and no temporary file is left.
    void SaveToFile(const std::string& path);
    // The text SaveToFile would write to path now; nothing is written and the file stays current.
    std::string SaveToText(const std::string& path);
    // Forgets the current file (a new project).
    void Clear();

    // The sections, walked in the order they were added.
    void AddSection(std::unique_ptr<TProjectSection> section);
    void ClearSections();
    size_t SectionCount() const { return FSections.size(); }

    const std::string& FileName() const { return FFileName; }
    // The Project element of the document last loaded or saved; valid until the next load or save.
    pugi::xml_node ProjectNode() const { return FProject; }
    const pugi::xml_document& Document() const { return *FDocument; }

    static constexpr const char* FileKind = "project file";

    TProjectNodeEvent OnProjectNode;
    // Called once a file has been read, before the sections are cleared and loaded (the host
    // clears its project here, so that a file that cannot be read leaves it alone).
    std::function<void()> OnBeforeLoad;

private:
    // A new document of the whole project as the sections save it; project is its Project element.
    std::unique_ptr<pugi::xml_document> SaveToDocument(const std::string& path, pugi::xml_node& project);

    std::unique_ptr<pugi::xml_document> FDocument;
    std::string FFileName;
    pugi::xml_node FProject;
    std::vector<std::unique_ptr<TProjectSection>> FSections;
};
