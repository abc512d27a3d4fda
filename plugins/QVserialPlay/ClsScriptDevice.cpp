// The script device's binding: finding and loading the script, registering the script API, running
// the script and reading what it declared, the device information of the library scan, the device
// page, the property IOs and the registry of the device's units.
#include "ClsScriptDevice.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClsBase64.h"
#include "ClsScriptApi.h"
#include "ClsQzTrace.h"
#include "PinzCodes.h"
#include "QVMainThread.h"
#include "QVNumText.h"
#include "QVPaths.h"
#include "QVProductFolder.h"
#include "SerialPlayConst.h"

using namespace SerialPlay;

namespace {

// Handles the scripts see: positive 32-bit keys, never reused within the process.
std::atomic<int32_t> NextHandle{1};

int NewHandle() {
    // fetch_add returns the value before the increment, so the first handle is 1. The value 0 is
    // never handed out, which lets FindUnit and FindWriteHandle treat it as "no handle" without a
    // search.
    int32_t handle = NextHandle.fetch_add(1);
    if (handle <= 0) { // after two thousand million handles: start over above 0
        NextHandle.store(2);
        handle = 1;
    }
    return handle;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, so each byte goes through unsigned char first;
    // letters outside ASCII in a file name would otherwise break it.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The part from the last dot on, dot included and in upper case: "pump.v2.pas" gives ".PAS". A
// name without a dot gives an empty text.
std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Upper(name.substr(dot));
}

// A file name without any folder part; the names "." and ".." are none.
bool PlainFileName(const std::string& name) {
    // Both separators are refused on every platform, since a project written on one system may be
    // opened on another.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// The error_code overload keeps a missing path or a refused access from throwing; both simply
// count as no file.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The file of that name in the folder, without regard to case; empty when there is none.
std::string FileInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return {};
    // The match is checked once more as a regular file, so a folder that happens to bear the name
    // is not taken for a script.
    const std::string path = FindNoCase(folder, name);
    return IsFile(path) ? path : std::string();
}

// The product folder below the documents folder by run mode; empty for a mode without a device
// library there.
std::string ProductFolder(const int32_t* runMode) {
    // Both a null pointer and a mode without a folder word end as an empty text, which
    // FindScriptFile takes as the sign to stop before the documents folder.
    const char* word = runMode ? DeviceLibraryFolderWord(*runMode) : nullptr;
    return word ? word : std::string();
}

// The fixed rows of every unit page.
struct TFixedRow {
    TPropType Kind;
    const char* Name;
    const char* Value;
    const char* Unit;
};
// The order matters: SetTexts translates these rows by position, and the script's own rows follow
// them on the unit page. A row added or moved here must be matched in the text table and in
// urFirstScriptRow.
const TFixedRow FixedRows[] = {
    {ptCategory, "General", "", ""},      {ptEdit, "Name", Name, ""},
    {ptReadRunOut, "About", "...", ""},   {ptEdit, "Frame Time", "40", "msec"},
    {ptEdit, "Interval", "1000", "msec"},
};

} // namespace

// ---- construction

TScriptDevice::TScriptDevice(const std::string& fileName, bool noForms)
    : FFileName(fileName), FDevInfo(std::make_shared<QVScriptStringList>()),
      FIOPLCDevice(std::make_shared<QVScriptStringList>()) {
    FScriptFolder = FindPathNoCase(ProgramFolder(), "Device/Script") + "/";
    // The lambda captures nothing and gets the device back through the closure's Object pointer.
    // That pointer holds for the device's whole life because the class can be neither copied nor
    // moved. The maximum comes before the minimum, as in SetPropRange.
    FPropRangeClosure.Function = [](void* device, int index, int decimals, const std::string& unit,
                                    double maximum, double minimum) {
        return static_cast<TScriptDevice*>(device)->SetPropRange(index, decimals, unit, maximum, minimum);
    };
    FPropRangeClosure.Object = this;
    // Only the program's script folder is searched here, because the host folder, the run mode and
    // the documents folder arrive later through their setters. A script found only there leaves
    // FEngine null, and ReadConfig then does the full search.
    if (PlainFileName(fileName)) {
        const std::string path = FileInFolder(FScriptFolder, fileName);
        if (!path.empty()) {
            FEngine = std::make_unique<QVScriptEngine>();
            LoadScript(path, false);
        }
    }
    // With noForms the fixed items stay empty and both menu pointers null; SetTexts and
    // AddMenuItem cope with that by doing nothing.
    if (!noForms) {
        BuildFixedUnitItems();
        FDeviceMenu = std::make_unique<QMenu>();
        FUnitMenu = std::make_unique<QMenu>();
        FDeviceMenu->setProperty("Tag", 0);
        FUnitMenu->setProperty("Tag", 1);
    }
}

// The comm is told first, while the device is still whole. The menus go next, and with them the
// click connections that hold this device's pointer.
TScriptDevice::~TScriptDevice() {
    if (FComm)
        FComm->DropOwner(this);
    FDeviceMenu.reset();
    FUnitMenu.reset();
    for (TPropValue* item : FFixedItems) {
        try {
            delete item;
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptDevice::~TScriptDevice", "script device free error : %s", e.what());
        }
    }
    // The list holds plain pointers, so it is emptied once its items are deleted.
    FFixedItems.Clear();
    FreePropList(FPropPage);
    for (int i = FTagDefs.count - 1; i >= 0; --i)
        delete FTagDefs[i];
    for (int i = FPropIOs.count - 1; i >= 0; --i)
        delete FPropIOs[i];
    // The handlers registered in the engine capture this. FEngine is declared ahead of most other
    // members and would by itself be destroyed after them, so it is released here while they still
    // exist.
    FEngine.reset();
}

void TScriptDevice::BuildFixedUnitItems() {
    // Each item is made with new and owned by FFixedItems; the destructor deletes them one by one.
    for (const TFixedRow& row : FixedRows) {
        auto* item = new TPropValue();
        item->Kind = row.Kind;
        item->Expanded = true;
        item->Category = 0;
        item->ItemIndex = -1;
        item->Enabled = true;
        item->SetName(row.Name);
        item->SetValue(row.Value);
        item->SetUnit(row.Unit);
        FFixedItems.Add(item);
    }
}

void TScriptDevice::SetTexts(const std::vector<std::string>* texts) {
    // Only the pointer is kept, so the caller's table must stay alive as long as the device may
    // read it through Texts().
    FTexts = texts;
    if (!texts || texts->empty())
        return;
    // Row 0 takes the text at FirstUnitRowText, row 1 the one after it, and so on. Where the table
    // is too short, the row keeps its built-in English name.
    for (int row = 0; row < FFixedItems.count; ++row) {
        const std::size_t text = std::size_t(FirstUnitRowText + row);
        if (text < texts->size())
            FFixedItems[row]->SetName((*texts)[text]);
    }
}

// ---- the script file

std::string TScriptDevice::DialectOf(const std::string& fileName) {
    // The comparison is made in upper case, so "Meter.pas" and "METER.PAS" both give PascalScript.
    const std::string extension = ExtensionOf(fileName);
    if (extension == ".C" || extension == ".CPP")
        return "C++Script";
    if (extension == ".PAS")
        return "PascalScript";
    if (extension == ".BAS")
        return "BasicScript";
    if (extension == ".JS")
        return "JScript";
    return {};
}

// FEngine must exist before the call. The flag fromProject only selects the wording of the trace;
// on failure the engine's script is left untouched.
bool TScriptDevice::LoadScript(const std::string& path, bool fromProject) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    // The check looks at the input stream. An empty file sets the fail bit of the text stream
    // instead, so it passes as an empty script and is not reported as a load error.
    if (!in || in.bad()) {
        if (fromProject)
            SP_TRACE(2, "TScriptDevice::ReadConfig", "Error Load Script : %s %s", FScriptFolder.c_str(),
                     FFileName.c_str());
        else
            SP_TRACE(2, "TScriptDevice::TScriptDevice", "script load error : %s", path.c_str());
        return false;
    }
    FEngine->SetScript(text.str());
    // The dialect follows FFileName, not path, so FFileName must be set before loading. For an
    // unknown extension the engine keeps its default dialect.
    const std::string dialect = DialectOf(FFileName);
    if (!dialect.empty())
        FEngine->SetDialect(dialect);
    return true;
}

// Searches three places in a fixed order and stops at the first hit: the program's script folder,
// Device/Script beside the host's project, and the product folder below the documents. A script in
// the program folder therefore hides one of the same name in the others.
std::string TScriptDevice::FindScriptFile(const std::string& fileName) const {
    if (!PlainFileName(fileName))
        return {};
    if (std::string path = FileInFolder(FScriptFolder, fileName); !path.empty())
        return path;
    if (!FHostFolder.empty()) {
        std::error_code ec;
        const std::string host = NormalizeStoredPath(FHostFolder);
        // The host folder may be given as a folder or as a file in it. If it is not an existing
        // directory, its parent is used: "/plant/line.prj" leads to "/plant".
        const std::string folder = std::filesystem::is_directory(host, ec)
                                       ? host
                                       : std::filesystem::path(host).parent_path().string();
        if (std::string path = FileInFolder(FindPathNoCase(folder, "Device/Script"), fileName); !path.empty())
            return path;
    }
    const std::string product = ProductFolder(FRunMode);
    if (product.empty())
        return {};
    // A folder set by SetDocumentsFolder takes precedence; the system's documents folder is asked
    // for only when none was set.
    const std::string documents =
        !FDocumentsFolder.empty()
            ? FDocumentsFolder
            : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (documents.empty())
        return {};
    return FileInFolder(FindPathNoCase(documents, product + "/Device/Script"), fileName);
}

// The host folder, run mode and documents folder must be set before this call, since the search
// depends on them, and so must the port name if messages are to show it.
void TScriptDevice::ReadConfig(pugi::xml_node device) {
    // The name is taken over before the engine is checked, so WriteConfig saves the new name even
    // when the loaded script stays.
    FFileName = device.attribute("File").value();
    if (FEngine)
        return;
    const std::string path = FindScriptFile(FFileName);
    if (path.empty()) {
        // Without a run mode the documents folder is not searched, and nothing is said.
        if (FRunMode || !PlainFileName(FFileName))
            SP_TRACE(2, "TScriptDevice::ReadConfig", "%s, script device not found : %s", FPortName.c_str(),
                     FFileName.c_str());
        return;
    }
    FEngine = std::make_unique<QVScriptEngine>();
    LoadScript(path, true);
    // The result is not needed here: ScriptRun reports its own errors and leaves FRunning false
    // when it fails.
    ScriptRun(true, true, true);
}

void TScriptDevice::WriteConfig(pugi::xml_node device) const {
    pugi::xml_attribute file = device.attribute("File");
    // An existing attribute is reused, because append_attribute would add a second "File" beside
    // the first on every save.
    if (!file)
        file = device.append_attribute("File");
    file.set_value(FFileName.c_str());
}

// ---- running the script

void TScriptDevice::RegisterApi() {
    // Counts the enums registered so far. Each routine names in EnumsBefore how many must be known
    // before its syntax is parsed; with 1 registered and 4 asked for, enumsUpTo(4) adds the
    // entries at 1, 2 and 3.
    int enums = 0;
    const auto enumsUpTo = [&](int count) {
        for (; enums < count; ++enums)
            if (!FEngine->RegisterEnum(ScriptApi::Enums[enums].Name, ScriptApi::Enums[enums].Members))
                throw std::runtime_error(FEngine->RegistrationError());
    };
    for (const ScriptApi::TRoutine& routine : ScriptApi::Routines) {
        // True once only, at the step from one enum to four, because enumsUpTo then raises the
        // count. If the routine table no longer had that step, the script would see neither
        // DevInfo nor IOPLCDevice.
        if (routine.EnumsBefore == 4 && enums == 1) { // the string lists come after the trace routines
            FEngine->RegisterObject("DevInfo", FDevInfo);
            FEngine->RegisterObject("IOPLCDevice", FIOPLCDevice);
        }
        enumsUpTo(routine.EnumsBefore);
        QVScriptHandler handler;
        // The dispatcher group decides which callMethod function serves the routine; that function
        // then gets the routine's name and the arguments. Each handler holds this, so the engine
        // must not outlive the device.
        switch (routine.Dispatcher) {
        case ScriptApi::dGeneral:
            handler = [this](const std::string& n, const std::vector<QVScriptValue>& a) {
                return callMethod(n, a);
            };
            break;
        case ScriptApi::dTags:
            handler = [this](const std::string& n, const std::vector<QVScriptValue>& a) {
                return callMethodIO(n, a);
            };
            break;
        case ScriptApi::dProperties:
            handler = [this](const std::string& n, const std::vector<QVScriptValue>& a) {
                return callMethodProp(n, a);
            };
            break;
        case ScriptApi::dComm:
            handler = [this](const std::string& n, const std::vector<QVScriptValue>& a) {
                return callMethodComm(n, a);
            };
            break;
        }
        // A refused registration is thrown, not returned, so that ScriptRun's catch block ends the
        // whole run; a script is never compiled against a partial API.
        if (!FEngine->RegisterRoutine(routine.Syntax, std::move(handler)))
            throw std::runtime_error(FEngine->RegistrationError());
    }
}

void TScriptDevice::ReportScriptError(const std::string& message, const std::string& position,
                                      const std::string& error) {
    // Compile errors arrive without an extra error text and are traced in the shorter form. The
    // host's message log gets the message and position in both cases, without that text.
    if (error.empty()) {
        SP_TRACE(2, "TScriptDevice::ScriptRun", "%s, Script Device Error : %s, %s, %s", FPortName.c_str(),
                 FFileName.c_str(), message.c_str(), position.c_str());
    } else {
        SP_TRACE(2, "TScriptDevice::ScriptRun", "%s, Script Device Error : %s, %s, %s, %s", FPortName.c_str(),
                 FFileName.c_str(), message.c_str(), position.c_str(), error.c_str());
    }
    if (FMessageLog)
        FMessageLog->Send(4, LogSource,
                          FPortName + ", Script Device Error : " + FFileName + ", " + message + ", " +
                              position);
}

bool TScriptDevice::ScriptRun(bool askTags, bool askProperties, bool askPopups) {
    if (!FEngine)
        return false;
    // Cleared first, so that a run which fails at the registration, the compilation or the main
    // body leaves the device marked as not running.
    FRunning = false;
    try {
        RegisterApi();
        if (!FEngine->Compile()) {
            ReportScriptError(FEngine->ErrorMessage(), FEngine->ErrorPosition(), {});
            return false;
        }
        // Shared exit for a failed call after compilation: it reports, withdraws FRunning and
        // returns false, so no later question is put to the script.
        const auto fail = [this](const QVScriptResult& result) {
            ReportScriptError(result.Error.Message, result.Error.Position(), result.Error.Message);
            FRunning = false;
            return false;
        };
        // The main body comes before any function call, because it gives the script's global
        // variables their values.
        const QVScriptResult body = ExecuteBody();
        if (!body)
            return fail(body);
        // Must be set before the first CallScript, which is meant for a running script only; fail
        // takes it back if a question goes wrong.
        FRunning = true;
        const QVScriptResult wizard = CallScript("GetIOWizardType", {}, {});
        // A script without a usable GetIOWizardType is no error and counts as iwScriptTags. A
        // number is cut to an integer, so 2.0 gives 2; any other value is read as a truth value
        // and gives 1 or 0.
        FIOWizardType = wizard ? static_cast<int>(wizard.Value.IsNumber() ? wizard.Value.Number()
                                                  : wizard.Value.Bool()   ? 1
                                                                          : 0)
                               : iwScriptTags;
        // The PLC device information is asked for only when the wizard type is neither script tags
        // nor manual tags; unlike the question before it, a failure here ends the run.
        if (FIOWizardType != iwScriptTags && FIOWizardType != iwManualTags)
            if (QVScriptResult r = CallScript("GetPLCDeviceInfo", {}, {}); !r)
                return fail(r);
        if (askTags)
            if (QVScriptResult r = CallScript("GetIOList", {}, {}); !r)
                return fail(r);
        if (askProperties) {
            // Category numbering restarts for each GetProperty call, so a page built again does
            // not continue the numbers of the one before.
            FCategoryNumber = 0;
            if (QVScriptResult r = CallScript("GetProperty", {}, {}); !r)
                return fail(r);
        }
        if (askPopups) {
            if (QVScriptResult r = CallScript("GetDevicePopup", {}, {}); !r)
                return fail(r);
            if (QVScriptResult r = CallScript("GetUnitPopup", {}, {}); !r)
                return fail(r);
        }
        return true;
    } catch (const std::exception& e) {
        ReportScriptError(FEngine->ErrorMessage(), FEngine->ErrorPosition(), e.what());
        FRunning = false;
        return false;
    }
}

// ---- device information

const std::string& TScriptDevice::DeviceName() const {
    // The function returns a reference, so without a record it needs an empty text that outlives
    // the call.
    static const std::string none;
    return FDeviceInfo ? FDeviceInfo->ProductName : none;
}

// Writes the supported places into one flat list in which -1 closes each placement. The text "3;7"
// adds 3, 7 and -1.
void TScriptDevice::AddPlacements(TDeviceXMLData& record) const {
    const auto add = [&record](const std::string& text) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t semicolon = text.find(';', from);
            // For the last part semicolon is npos, and substr cuts the oversized length at the end
            // of the text. In "3;7" the first round takes one character from 0, the second
            // everything from 2.
            record.Supported.Add(TextToIntDef(text.substr(from, semicolon - from), -1));
            if (semicolon == std::string::npos)
                break;
            from = semicolon + 1;
        }
        record.Supported.Add(-1);
    };
    // With a count of 2, SupportDevice1 and SupportDevice2 are read, each extended by the default
    // placement. A missing or unreadable count gives 0 and leads to the single entry below.
    const int count = TextToIntDef(FDevInfo->Value("SupportDeviceNum"), 0);
    if (count > 0) {
        for (int n = 1; n <= count; ++n)
            add(FDevInfo->Value("SupportDevice" + std::to_string(n)) + ";" + DefaultPlacement);
        return;
    }
    const std::string first = FDevInfo->Value("SupportDevice1");
    // An empty entry is not joined with the default, as that would put an empty part in front of
    // it.
    add(first.empty() ? std::string(DefaultPlacement) : first + ";" + DefaultPlacement);
}

void TScriptDevice::GetDeviceInfo(const TScriptDeviceInfoEvent& callback) {
    auto record = std::make_unique<TDeviceXMLData>();
    try {
        // The script function returns nothing of use itself; it fills the shared DevInfo list,
        // which is read out afterwards. The script must therefore have been run before.
        if (QVScriptResult r = CallScript("GetDeviceInfo", {}, {}); !r)
            throw std::runtime_error(r.Error.Message + " (" + r.Error.Position() + ")");
        const QVScriptStringList& info = *FDevInfo;
        record->File = FFileName;
        record->Vendor = info.Value("Vendor");
        record->ProductName = info.Value("DeviceName");
        record->CreateDate = info.Value("CreateDate");
        record->FileCreation = info.Value("FileCreation");
        record->ModifyDate = info.Value("ModifyDate");
        record->Descript = info.Value("Descript");
        record->Revision = info.Value("Revision");
        record->MajorRev = info.Value("MajorRev");
        record->MinorRev = info.Value("MinorRev");
        record->ICON.clear();
        // Only the last extension is replaced: "pump.v2.pas" looks for "pump.v2.bmp". Without a
        // dot, ".bmp" is added to the whole name.
        const std::size_t dot = FFileName.rfind('.');
        const std::string icon = FileInFolder(
            FScriptFolder, FFileName.substr(0, dot == std::string::npos ? FFileName.size() : dot) + ".bmp");
        // The icon is optional: a missing or unreadable bitmap leaves ICON empty and the record is
        // still delivered.
        if (!icon.empty()) {
            QFile file(QString::fromStdString(icon));
            if (file.open(QIODevice::ReadOnly))
                record->ICON = Base64EncodeStream(file);
        }
        AddPlacements(*record);
        // The record belongs to this function and is freed on return, so the receiver must copy
        // what it wants to keep; the first flag, true, tells it so.
        if (callback)
            callback(record.get(), true, false);
    } catch (const std::exception& e) {
        // After an error the callback is not called for this script; the trace is the only sign.
        SP_TRACE(2, "TScriptDevice::GetDeviceInfo", "script device loding error : %s", e.what());
    }
}

// ---- the parent port

void TScriptDevice::SetPinz(TPinzQV* plugin) {
    FPinz = plugin;
    RefreshPortName(true);
}

void TScriptDevice::RefreshPortName(bool connected) {
    // On a disconnect the last known name stays, so later messages can still say which port was
    // meant.
    if (!connected)
        return;
    TPinzQV* port = FPinz ? FPinz->Parent : nullptr;
    if (!port) {
        FPortName.clear();
        return;
    }
    // The port answers within the command object itself. When it gives no address reply, the name
    // becomes empty and does not keep an older port's name.
    TPinDevice command(pcmAddress);
    PinzSendCommand(port, command);
    const std::string* name = PinzReply<pcmAddress>(command);
    FPortName = name ? *name : std::string();
}

// ---- pages

void TScriptDevice::FillInfoPage(TPropList& list) {
    list.Clear();
    if (!FDeviceInfo || !FDeviceInfo->Details)
        return;
    // The list receives the record's own items, not copies. Setting a value below changes the
    // record's page, and the items must not be freed through this list.
    const auto& rows = *static_cast<TPropList*>(FDeviceInfo->Details);
    for (TPropValue* row : rows)
        list.Add(row);
    // The numbers are row positions on the record's page. Rows 0, 4 and 6 are not listed and keep
    // their text, and a position beyond a shorter page is skipped.
    const std::pair<int, const std::string*> values[] = {
        {1, &FDeviceInfo->Descript}, {2, &FDeviceInfo->CreateDate}, {3, &FDeviceInfo->ModifyDate},
        {5, &FDeviceInfo->Revision}, {7, &FDeviceInfo->Vendor},     {8, &FDeviceInfo->ProductName},
        {9, &FDeviceInfo->MajorRev}, {10, &FDeviceInfo->MinorRev},
    };
    for (const auto& [row, text] : values)
        if (row < list.count)
            list[row]->SetValue(*text);
}

TPropChangeResult TScriptDevice::OnDevicePropertyChange(TPropValue*, int index, TPropChangeType type) {
    return index == 2 && (type == pcValueButton || type == pcDoubleClick) ? crShowAbout : crSuccess;
}

// Counts the non-category items up to the position, relying on property IOs being in page order.
// On a page of category, A, B, category, C, position 2 gives 1 and position 4 gives 2. A category
// position counts the whole page and so gives the last property IO, here 2; a page of categories
// alone gives -1.
int TScriptDevice::PropIndexToIO(int pageIndex) const {
    if (pageIndex < 0 || pageIndex >= FPropPage.count)
        return -1;
    const int last = FPropPage[pageIndex]->Kind == ptCategory ? FPropPage.count - 1 : pageIndex;
    int items = 0;
    for (int i = 0; i <= last; ++i)
        if (FPropPage[i]->Kind != ptCategory)
            ++items;
    return items - 1;
}

TIOList* TScriptDevice::GetPropIO(int unitPageIndex) {
    // Unit page positions include the fixed rows, which have no property IO. They are taken off
    // first, so urFirstScriptRow itself becomes page position 0.
    const int io = unitPageIndex < urFirstScriptRow ? -1 : PropIndexToIO(unitPageIndex - urFirstScriptRow);
    return io >= 0 && io < FPropIOs.count ? FPropIOs[io] : nullptr;
}

bool TScriptDevice::SetPropRange(int ioIndex, int decimals, const std::string& unit, double maximum,
                                 double minimum) {
    if (ioIndex < 0 || ioIndex >= FPropIOs.count) {
        SP_TRACE(2, "TScriptDevice::SetPropRange", "%s, %s, no property IO %d of %d", FPortName.c_str(),
                 FFileName.c_str(), ioIndex, FPropIOs.count);
        return false;
    }
    TIOList& io = *FPropIOs[ioIndex];
    io.Decimals = decimals;
    io.Min = minimum;
    io.Max = maximum;
    io.Unit = unit;
    // FPropIOItems runs parallel to FPropIOs, so one index serves both. An entry may be null; then
    // only the IO's own values change.
    if (TPropValue* item = FPropIOItems[std::size_t(ioIndex)]) {
        const auto fixed = [decimals](double value) {
            char text[64];
            // Rounding to ten significant digits first removes the noise of binary fractions:
            // 1234.5678901234 with 8 decimals becomes "1234.56789000". The limit of 0 to 18
            // applies to this text only; io.Decimals keeps the number as given.
            std::snprintf(text, sizeof text, "%.9e", value); // ten significant digits
            std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 18), std::strtod(text, nullptr));
            return std::string(text);
        };
        item->SetMin(fixed(minimum));
        item->SetMax(fixed(maximum));
        item->SetUnit(unit);
    }
    RedrawGrid();
    return true;
}

void TScriptDevice::RedrawGrid() {
    if (!FPropResult)
        return;
    // The closure is copied, so a redraw that is posted and runs later does not read the device's
    // member.
    const TPropChangeEvent result = FPropResult;
    // No item and index -1 address the grid as a whole. crUpdate is a result code sent in the
    // place of the change type, hence the cast.
    const auto redraw = [result] { result(nullptr, -1, static_cast<TPropChangeType>(crUpdate), nullptr); };
    if (IsMainThread())
        redraw();
    else
        PostToMainThread(redraw); // the grid is a widget
}

// ---- menus

void TScriptDevice::AddMenuItem(bool unitMenu, const std::string& name) {
    QMenu* menu = unitMenu ? FUnitMenu.get() : FDeviceMenu.get();
    if (!menu)
        return;
    const auto add = [this, menu, unitMenu, name] {
        // The tag is the item's position from 0, taken before the item is added. It is counted
        // inside the lambda, on the main thread, so items still waiting there get their numbers in
        // the order they are added.
        const int tag = int(menu->actions().size());
        QAction* action = menu->addAction(QString::fromStdString(name));
        action->setData(tag);
        // With the menu as context object, the connection ends when the menu is deleted.
        QObject::connect(action, &QAction::triggered, menu, [this, unitMenu, tag] {
            if (unitMenu)
                OnUnitPopupClick(tag);
            else
                OnDevicePopupClick(tag);
        });
    };
    if (IsMainThread())
        add();
    else
        PostToMainThread(add);
}

// ---- units

int TScriptDevice::RegisterUnit(TScriptUnit* unit) {
    // The handle is drawn before the lock is taken; the counter is atomic and needs none.
    const int handle = NewHandle();
    std::lock_guard lock(FHandleLock);
    FUnits.emplace_back(handle, unit);
    return handle;
}

void TScriptDevice::UnregisterUnit(int handle) {
    std::lock_guard lock(FHandleLock);
    // An unknown handle, or one already removed, changes nothing, so a second call does no harm.
    std::erase_if(FUnits, [handle](const auto& entry) { return entry.first == handle; });
}

TScriptUnit* TScriptDevice::FindUnit(int handle) const {
    if (handle == 0)
        return nullptr;
    // The lock covers the search only, not the unit behind the returned pointer; its owner must
    // keep it alive while it is in use.
    std::lock_guard lock(FHandleLock);
    for (const auto& [key, unit] : FUnits)
        if (key == handle)
            return unit;
    return nullptr;
}

void TScriptDevice::SetContinuousLookup(TScriptTagLookup lookup) {
    std::lock_guard lock(FHandleLock);
    FContinuousLookup = std::move(lookup);
}

TScriptTagLookup TScriptDevice::ContinuousLookup() const {
    std::lock_guard lock(FHandleLock);
    // Returns a copy, so a caller can go on using its lookup without the lock while the cycle sets
    // a new one.
    return FContinuousLookup;
}

int TScriptDevice::AddWriteHandle(const TTxCompletion& completion) {
    // A write without a completion gets handle 0, for which FindWriteHandle in turn gives an empty
    // completion.
    if (!completion)
        return 0;
    const int handle = NewHandle();
    std::lock_guard lock(FHandleLock);
    FWrites.emplace_back(handle, completion);
    return handle;
}

void TScriptDevice::RemoveWriteHandle(int handle) {
    std::lock_guard lock(FHandleLock);
    // From here on a script that still holds this handle finds no completion, so a late result
    // goes nowhere.
    std::erase_if(FWrites, [handle](const auto& entry) { return entry.first == handle; });
}

TTxCompletion TScriptDevice::FindWriteHandle(int handle) const {
    if (handle == 0)
        return {};
    std::lock_guard lock(FHandleLock);
    for (const auto& [key, completion] : FWrites)
        if (key == handle)
            return completion;
    return {};
}
