// A motion project file (.vxp): the frame (root "opKinara" with its Project element) and the
// listeners that write and read everything else, in the order they were added. The path of the
// open project is kept in the user's settings ("Project Open File" of opKinara).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

// A listener: the project's root element, to add its sections to or to read them from.
using DonOnProjectXML = std::function<void(pugi::xml_node root)>;

class TVXProjectFile {
public:
    static constexpr const char* RootName = "opKinara";
    static constexpr const char* Namespace = "http://www.w3.org/2001/XMLSchema-instance";
    static constexpr const char* Version = "Version 1.5.1";
    static constexpr const char* SettingsKey = "Project Open File";

    TVXProjectFile();
    ~TVXProjectFile();
    TVXProjectFile(const TVXProjectFile&) = delete;
    TVXProjectFile& operator=(const TVXProjectFile&) = delete;

    void AddSaveListener(DonOnProjectXML listener);
    void AddLoadListener(DonOnProjectXML listener);

    // Writes the frame and the save listeners' sections, replacing the file as a whole. FileName and
    // the stored path change only when the file was written; false with the reason otherwise.
    bool Save(const std::string& path, std::string* error = nullptr);
    // Reads the file and runs the load listeners with its root element, whatever its name. A file
    // that cannot be read or parsed changes nothing; false with the reason. Once the file was read,
    // before anything changes, proceed may end the open (false: nothing changes, no reason).
    bool Open(const std::string& path, std::string* error = nullptr,
              const std::function<bool()>& proceed = {});
    // No file open: FileName and the stored path empty. The file on disk stays.
    void Clear();
    // Stores the path in the user's settings; a failure is traced.
    static void StoreLastPath(const std::string& path);
    static std::string StoredPath();

    const std::string& FileName() const { return FFileName; }
    // The file the listeners write or read: while a save runs the path being written, else FileName.
    const std::string& ListenerPath() const { return FSaving.empty() ? FFileName : FSaving; }
    pugi::xml_document& Document() const { return *FDocument; }

private:
    std::unique_ptr<pugi::xml_document> FDocument;
    std::string FFileName;
    std::string FSaving;
    std::vector<DonOnProjectXML> FSaveListeners, FLoadListeners;
};
