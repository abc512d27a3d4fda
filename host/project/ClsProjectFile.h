// The project file (.qvp): one XML document with a fixed skeleton of sections, each filled and read
// by the window that owns it (the device tree System, the tag list DAQList and its add-ons' UserTag,
// the project window General, the tools' UserTag, WorkSpace and UIList). A file is read whole into
// a new document before anything of the open project changes, and written to a temporary file in
// its folder that replaces the old file only once it is complete on disk. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>

#include "ClsXmlFile.h"
#include "FormProject.h"

class TfrmDAQList;
class TfrmIOList;
class TfrmMySystem;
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
    // the project window starts anew, and the device tree, the tag list and the project window
    // load their sections.
    void LoadFromFile(const std::string& path, TDeskLayoutEvent onDeskLayout = {});
    // Writes the whole project. A failure raises EProjectFile; the file on disk and the current
    // file name stay as they were, and no temporary file is left.
    void SaveToFile(const std::string& path);
    // Forgets the current file (a new project).
    void Clear();

    const std::string& FileName() const { return FFileName; }
    // The Project element of the document last loaded or saved; valid until the next load or save.
    pugi::xml_node ProjectNode() const { return FProject; }
    const pugi::xml_document& Document() const { return *FDocument; }

    static constexpr const char* FileKind = "project file";

    TProjectNodeEvent OnProjectNode;
    // Called once a file has been read, before the windows are cleared and loaded (the main
    // window clears its project here, so that a file that cannot be read leaves it alone).
    std::function<void()> OnBeforeLoad;
    TfrmProject* Project = nullptr;
    TfrmMySystem* MySystem = nullptr;
    TfrmDAQList* DAQList = nullptr;
    TfrmIOList* IOList = nullptr; // not used by loading and saving

private:
    std::unique_ptr<pugi::xml_document> FDocument;
    std::string FFileName;
    pugi::xml_node FProject;
};
