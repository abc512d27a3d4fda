/*
 * Prepares a program folder for a test and runs the real device tree and device library on it
 * without a main window. A TSystemFolder has to exist before the TSystemHost, because the host
 * reads its languages, plug-ins and definitions from the current program folder. The host's
 * constructor scans the plug-ins, wires both windows and loads the library last. From then on the
 * tree's events arrive in small handlers that only count or store them, and the chooser takes its
 * answers from a script, so a test acts on the tree and then reads the records. What happened
 * inside a probe plug-in is fetched separately, through a function the loaded library exports.
 */
#include "SystemHost.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClsBase64.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsHostWiring.h"
#include "ClsLocals.h"
#include "ClsSupportedPath.h"
#include "ClsSystemTreeModel.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "QVIOList.h"
#include "QVPaths.h"
#include "pinz/PinzHost.h"

namespace fs = std::filesystem;

void SystemTestApp() {
    // The final 0 tells setenv to keep a value that is already there.
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    HostApp();
}

void AddSystemProbes(const std::string& programFolder) {
    const fs::path root = programFolder;
    // The Plugin and Device folders must exist and must not hold these names yet: create_symlink
    // and copy_file throw otherwise.
    for (const char* probe : {"SysProbeLink.so", "SysProbeDevice.so"})
        fs::create_symlink(fs::path(QV_SYSTEM_PROBE_DIR) / probe, root / "Plugin" / probe);
    fs::copy_file(fs::path(QV_SYSTEM_DATA_DIR) / "Device" / "ProbeDevice.dev",
                  root / "Device" / "ProbeDevice.dev");
}

// ---- program folder

std::string TSystemFolder::IconText(unsigned rgb) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    // Leaves a white border of 3 pixels on each side: 3 + 10 + 3 = 16.
    g.fillRect(3, 3, 10, 10, QColor::fromRgb(rgb));
    // The painter has to let go of the image before it is saved.
    g.end();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    image.save(&buffer, "BMP");
    return Base64EncodeStream(buffer);
}

TSystemFolder::TSystemFolder() {
    const std::string bin = QV_BIN_DIR;
    const fs::path root = Folder.path;
    fs::create_directories(root / "Plugin");
    fs::create_directories(root / "Device" / "User");
    // Only files ending in .so are linked. A name found in both folders would make the second
    // create_symlink throw.
    for (const char* folder : {QV_BIN_DIR "/Plugin", QV_SYSTEM_PROBE_DIR})
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".so")
                fs::create_symlink(e.path(), root / "Plugin" / e.path().filename());
    fs::create_directory_symlink(fs::path(bin) / "lang", root / "lang");
    fs::copy_file(fs::path(bin) / "config.ini", root / "config.ini");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(bin) / "Device"))
        if (e.is_regular_file()) {
            const fs::path target = root / "Device" / fs::relative(e.path(), fs::path(bin) / "Device");
            fs::create_directories(target.parent_path()); // Device/default holds the default property files
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
        }
    // The step is added before each use, so the first icon is drawn in 0x50B0D0 and each further
    // one in another colour. Definitions without the placeholder do not advance it.
    unsigned colour = 0x2060C0;
    for (const fs::directory_entry& e : fs::directory_iterator(QV_SYSTEM_DATA_DIR "/Device")) {
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        if (const size_t at = content.find("@ICON@"); at != std::string::npos)
            content.replace(at, 6, IconText(colour += 0x305010));
        // Written after the build's definitions, so a test definition replaces one of the same
        // name.
        std::ofstream(root / "Device" / e.path().filename()) << content;
    }
    // Comes last, so the program folder is switched only once its content is complete.
    BinDir = std::make_unique<TBinDirScope>(root.string());
}

// BinDir is declared after Folder and is therefore destroyed first: the switch of the program
// folder ends before the temporary folder object goes.
TSystemFolder::~TSystemFolder() = default;

// ---- chooser

void TScriptedChooser::SetLocals(const TTList<std::string>& texts) {
    Script.Texts.assign(texts.begin(), texts.end());
}

void TScriptedChooser::SetPinzFiles(TDeviceXMLData* header, const TPinzFileList*) {
    // Keeps the parsed paths in the script, which outlives the chooser, so a test can still read
    // what was offered after the dialog is gone.
    Script.Alternatives = TSupportedPath(header->Supported).Alternatives();
}

// ---- host

TSystemHost::TSystemHost(const std::string& projectFolder) {
    Locals = std::make_unique<TClsLocals>(0, ProgramFolder() + "/");
    for (int i = 0; i < Locals->Files().count; ++i)
        if (Locals->Files()[i].DisplayName == "English")
            Locals->LoadLanguage(i);
    Library = std::make_unique<TfrmRegister>();
    Tree = std::make_unique<TfrmMySystem>();
    TPinzMgr scanner; // as the main window scans: a manager of its own, so the tree's ids start at 0
    scanner.GetDevPinzList(Files);
    THostWiring::TreeAndLibrary(*Tree, *Library, &Files);
    Tree->SetMessages(&Log.Sender);
    Tree->SetLocals(Locals->Texts(lsMySystem));
    Tree->SetAddUnitTexts(Locals->Texts(lsAddUnit));
    Tree->SetInterfaceTexts(Locals->Texts(lsInterface));
    Tree->SetPinTextNode(Locals->PinNode());
    Tree->OnIOList = MakeClosure<TTagListEvent, &TSystemHost::OnIOList>(this);
    Tree->OnNodeEvent = MakeClosure<TUnitAddedEvent, &TSystemHost::OnNodeEvent>(this);
    Tree->OnNodeAdded = MakeClosure<TNodeAddedEvent, &TSystemHost::OnNodeAdded>(this);
    Tree->OnRename = MakeClosure<TRenameEvent, &TSystemHost::OnRename>(this);
    THostHandlers host;
    host.ProjectChanged = MakeClosure<TTreeModifiedEvent, &TSystemHost::OnModified>(this);
    THostWiring::Handlers(host, Tree.get(), nullptr, nullptr);
    // Assigned after the general handlers, so this closure is the one in force when the tree asks
    // for permission.
    Tree->OnPermission = MakeClosure<TPermissionEvent, &TSystemHost::OnPermission>(this);
    // Every request makes a new chooser, but all of them refer to the one script in Chooser, which
    // carries the answers in and the records out.
    Tree->ChooserFactory = [this](QWidget*) { return std::make_unique<TScriptedChooser>(Chooser); };

    Library->MessageLog = &Log.Sender;
    Library->SetLocals(Locals->Texts(lsSupportDevice), Locals->Texts(lsProperty));
    Library->LoadDeviceList(projectFolder, true);
    THostWiring::LibraryLoaded(*Tree, *Library);
}

TSystemHost::~TSystemHost() {
    // The tree is wired to the library, so it goes first.
    Tree.reset();
    Library.reset();
}

void TSystemHost::OnIOList(TLinkData* link, int flag, void* list) {
    const auto* ios = static_cast<TTList<TIOList*>*>(list);
    // A null list is recorded as -1 to tell it apart from an empty one, which gives 0.
    IOCalls.push_back({link, flag, ios ? ios->count : -1});
}

void TSystemHost::OnNodeEvent(TLinkData* link, int flag) {
    NodeEvents.emplace_back(link, flag);
}

void TSystemHost::OnNodeAdded(int, TLinkData* link) {
    Added.push_back(link);
}

void TSystemHost::OnRename(TLinkData* link) {
    Renames.push_back(link);
}

void TSystemHost::OnModified(void*) {
    ++ModifiedCount;
}

bool TSystemHost::OnPermission(int, void*) {
    ++PermissionAsks;
    return Permit;
}

TLinkData* TSystemHost::Item(const std::string& product) const {
    // The library's own devices are searched before the user's, so they win when both have the
    // same product name. The record stays the property of its library entry.
    for (const TTList<TLinkDevice*>* list : {&Library->LibraryDevices(), &Library->UserDevices()})
        for (const TLinkDevice* d : *list)
            if (d->Header->ProductName == product)
                return d->Link.get();
    return nullptr;
}

TSystemNode* TSystemHost::Root(int index) const {
    return Child(Tree->Model().Root(), index);
}

TSystemNode* TSystemHost::Child(TSystemNode* node, int index) const {
    // A null node or an index out of range gives null, so calls can be nested and the test checks
    // only the final result.
    return node && index >= 0 && index < static_cast<int>(node->Children.size())
               ? node->Children[static_cast<size_t>(index)].get()
               : nullptr;
}

int TSystemHost::ChildCount(TSystemNode* node) const {
    return node ? static_cast<int>(node->Children.size()) : -1;
}

std::string TSystemHost::Text(TSystemNode* node, int column) const {
    return Tree->Model().data(Tree->Model().IndexOf(node, column), Qt::DisplayRole).toString().toStdString();
}

TLinkData* TSystemHost::Record(TSystemNode* node) const {
    return node ? node->Data : nullptr;
}

std::vector<std::string> TSystemHost::ProbeLines(const std::string& library) {
    std::vector<std::string> lines;
    // RTLD_NOLOAD yields a handle only when the library is already loaded, so asking for the lines
    // never loads a probe by itself. A successful call still adds a reference, which dlclose below
    // gives back.
    void* module = dlopen(ProgramFile("Plugin/" + library).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return lines;
    auto take = reinterpret_cast<int (*)(char*, int)>(dlsym(module, "SystemProbeLog"));
    if (take) {
        std::string buffer(1 << 16, '\0');
        take(buffer.data(), static_cast<int>(buffer.size()));
        // c_str() ends the text at the first null character, which leaves out the unused rest of
        // the buffer.
        std::stringstream in(buffer.c_str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    dlclose(module);
    return lines;
}

std::vector<int> TSystemHost::Codes(const std::vector<std::string>& lines) {
    std::vector<int> codes;
    for (const std::string& line : lines)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            codes.push_back(std::stoi(line));
    return codes;
}
