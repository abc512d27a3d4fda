/*
 * Finds the language files, loads one at a time and serves its texts as numbered lists, one list
 * per section. The constructor sets the paths, reads the configured language name and scans the
 * folder; LoadLanguage then parses the chosen file, saves the choice to config.ini, refills the
 * lists and node handles and signals OnChange. The lists hold copies of the texts, whereas the
 * node handles point into the loaded document and die with it. The text dump is written from both.
 */
#include "ClsLocals.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <strings.h>
#include <vector>

#include "ClsIniFile.h"
#include "ClsTrace.h"
#include "QVPaths.h"
#include "QVText.h"

namespace {

constexpr const char* ConfigSection = "Config";

// Indexed by TLocalSection, so the order must follow the enum. "Project" stands twice because
// lsProject and lsHMIProject read equally named children of different parents.
const char* const SectionNames[LocalSectionCount] = {
    "Main",    "Project",     "MySystem", "SupportDevice", "IOList",   "Message", "RunUI",   "Property",
    "DAQList", "ProjectList", "AddUnit",  "Interface",     "Schedule", "HMIMain", "Project", ""};

// Lists filled from the product element "Quorvista", then those under the document element.
constexpr TLocalSection ProductSections[] = {lsMain,    lsProject, lsMySystem, lsSupportDevice, lsIOList,
                                             lsDAQList, lsMessage, lsProperty, lsProjectList};
constexpr TLocalSection RootSections[] = {lsRunUI, lsAddUnit, lsInterface, lsSchedule};
// Order of the text dump.
constexpr TLocalSection DumpSections[] = {lsMain,     lsProject,     lsMySystem, lsSupportDevice,
                                          lsIOList,   lsDAQList,     lsRunUI,    lsMessage,
                                          lsProperty, lsProjectList, lsAddUnit,  lsInterface};

// config.ini lives beside the program while that folder is writable, else in the user's data folder.
std::string ConfigIniPath(const std::string& programFolder) {
    return FindPathNoCase(DataFolderOf(programFolder), "config.ini");
}

std::string ReadIniString(const std::string& path, const char* key, const std::string& fallback) {
    return TIniFile(path).ReadString(ConfigSection, key, fallback);
}

// False with the reason when the value cannot be stored (a line break) or the file not written.
bool WriteIniString(const std::string& path, const char* key, const std::string& value, std::string& why) {
    TIniFile ini(path);
    try {
        ini.WriteString(ConfigSection, key, value);
    } catch (const std::invalid_argument& e) {
        why = e.what();
        return false;
    }
    // Calling UpdateFile here rather than leaving it to the destructor is what gives the caller a
    // result.
    if (ini.UpdateFile())
        return true;
    why = "the file cannot be written";
    return false;
}

// ---- language documents

void LoadDocument(pugi::xml_document& document, const std::string& path) {
    // load_file reports a file it cannot open through the same result as bad XML, so both end in
    // ELanguageFile.
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (!result)
        throw ELanguageFile(path, result.description());
}

// A text of the dump: quoted when a comma, quote or line break would split or end its field.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // Inner quotes are doubled, so a"b,c is written as "a""b,c".
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void WriteTextLine(std::FILE* out, int index, const std::string& text) {
    std::fprintf(out, "%d,%s\n", index, CsvField(text).c_str());
}

// The two-level nodes: a heading per child element, then its texts.
void WriteNodeTexts(std::FILE* out, pugi::xml_node node, const char* heading) {
    for (const pugi::xml_node group : node.children()) {
        if (group.type() != pugi::node_element)
            continue;
        std::fprintf(out, "\n%s%s\n", heading, group.name());
        int index = 0;
        for (const pugi::xml_node text : group.children())
            if (text.type() == pugi::node_element)
                WriteTextLine(out, index++, text.text().get());
    }
}

// Sorting ignores case, and the resulting place is the index LoadLanguage takes.
bool NameLess(const TLocalFile& a, const TLocalFile& b) {
    return strcasecmp(a.FileName.c_str(), b.FileName.c_str()) < 0;
}

} // namespace

ELanguageFile::ELanguageFile(const std::string& path, const std::string& reason)
    : std::runtime_error("language file " + path + ": " + reason), Path(path) {}

TClsLocals::TClsLocals(int runMode, std::string programFolder) : runMode(runMode) {
    if (programFolder.empty())
        programFolder = ProgramFolder() + "/";
    else if (programFolder.back() != '/')
        programFolder += '/';
    languageFolder = programFolder + "lang/";
    configPath = ConfigIniPath(programFolder);
    // Only the configured name is known at this point: languageIndex stays -1 and the lists stay
    // empty until LoadLanguage runs.
    language = GetConfigLanguage();
    ScanLanguageFiles();
}

TClsLocals::~TClsLocals() = default;

std::string TClsLocals::GetConfigLanguage() const {
    return ReadIniString(configPath, "Language", "English");
}

void TClsLocals::ScanLanguageFiles() {
    files.Clear();
    std::vector<TLocalFile> found;
    std::error_code error;
    // The error_code forms report failure without throwing, so a missing language folder simply
    // gives an empty list.
    for (std::filesystem::directory_iterator entry(languageFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        if (entry->is_regular_file(error) && SameTextNoCase(path.extension().string(), ".lang"))
            found.push_back({path.filename().string(), {}});
    }
    std::sort(found.begin(), found.end(), NameLess);
    for (TLocalFile& file : found) {
        // A malformed file raises ELanguageFile from here and ends the scan, with files holding
        // those sorted before it.
        ReadLanguageName(languageFolder + file.FileName, file);
        files.Add(file);
    }
}

void TClsLocals::ReadLanguageName(const std::string& path, TLocalFile& file) const {
    pugi::xml_document scratch;
    LoadDocument(scratch, path);
    // The text is copied before scratch goes out of scope and frees its nodes; without a "local"
    // element the name is empty.
    file.DisplayName = scratch.document_element().child("local").text().get();
}

void TClsLocals::LoadLanguage(int index) {
    // An index outside the list or a malformed file throws in these first steps, before a member
    // has changed, so the previous language stays usable.
    const TLocalFile file = files[index];
    auto loaded = std::make_unique<pugi::xml_document>();
    LoadDocument(*loaded, languageFolder + file.FileName);

    languageIndex = index;
    language = file.DisplayName;
    SaveLanguage(language);
    // The move frees the previous document, so node handles taken from it are invalid until
    // replaced below.
    document = std::move(loaded);
    rootNode = document->document_element();
    // Run mode 14 fills lsEdition alone: the other lists and ruiNode are not touched by a load.
    if (runMode == 14) {
        FillList(lsEdition, rootNode.child("opTrevane"));
        pinNode = rootNode.child("DevicePin");
    } else {
        // A missing element yields a null node, whose children are an empty range, so FillList
        // just empties that list.
        const pugi::xml_node product = rootNode.child("Quorvista");
        for (const TLocalSection section : ProductSections)
            FillList(section, product.child(SectionNames[section]));
        for (const TLocalSection section : RootSections)
            FillList(section, rootNode.child(SectionNames[section]));
        pinNode = rootNode.child("DevicePin");
        ruiNode = rootNode.child("RUI");
        if (runMode == 1 || runMode == 3) {
            const pugi::xml_node hmi = rootNode.child("opVestral");
            FillList(lsHMIMain, hmi.child(SectionNames[lsHMIMain]));
            FillList(lsHMIProject, hmi.child(SectionNames[lsHMIProject]));
        }
        if (runMode == 15)
            FillList(lsEdition, rootNode.child("opSkelda"));
    }
    // Comes last, so receivers see the new lists, nodes and font names together.
    if (OnChange)
        OnChange(nullptr);
}

void TClsLocals::SaveLanguage(const std::string& displayName) {
    std::string why;
    if (!WriteIniString(configPath, "Language", displayName, why))
        QV_TRACE(2, "TClsLocals::SaveLanguage", "config.ini not written: %s: %s", configPath.c_str(),
                 why.c_str());
    chineseFontName = ReadIniString(configPath, "SimpleChineseFontName", "Microsoft YaHei");
    japaneseFontName = ReadIniString(configPath, "JapaneseFontName", "Yu Gothic UI");
}

bool TClsLocals::SaveTextTable(const std::string& path) const {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    for (const TLocalSection section : DumpSections) {
        std::fprintf(out, "%s\n", SectionNames[section]);
        const TTList<std::string>& texts = lists[section];
        for (int i = 0; i < texts.count; ++i)
            WriteTextLine(out, i, texts.items[i]);
        // WriteNodeTexts starts each heading with its own line break, so the last list,
        // lsInterface, adds none.
        if (section != lsInterface)
            std::fputc('\n', out);
    }
    WriteNodeTexts(out, pinNode, "DevicePin-");
    WriteNodeTexts(out, ruiNode, "RUI-");
    WriteNodeTexts(out, rootNode.child("QLens"), "QLens-");
    // ferror has to be asked before the file is closed, and fclose flushes, so its result counts
    // too; it stands first below so that it runs even after a write error.
    const bool written = !std::ferror(out);
    return std::fclose(out) == 0 && written;
}

std::string TClsLocals::GetLanguageFont(const std::string& displayName) const {
    if (displayName == "Simplified Chinese")
        return chineseFontName;
    if (displayName == "Japanese")
        return japaneseFontName;
    return "Malgun Gothic";
}

TTList<std::string>& TClsLocals::Texts(TLocalSection section) {
    if (section < 0 || section >= LocalSectionCount)
        throw EArrayBounds(section, LocalSectionCount);
    return lists[section];
}

const TTList<std::string>& TClsLocals::Texts(TLocalSection section) const {
    return const_cast<TClsLocals*>(this)->Texts(section);
}

void TClsLocals::FillList(TLocalSection section, pugi::xml_node element) {
    TTList<std::string>& list = lists[section];
    // Clearing first keeps texts of the previous language from staying when the element is
    // missing.
    list.Clear();
    // An element without text still adds an empty entry, so the numbers of the entries after it do
    // not shift.
    for (const pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element)
            list.Add(child.text().get());
}
