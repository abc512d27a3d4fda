// The analysis program's language texts: the language files lang/*.lang of the program folder,
// the language named by config.ini (section Config, key Language, default "eng"), and twelve
// section lists under the file's QuorLens element. This is the program's own build of the
// language component, apart from the host's TClsLocals. Main thread only.
#pragma once
#include <string>

#include "TTList.h"

namespace lens {

// The sections in loading order.
enum class TLensSection : int {
    Main,
    DAQList,
    DataFile,
    Spread,
    Calculate,
    AlarmSpread,
    Graph,
    DBConfig,
    DBList,
    DBGrid,
    DBGraph,
    VerticalGraph,
};
inline constexpr int LensSectionCount = 12;
// The element name of a section.
const char* SectionName(TLensSection section);

// One language file of the folder.
struct TLensLanguageFile {
    std::string FileName;    // inside the language folder
    std::string DisplayName; // the text of the document element's "local" child
};

class TClsLocals {
public:
    // programFolder ends with '/' (empty: the running program's folder). Reads the language name,
    // scans the language files and loads the texts. A file that is not well-formed XML is
    // traced and passed over; when no file carries the language's name every list stays empty.
    explicit TClsLocals(std::string programFolder = {});
    TClsLocals(const TClsLocals&) = delete;
    TClsLocals& operator=(const TClsLocals&) = delete;

    // Fills the twelve lists from the file whose display name is the current language name;
    // a missing section element gives an empty list.
    void LoadLanguage();

    const TTList<std::string>& Section(TLensSection section) const;
    const TTList<std::string>& GetMainList() const { return Section(TLensSection::Main); }
    const TTList<std::string>& GetDAQListList() const { return Section(TLensSection::DAQList); }
    const TTList<std::string>& GetDataFileList() const { return Section(TLensSection::DataFile); }
    const TTList<std::string>& GetSpreadList() const { return Section(TLensSection::Spread); }
    const TTList<std::string>& GetCalculateList() const { return Section(TLensSection::Calculate); }
    const TTList<std::string>& GetAlarmSpreadList() const { return Section(TLensSection::AlarmSpread); }
    const TTList<std::string>& GetGraphList() const { return Section(TLensSection::Graph); }
    const TTList<std::string>& GetDBConfigList() const { return Section(TLensSection::DBConfig); }
    const TTList<std::string>& GetDBListList() const { return Section(TLensSection::DBList); }
    const TTList<std::string>& GetDBGridList() const { return Section(TLensSection::DBGrid); }
    const TTList<std::string>& GetDBGraphList() const { return Section(TLensSection::DBGraph); }
    const TTList<std::string>& GetVerticalGraphList() const { return Section(TLensSection::VerticalGraph); }

    // The current language name (the loaded file's display name once one was found).
    const std::string& Language() const { return FLanguage; }
    bool Loaded() const { return FLoaded; }
    const TTList<TLensLanguageFile>& Files() const { return FFiles; }
    const std::string& LanguageFolder() const { return FLanguageFolder; }

private:
    void ScanLanguageFiles();

    std::string FLanguageFolder;
    std::string FLanguage;
    bool FLoaded = false;
    TTList<TLensLanguageFile> FFiles;
    TTList<std::string> FLists[LensSectionCount];
};

// Text index of a section list, or null beyond the list: a control without its text keeps the
// caption it was designed with.
const std::string* TextAt(const TTList<std::string>& list, int index);
// The text, or the fallback where there is none.
inline std::string TextOr(const std::string* text, const char* fallback) {
    return text ? *text : std::string(fallback);
}

} // namespace lens
