/*
 * Learns about view libraries by loading each one briefly, copying its description into
 * PluginUIList and unloading it again; views are created later from those entries. RunPinList owns
 * one record per loaded object, with its module handle and the library's create and delete
 * functions, while PinzList, FormList, the entries and the property grid hold bare pointers.
 * Removal therefore keeps a fixed order: Forget clears the bare pointers while the view is still
 * alive, the record leaves RunPinList, and Destroy deletes the object before its library is
 * unloaded.
 */
#include "ClsRunUI.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <pugixml.hpp>

#include "ClsTrace.h"
#include "ClsValueList.h"
#include "QVPaths.h"

namespace fs = std::filesystem;

namespace {
constexpr int IconSize = 32;

// A 32 x 32 copy of the top-left corner of a view's icon whose white pixels are transparent.
QPixmap IconCopy(const QPixmap* icon) {
    QImage image(IconSize, IconSize, QImage::Format_ARGB32);
    // White is the base, so whatever the icon does not cover turns transparent below; without an
    // icon the whole picture does.
    image.fill(Qt::white);
    if (icon && !icon->isNull()) {
        QPainter painter(&image);
        painter.drawPixmap(QPoint(0, 0), *icon, QRect(0, 0, IconSize, IconSize));
    }
    // qRgb sets alpha to 0xff, and the test forces the same alpha on the pixel: 0xffffffff
    // matches, 0xfffffffe stays as it is.
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < IconSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < IconSize; ++x)
            if ((line[x] | 0xff000000u) == white)
                line[x] = qRgba(255, 255, 255, 0);
    }
    return QPixmap::fromImage(image);
}

// The plain, visible files of a folder that match the mask, in the order the folder lists them.
std::vector<std::string> FilesMatching(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec at once and gives an empty list; a later listing
    // error ends the loop with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || !it->is_regular_file(ec))
            continue;
        if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(name);
    }
    return names;
}
} // namespace

// A scan started here runs before the caller can set LoadingMsg or KeepScanned, so it shows no
// progress and keeps no library. A caller that needs either passes false and calls
// GetRunPluginUIList afterwards.
TRunUI::TRunUI(QWidget* mainForm, std::string loadingText, bool scan)
    : PluginPath(ProgramFile("Plugin") + "/"), MainForm(mainForm), LoadingText(std::move(loadingText)) {
    if (scan)
        GetRunPluginUIList(PluginPath, "*.rpu");
}

TRunUI::~TRunUI() {
    ClearPinzDll();
}

// Pointers obtained from GetRunPluginUI point into PluginUIList and must not be used after a
// rebuild.
void TRunUI::GetRunPluginUIList(const std::string& folder, const std::string& mask) {
    for (int i = PluginUIList.count - 1; i >= 0; --i)
        PluginUIList[i].Icon = QPixmap();
    PluginUIList.Clear();
    for (const std::string& file : FilesMatching(folder, mask))
        ScanOne(file);
}

// Exceptions end here, so one failing library is logged and the scan goes on with the next file.
void TRunUI::ScanOne(const std::string& file) {
    try {
        QV_TRACE(0, "TRunUI::GetRunPluginUIList", "Load RUIPin : %s", file.c_str());
        TPinzQV* object =
            LoadRuiPin(file, -1, RuiBox, true, pugi::xml_node(), ntView, FirstDynamicID + PluginUIList.count);
        if (object) {
            if (LoadingMsg)
                LoadingMsg((std::string(object->Name) + " " + LoadingText).c_str());
            TRunPluginUI entry;
            entry.FileName = file;
            entry.TypeText = object->TypeText;
            entry.Version = object->Version;
            entry.Description = object->Description;
            entry.KindID = object->KindID;
            // Valid only until UnloadRuiPin below, where Forget sets the stored entry's pointer
            // back to null.
            entry.Pinz = object;
            entry.Icon = IconCopy(object->GetIcon());
            entry.ViewTag = object->ViewTag;
            PluginUIList.Add(entry);
            // The module handle has to be handed over before UnloadRuiPin, which destroys the
            // record holding it.
            if (KeepScanned)
                for (const auto& record : RunPinList)
                    if (record->Pinz == object)
                        KeepScanned->Keep(record->Module);
            UnloadRuiPin(object);
        }
    } catch (...) {
        QV_TRACE(2, "TRunUI::GetRunPluginUIList", "Load RUIPin : %s, %s", file.c_str(),
                 CurrentExceptionText().c_str());
    }
    // Pending work runs, but no click or key can re-enter the manager while it scans.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TPinzQV* TRunUI::LoadRuiPin(const std::string& file, int parentId, QScrollArea* host, bool noForm,
                            pugi::xml_node config, int nodeType, int id) {
    const std::string path = FindNoCase(PluginPath, file);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return nullptr;
    TPinzEntries entries;
    void* module = PINZ_LoadDll(path.c_str(), entries);
    if (!module)
        return nullptr;
    // No record owns the module yet, so each failing path up to the registration has to free it
    // itself.
    TPinzQV* object = nullptr;
    try {
        object = entries.Create(QCoreApplication::instance(), GetPinzByID(parentId), nodeType, noForm, host);
    } catch (...) {
        PINZ_FreeDll(module);
        throw;
    }
    if (!object) {
        PINZ_FreeDll(module);
        return nullptr;
    }
    // Registered before the calls below: if ReadConfig throws, the object and its library still
    // have an owner and ClearPinzDll can release them.
    auto record = std::make_unique<TRunPinList>();
    record->FileName = fs::path(path).filename().string();
    record->Module = module;
    record->Pinz = object;
    record->CreateFunc = entries.Create;
    record->DeleteFunc = entries.Delete;
    RunPinList.push_back(std::move(record));
    object->DynamicID = id;
    if (!noForm)
        object->SetPropChangeResult(MakeClosure<TPropChangeEvent, &TRunUI::OnPropChangeResult>(this));
    // An empty node tests false, so a view created without stored settings gets no ReadConfig
    // call.
    if (config)
        object->ReadConfig(config, prView);
    if (object->Parent)
        object->Parent->SetAddChildPinz(object);
    return object;
}

TPinzQV* TRunUI::GetPinzByID(int id) const {
    for (const auto& record : RunPinList)
        if (record->Pinz->DynamicID == id)
            return record->Pinz;
    return nullptr;
}

TRunPluginUI* TRunUI::GetRunPluginUI(int kind) {
    for (TRunPluginUI& entry : PluginUIList)
        if (entry.KindID == kind)
            return &entry;
    return nullptr;
}

// RuiCount goes up before the load and is not taken back on failure, so ids are not reused: the
// first view gets 101, and if the second load fails the third view gets 103.
TPinzQV* TRunUI::CreateView(TRunPluginUI& entry) {
    ++RuiCount;
    TPinzQV* view =
        LoadRuiPin(entry.FileName, -1, RuiBox, false, pugi::xml_node(), ntView, FirstDynamicID + RuiCount);
    if (!view)
        return nullptr;
    entry.Pinz = view;
    TPinzSendParam mainWindow;
    mainWindow.Kind = pkMainWindow;
    mainWindow.Data = MainForm;
    view->SendParam(&mainWindow);
    view->SetActive(OnActive);
    view->SetPropChangeResult(MakeClosure<TPropChangeEvent, &TRunUI::OnPropChangeResult>(this));
    return view;
}

void TRunUI::AddRui(TRunPluginUI* entry) {
    if (!entry)
        return;
    // The check covers every loaded object, whether or not it is in PinzList.
    if (entry->KindID == SingleInstanceKind &&
        std::any_of(RunPinList.begin(), RunPinList.end(),
                    [](const auto& record) { return record->Pinz->KindID == SingleInstanceKind; }))
        return;
    TPinzQV* view = CreateView(*entry);
    if (view && OnRuiAdded)
        OnRuiAdded(view, 0);
}

TPinzQV* TRunUI::NewRuiPin(int kind) {
    // The swap comes before the lookup: a stored 1014 is searched as 1045.
    if (kind == FormerKind)
        kind = FormerKindTarget;
    TRunPluginUI* entry = GetRunPluginUI(kind);
    return entry ? CreateView(*entry) : nullptr;
}

void TRunUI::UnbindGrid() {
    if (PropGrid) {
        // With the handler removed first, nothing SetItem does can reach OnChangeProp for the old
        // view.
        PropGrid->OnChangeProp = {};
        PropGrid->SetItem(nullptr, true);
    }
    PropPinz = nullptr;
}

// Must run while the view is alive, since it calls HasInfoForm.
void TRunUI::Forget(TPinzQV* view) {
    if (PropPinz == view)
        UnbindGrid();
    // Runs backwards so that Delete moves only items already checked; AddPinz does not refuse
    // duplicates, so the loop goes through the whole list.
    for (int i = PinzList.count - 1; i >= 0; --i)
        if (PinzList[i] == view)
            PinzList.Delete(i);
    for (TRunPluginUI& entry : PluginUIList)
        if (entry.Pinz == view)
            entry.Pinz = nullptr;
    // The view's window goes with it (compared only: a listed window may be gone already).
    const QWidget* form = view->HasInfoForm() ? view->InfoForm : nullptr;
    for (int i = FormList.count - 1; form && i >= 0; --i)
        if (FormList[i] == form)
            FormList.Delete(i);
}

void TRunUI::Destroy(std::unique_ptr<TRunPinList> record) {
    // The library is unloaded even when the object's delete throws: nothing points at it any more.
    struct TUnload {
        // Refers into the record, which is a parameter and so outlives this local.
        void*& Module;
        ~TUnload() { PINZ_FreeDll(Module); }
    } unload{record->Module};
    // The delete function is code inside the library, so the module may go only after it returns;
    // the destructor of unload sees to that.
    record->DeleteFunc(record->Pinz);
}

bool TRunUI::UnloadRuiPin(TPinzQV* view) {
    const auto it = std::find_if(RunPinList.begin(), RunPinList.end(),
                                 [view](const auto& record) { return record->Pinz == view; });
    if (!view || it == RunPinList.end())
        return false;
    Forget(view);
    // Taken out of the list before the delete, so a lookup made during it cannot find the dying
    // view.
    std::unique_ptr<TRunPinList> record = std::move(*it);
    RunPinList.erase(it);
    Destroy(std::move(record));
    return true;
}

bool TRunUI::DeleteRuiPin(TPinzQV* view) {
    if (OnCanEdit && !OnCanEdit())
        return false;
    return UnloadRuiPin(view);
}

int TRunUI::AddPinz(TPinzQV* view) {
    return PinzList.Add(view);
}

bool TRunUI::HasPinz(TPinzQV* view) const {
    return PinzList.IndexOf(view) >= 0;
}

// Searches only PinzList; a view that is loaded but was not added there is not found, unlike with
// GetPinzByID.
TPinzQV* TRunUI::GetPinzByKind(int kind) const {
    for (TPinzQV* view : PinzList)
        if (view->KindID == kind)
            return view;
    return nullptr;
}

void TRunUI::ReadConfigAll() {
    for (TPinzQV* view : PinzList)
        view->ReadConfig(pugi::xml_node(), prView);
}

void TRunUI::SetDAQRun(bool run) {
    // Set before the calls, so a view asking ViewsRunning from DAQRun or DAQStop sees the new
    // state.
    DAQRunning = run;
    for (const auto& record : RunPinList)
        if (run)
            record->Pinz->DAQRun(drSecond);
        else
            record->Pinz->DAQStop(drSecond);
}

void TRunUI::SetDelDAQSource(void* source) {
    // Each view once: the loaded ones, then the project's views not loaded here.
    std::vector<TPinzQV*> views;
    for (const auto& record : RunPinList)
        views.push_back(record->Pinz);
    for (TPinzQV* view : PinzList)
        if (std::find(views.begin(), views.end(), view) == views.end())
            views.push_back(view);
    TPinzSendParam deleted;
    deleted.Kind = pkDeletedSource;
    deleted.Data = source;
    try {
        for (TPinzQV* view : views)
            view->SendParam(&deleted);
    } catch (...) {
        QV_TRACE(2, "TRunUI::SetDelDAQSource", "delete RunUI");
    }
}

void TRunUI::ShowProperty(TClsValueList* grid, TPinzQV* view) {
    if (!view)
        return;
    PropGrid = grid;
    // The view is stored before the grid is filled, so OnChangeProp has its target from the first
    // event.
    PropPinz = view;
    if (!grid)
        return;
    grid->OnChangeProp = MakeClosure<TPropChangeEvent, &TRunUI::OnChangeProp>(this);
    grid->SetItem(view->PropList, true);
}

TPropChangeResult TRunUI::OnChangeProp(TPropValue* item, int index, TPropChangeType type, void*) {
    if (!PropPinz)
        return crSuccess;
    const TPropChangeResult result = PropPinz->PropertyChange(item, index, type, nullptr);
    // Row 1 holds the title. It is read after PropertyChange, so a correction the view makes to
    // the item is what gets passed on.
    if (index == 1 && item && OnRuiRename)
        OnRuiRename(item->Value);
    return result;
}

TPropChangeResult TRunUI::OnPropChangeResult(TPropValue*, int index, TPropChangeType code, void*) {
    if (OnPropModified)
        OnPropModified(this, index);
    // Views report a TPropChangeResult through the change-type parameter, hence the cast before
    // comparing.
    if (code == static_cast<TPropChangeType>(crUpdate) && PropGrid)
        PropGrid->Repaint();
    return crSuccess;
}

int TRunUI::AddForm(QWidget* form) {
    return FormList.Add(form);
}

void TRunUI::ClearPinzDll() {
    // All activation handlers go before the first delete, so no view can report activation while
    // others are being destroyed.
    for (auto it = RunPinList.rbegin(); it != RunPinList.rend(); ++it)
        (*it)->Pinz->SetActive(TActiveEvent());
    const int total = static_cast<int>(RunPinList.size());
    // Unloads from the back: a parent is looked up among the loaded objects, so it stands before
    // its children and is deleted after them.
    while (!RunPinList.empty()) {
        const int index = static_cast<int>(RunPinList.size()) - 1;
        std::unique_ptr<TRunPinList> record = std::move(RunPinList.back());
        RunPinList.pop_back();
        // Copied because the view is gone by the time a failed delete is logged; with three views
        // the log counts 2/3, 1/3, 0/3.
        const std::string name = record->Pinz->Name;
        Forget(record->Pinz);
        try {
            Destroy(std::move(record));
        } catch (...) {
            QV_TRACE(2, "TRunUI::ClearPinzDll", "unload rui pin error : %d/%d, %s, %s", index, total,
                     name.c_str(), CurrentExceptionText().c_str());
        }
    }
    PinzList.Clear();
    FormList.Clear();
}
