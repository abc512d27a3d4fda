// Localisation: the language files lang/*.lang and their texts by section and entry number.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "TTList.h"

// One language file found in the language folder.
struct TLocalFile {
    std::string FileName;    // inside the language folder, without folder
    std::string DisplayName; // text of the file's "local" element
};

// A language file that is not well-formed XML.
class ELanguageFile : public std::runtime_error {
public:
    ELanguageFile(const std::string& path, const std::string& reason);
    std::string Path;
};

// The text lists, numbered as the windows know them.
enum TLocalSection : int {
    lsMain = 0,      // Quorvista/Main
    lsProject,       // Quorvista/Project
    lsMySystem,      // Quorvista/MySystem
    lsSupportDevice, // Quorvista/SupportDevice
    lsIOList,        // Quorvista/IOList
    lsMessage,       // Quorvista/Message
    lsRunUI,         // RunUI
    lsProperty,      // Quorvista/Property
    lsDAQList,       // Quorvista/DAQList
    lsProjectList,   // Quorvista/ProjectList
    lsAddUnit,       // AddUnit
    lsInterface,     // Interface
    lsSchedule,      // Schedule
    lsHMIMain,       // opVestral/HMIMain, run modes 1 and 3
    lsHMIProject,    // opVestral/Project, run modes 1 and 3
    lsEdition,       // opTrevane in run mode 14, opSkelda in run mode 15
    LocalSectionCount
};

// Main thread only. Nodes handed out belong to the loaded document: receivers take them again after
// every load (OnChange is the signal), since a load frees the previous document.
class TClsLocals {
public:
    // programFolder ends with '/'; empty means the running program's folder. Scans the language
    // files; none is loaded yet. A malformed language file raises ELanguageFile.
    explicit TClsLocals(int runMode, std::string programFolder = {});
    ~TClsLocals();
    TClsLocals(const TClsLocals&) = delete;
    TClsLocals& operator=(const TClsLocals&) = delete;

    std::string GetConfigLanguage() const; // config.ini [Config] Language, default "English"
    void ScanLanguageFiles();
    void ReadLanguageName(const std::string& path, TLocalFile& file) const;
    // Loads file index of Files(); an index outside the list raises EArrayBounds, a malformed file
    // ELanguageFile, and either leaves the component as it was.
    void LoadLanguage(int index);
    // Writes Language and re-reads the two font names. A name that cannot be stored (a line break)
    // is traced like an unwritable config.ini, and the file stays as it was.
    void SaveLanguage(const std::string& displayName);
    // The text dump (comma-separated); false when the file cannot be written.
    bool SaveTextTable(const std::string& path) const;
    // Font for a language's texts: the configured Chinese or Japanese font, else "Malgun Gothic".
    std::string GetLanguageFont(const std::string& displayName) const;

    TTList<std::string>& Texts(TLocalSection section);
    const TTList<std::string>& Texts(TLocalSection section) const;
    // Entry number entry of a section; one beyond the list raises EArrayBounds.
    const std::string& Text(TLocalSection section, int entry) const { return Texts(section)[entry]; }

    const TTList<TLocalFile>& Files() const { return files; }
    const std::string& Language() const { return language; }
    int LanguageIndex() const { return languageIndex; }
    int RunMode() const { return runMode; }
    const std::string& LanguageFolder() const { return languageFolder; }
    const std::string& ConfigPath() const { return configPath; }
    pugi::xml_node RootNode() const { return rootNode; }
    pugi::xml_node PinNode() const { return pinNode; } // "DevicePin"
    pugi::xml_node RuiNode() const { return ruiNode; } // "RUI"
    const std::string& ChineseFontName() const { return chineseFontName; }
    const std::string& JapaneseFontName() const { return japaneseFontName; }

    // Called after every load, with a null argument.
    std::function<void(void*)> OnChange;

private:
    void FillList(TLocalSection section, pugi::xml_node element);

    int runMode;
    std::unique_ptr<pugi::xml_document> document;
    std::string languageFolder;
    std::string configPath;
    TTList<std::string> lists[LocalSectionCount];
    pugi::xml_node rootNode;
    pugi::xml_node pinNode;
    pugi::xml_node ruiNode;
    std::string language;
    int languageIndex = -1;
    std::string chineseFontName;
    std::string japaneseFontName;
    TTList<TLocalFile> files;
};
