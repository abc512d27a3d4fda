#include "ClsLensLocals.h"

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <strings.h>
#include <vector>

#include "ClsIniFile.h"
#include "ClsTrace.h"
#include "QVPaths.h"
#include "QVText.h"

namespace lens {

namespace {

constexpr const char* SectionNames[LensSectionCount] = {
    "Main",  "DAQList",  "DataFile", "Spread", "Calculate", "AlarmSpread",
    "Graph", "DBConfig", "DBList",   "DBGrid", "DBGraph",   "VerticalGraph"};

bool LoadXml(pugi::xml_document& document, const std::string& path) {
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (!result)
        QV_TRACE(3, "TClsLocals::LoadLanguage", "language file %s : %s", path.c_str(), result.description());
    return bool(result);
}

} // namespace

const char* SectionName(TLensSection section) {
    return SectionNames[int(section)];
}

TClsLocals::TClsLocals(std::string programFolder) {
    if (programFolder.empty())
        programFolder = ProgramFolder() + "/";
    else if (programFolder.back() != '/')
        programFolder += '/';
    FLanguageFolder = programFolder + "lang/";
    FLanguage = TIniFile(FindPathNoCase(DataFolderOf(programFolder), "config.ini"))
                    .ReadString("Config", "Language", "eng");
    ScanLanguageFiles();
    LoadLanguage();
}

void TClsLocals::ScanLanguageFiles() {
    FFiles.Clear();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(FLanguageFolder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->is_regular_file(error) && SameTextNoCase(entry->path().extension().string(), ".lang"))
            names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& name : names) {
        pugi::xml_document document;
        if (LoadXml(document, FLanguageFolder + name))
            FFiles.Add({name, document.document_element().child("local").text().get()});
    }
}

void TClsLocals::LoadLanguage() {
    for (TTList<std::string>& list : FLists)
        list.Clear();
    FLoaded = false;
    const TLensLanguageFile* file = nullptr;
    for (const TLensLanguageFile& candidate : FFiles)
        if (candidate.DisplayName == FLanguage) {
            file = &candidate;
            break;
        }
    if (!file) {
        QV_TRACE(3, "TClsLocals::LoadLanguage", "no language file for the language %s", FLanguage.c_str());
        return;
    }
    FLanguage = file->DisplayName;
    pugi::xml_document document;
    if (!LoadXml(document, FLanguageFolder + file->FileName))
        return;
    const pugi::xml_node product = document.document_element().child("QuorLens");
    for (int section = 0; section < LensSectionCount; ++section)
        for (const pugi::xml_node text : product.child(SectionNames[section]).children())
            if (text.type() == pugi::node_element)
                FLists[section].Add(text.text().get());
    FLoaded = true;
}

const TTList<std::string>& TClsLocals::Section(TLensSection section) const {
    return FLists[int(section)];
}

const std::string* TextAt(const TTList<std::string>& list, int index) {
    return index >= 0 && index < list.count ? &list.items[index] : nullptr;
}

} // namespace lens
