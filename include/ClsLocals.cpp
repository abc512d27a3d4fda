/*
 * Keeps the interface texts of the chosen language as numbered lists, one per section, and
 * remembers the choice in config.ini. The constructor reads the saved name and scans the lang
 * folder, but the lists stay empty until LoadLanguage gets a position in the scanned files. That
 * call parses the file, saves the choice, refills the lists and then raises OnChange. The parsed
 * document is kept, because the pin and RUI nodes point into it. SaveTextTable writes texts out as
 * numbered lines.
 */
#include "ClsLocals.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include <QStandardPaths>

#include "ClsTrace.h"

namespace {

constexpr const char* ConfigSection = "Config";

// Indexed by TLocalSection, so the order has to follow that enum. Project stands twice: one list
// is read under Quorvista, the other under opVestral.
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

std::string RunningProgramFolder() {
    std::error_code error;
    // On Linux this link names the running program; when it cannot be read, the working directory
    // serves instead.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("./") : program.parent_path().string() + "/";
}

// config.ini lives beside the program while that folder is writable, else in the user's data folder.
std::string ConfigIniPath(const std::string& programFolder) {
    // The folder is tested rather than the file, as WriteIniString creates a temporary file there
    // and renames it.
    if (access(programFolder.c_str(), W_OK) == 0)
        return programFolder + "config.ini";
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.toStdString() + "/config.ini";
}

// ---- config.ini: case-insensitive sections and keys, values trimmed, other lines kept as they are.

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Splits on line feeds only, so a carriage return stays at the end of its line and is written back
// unchanged. A missing file gives no lines, which then reads as a key not found.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The section name of a "[name]" line, or false.
bool SectionLine(const std::string& line, std::string& name) {
    const std::string text = Trimmed(line);
    // The size test also keeps front and back off an empty string.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return false;
    name = Trimmed(text.substr(1, text.size() - 2));
    return true;
}

// The position of key's line in section, and the end of the section's lines (-1 when absent).
struct TIniPlace {
    int keyLine = -1;
    int sectionEnd = -1;
};

// Searches only the first section of that name, and takes the first line with the key. sectionEnd
// is where a new line goes: after the last line that is not blank, so that blank lines before the
// next section stay below it. For the lines [Config], Language=English, an empty one and [Other],
// the result is keyLine 1 and sectionEnd 2.
TIniPlace FindKey(const std::vector<std::string>& lines, const char* section, const char* key) {
    TIniPlace place;
    bool inSection = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string name;
        if (SectionLine(lines[i], name)) {
            if (inSection)
                break;
            inSection = SameName(name, section);
            if (inSection)
                place.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = lines[i].find('=');
        if (!Trimmed(lines[i]).empty())
            place.sectionEnd = i + 1;
        if (equals != std::string::npos && place.keyLine < 0 &&
            SameName(Trimmed(lines[i].substr(0, equals)), key))
            place.keyLine = i;
    }
    return place;
}

std::string ReadIniString(const std::string& path, const char* key, const std::string& fallback) {
    const std::vector<std::string> lines = ReadLines(path);
    const TIniPlace place = FindKey(lines, ConfigSection, key);
    if (place.keyLine < 0)
        return fallback;
    const std::string& line = lines[place.keyLine];
    // Only the first equals sign divides, so a value may contain more of them. A key with nothing
    // after it gives an empty string, not the fallback.
    return Trimmed(line.substr(line.find('=') + 1));
}

// Rewrites the file through a temporary one, so that a failed write keeps the old file whole.
bool WriteIniString(const std::string& path, const char* key, const std::string& value) {
    std::vector<std::string> lines = ReadLines(path);
    // The first line decides the ending of the lines written here; untouched lines keep their own.
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    const std::string end = crlf ? "\r" : "";
    const TIniPlace place = FindKey(lines, ConfigSection, key);
    const std::string entry = std::string(key) + "=" + value + end;
    if (place.keyLine >= 0) {
        const std::string& old = lines[place.keyLine];
        // Keeps the key as it was typed: with the value Japanese, "language = English" becomes
        // "language =Japanese".
        lines[place.keyLine] = old.substr(0, old.find('=') + 1) + value + end;
    } else if (place.sectionEnd >= 0) {
        lines.insert(lines.begin() + place.sectionEnd, entry);
    } else {
        // A blank line parts the new section from earlier text, unless the file is empty or
        // already ends with one.
        if (!lines.empty() && !Trimmed(lines.back()).empty())
            lines.push_back(end);
        lines.push_back("[" + std::string(ConfigSection) + "]" + end);
        lines.push_back(entry);
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        // Output is buffered, so a full disk may show only after this flush.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // The temporary file is in the same folder, so the rename replaces the old file in one step.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// ---- language documents

void LoadDocument(pugi::xml_document& document, const std::string& path) {
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (!result)
        throw ELanguageFile(path, result.description());
}

// A text of the dump: quoted when a comma, quote or line break would split or end its field.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b is written as "a""b".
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
    // A null node has no children, so an element absent from the language file writes nothing.
    // Numbering restarts at 0 in each group and counts elements only.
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

// Directory order is unspecified; sorting by name without regard to case gives the positions that
// LoadLanguage takes.
bool NameLess(const TLocalFile& a, const TLocalFile& b) {
    return strcasecmp(a.FileName.c_str(), b.FileName.c_str()) < 0;
}

} // namespace

ELanguageFile::ELanguageFile(const std::string& path, const std::string& reason)
    : std::runtime_error("language file " + path + ": " + reason), Path(path) {}

TClsLocals::TClsLocals(int runMode, std::string programFolder) : runMode(runMode) {
    // Both branches leave a trailing slash, which the joins below rely on.
    if (programFolder.empty())
        programFolder = RunningProgramFolder();
    else if (programFolder.back() != '/')
        programFolder += '/';
    languageFolder = programFolder + "lang/";
    configPath = ConfigIniPath(programFolder);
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
    // Errors arrive in the error code, so a missing folder just leaves the list empty.
    for (std::filesystem::directory_iterator entry(languageFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        if (entry->is_regular_file(error) && strcasecmp(path.extension().c_str(), ".lang") == 0)
            found.push_back({path.filename().string(), {}});
    }
    std::sort(found.begin(), found.end(), NameLess);
    for (TLocalFile& file : found) {
        // The whole file is parsed for its name; one that does not parse throws ELanguageFile out
        // of the scan, and so out of the constructor.
        ReadLanguageName(languageFolder + file.FileName, file);
        files.Add(file);
    }
}

void TClsLocals::ReadLanguageName(const std::string& path, TLocalFile& file) const {
    pugi::xml_document scratch;
    LoadDocument(scratch, path);
    // pugixml gives an empty text for an absent element, so a file without local gets an empty
    // display name.
    file.DisplayName = scratch.document_element().child("local").text().get();
}

void TClsLocals::LoadLanguage(int index) {
    const TLocalFile file = files[index];
    auto loaded = std::make_unique<pugi::xml_document>();
    // Parsed into a separate document, so that a throw here leaves the current language, its lists
    // and its nodes in place.
    LoadDocument(*loaded, languageFolder + file.FileName);

    languageIndex = index;
    language = file.DisplayName;
    SaveLanguage(language);
    // This frees the old document, so nodes taken from it have to be fetched again.
    document = std::move(loaded);
    rootNode = document->document_element();
    // Run mode 14 fills only lsEdition and takes only the pin node; the other lists and ruiNode
    // are not touched.
    if (runMode == 14) {
        FillList(lsEdition, rootNode.child("opTrevane"));
        pinNode = rootNode.child("DevicePin");
    } else {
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
    // Raised last, so that handlers find the new lists and nodes in place.
    if (OnChange)
        OnChange(nullptr);
}

void TClsLocals::SaveLanguage(const std::string& displayName) {
    // A failed write is only traced: the language still changes for this run. The font names are
    // read again either way.
    if (!WriteIniString(configPath, "Language", displayName))
        QV_TRACE(2, "TClsLocals::SaveLanguage", "config.ini not written: %s", configPath.c_str());
    chineseFontName = ReadIniString(configPath, "SimpleChineseFontName", "Microsoft YaHei");
    japaneseFontName = ReadIniString(configPath, "JapaneseFontName", "Yu Gothic UI");
}

bool TClsLocals::SaveTextTable(const std::string& path) const {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    // Sections missing from DumpSections, such as lsSchedule and lsEdition, are not written.
    for (const TLocalSection section : DumpSections) {
        std::fprintf(out, "%s\n", SectionNames[section]);
        const TTList<std::string>& texts = lists[section];
        for (int i = 0; i < texts.count; ++i)
            WriteTextLine(out, i, texts.items[i]);
        // WriteNodeTexts starts each heading with a line break, so the last list needs none.
        if (section != lsInterface)
            std::fputc('\n', out);
    }
    WriteNodeTexts(out, pinNode, "DevicePin-");
    WriteNodeTexts(out, ruiNode, "RUI-");
    WriteNodeTexts(out, rootNode.child("QLens"), "QLens-");
    // Taken before fclose, which ends the stream and can itself fail while writing out the rest.
    const bool written = !std::ferror(out);
    return std::fclose(out) == 0 && written;
}

// The display name has to match exactly, case included; other names get the last font.
std::string TClsLocals::GetLanguageFont(const std::string& displayName) const {
    if (displayName == "Simplified Chinese")
        return chineseFontName;
    if (displayName == "Japanese")
        return japaneseFontName;
    return "Malgun Gothic";
}

// The list stays the same object across languages, but LoadLanguage refills it, so references to
// single texts do not last.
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
    list.Clear();
    // A text's index is its position among the child elements, so an untranslated text needs an
    // empty element: when the second of three is empty, the third keeps index 2. Comments are not
    // counted, and a null element leaves the list empty.
    for (const pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element)
            list.Add(child.text().get());
}
