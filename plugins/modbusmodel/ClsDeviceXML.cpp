/*
 * Reads one device file into a list of models and adds three rows of its own, a heading and two
 * timing settings. Load fills Models; the setters then hand run state, texts and information rows
 * to the models present at the time of the call. Hosts see one combined list, information rows
 * first and DAQRows after them, so an index n + 1 or n + 2, with n information rows, means a
 * timing row here.
 */
#include "ClsDeviceXML.h"

#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceFile.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "QVPaths.h"

namespace {

constexpr int RepeatRow = 1;
constexpr int FrameRow = 2;

// The caller owns the row until a list takes it. A heading carries no unit.
std::unique_ptr<TPropValue> DAQRow(int position, TPropType kind, const char* name, const char* value,
                                   const char* min, const char* max) {
    auto r = std::make_unique<TPropValue>();
    r->Kind = kind;
    r->Category = 0;
    r->Enabled = true;
    r->ItemIndex = -1;
    r->ListIndex = position;
    r->SetName(name);
    r->SetValue(value);
    r->SetUnit(kind == ptCategory ? "" : "msec");
    r->SetMin(min);
    r->SetMax(max);
    return r;
}

} // namespace

// The script editor is optional: ScriptEditorDll stays null when its library is not found in the
// plug-in folder.
TDeviceXML::TDeviceXML(void* owner) : FOwner(owner), FDoc(std::make_unique<pugi::xml_document>()) {
    const std::string editor = FindNoCase(ProgramFile("Plugin"), ScriptEditorFile);
    if (!editor.empty())
        ScriptEditorDll = LoadScriptEditorDll(editor);
    // The order must match RepeatRow and FrameRow, which index DAQRows directly.
    std::unique_ptr<TPropValue> rows[] = {DAQRow(0, ptCategory, "DAQ Config", "", "", ""),
                                          DAQRow(1, ptEdit, "Repeat Interval", "1000", "0", ""),
                                          DAQRow(2, ptEdit, "Frame Time", "40", "4", "5000")};
    // Ownership passes only when Add reports a position; a refused row is freed with the array.
    for (auto& r : rows)
        if (DAQRows.Add(r.get()) >= 0)
            r.release();
}

void* TDeviceXML::XmlNode() const {
    return FDoc->internal_object();
}

// The document is a member and so is destroyed after this body, which keeps its nodes valid while
// the models are deleted.
TDeviceXML::~TDeviceXML() {
    FreeScriptEditorDll(ScriptEditorDll);
    FreePropList(DAQRows);
    for (int i = Models.count - 1; i >= 0; --i)
        delete Models[i];
    Models.Clear();
}

// Appends to Models without emptying it. When an element throws, the models added before it stay
// although the result is false.
bool TDeviceXML::Load(const std::string& path) {
    if (!TDeviceFile::FileExists(path)) {
        QV_TRACE(2, "TDeviceXML::Load", "cannot load device file : %s", path.c_str());
        return false;
    }
    FilePath = path;
    try {
        TDeviceFile::Parse(path, *FDoc);
        for (const pugi::xml_node& element : TDeviceFile::ModelElements(*FDoc)) {
            auto model = std::make_unique<TDeviceBase>(this);
            model->MsgLog = MsgLog;
            model->Load(path, element);
            model->SetLocalLanguage(LocalTexts);
            // Until the list has accepted the model, the unique_ptr frees it, also when its Load
            // throws.
            if (Models.Add(model.get()) >= 0)
                model.release();
        }
        return true;
    } catch (const std::exception& e) {
        if (MsgLog)
            MsgLog->Send(2, "MBM Device XML", "Modbus Device XML Load Error, " + path + ", " + e.what());
        QV_TRACE(2, "TDeviceXML::Load", "XML Load Error 1");
        return false;
    } catch (...) {
        // An exception of another type carries no text, so it is traced but not sent to MsgLog.
        QV_TRACE(2, "TDeviceXML::Load", "XML Load Error 2");
        return false;
    }
}

void TDeviceXML::SetDAQRun(bool run) {
    DAQRun = run ? 1 : 0;
    for (TDeviceBase* m : Models)
        m->SetDAQRun(run);
}

// Gives an empty string when no texts are set or the index is out of range.
std::string TDeviceXML::Text(int index) const {
    return LocalTexts && index >= 0 && index < LocalTexts->count ? (*LocalTexts)[index] : std::string();
}

void TDeviceXML::SetLocalLanguage(TTList<std::string>* texts) {
    LocalTexts = texts;
    for (TDeviceBase* m : Models)
        m->SetLocalLanguage(texts);
    RenameDAQRows();
}

// Each name has its own count check, since Text would otherwise blank it: 38 texts rename the
// interval row only, 39 rename both.
void TDeviceXML::RenameDAQRows() {
    if (LocalTexts && LocalTexts->count > 37)
        DAQRows[RepeatRow]->SetName(Text(37));
    if (LocalTexts && LocalTexts->count > 38)
        DAQRows[FrameRow]->SetName(Text(38));
}

void TDeviceXML::SetUnitPropList(TTList<TPropValue*>* rows) {
    for (TDeviceBase* m : Models)
        m->DevInfoRows = rows;
}

// The first model can answer for the device because SetUnitPropList gives every model the same
// list.
TTList<TPropValue*>* TDeviceXML::GetUnitPropList() const {
    return Models.count > 0 ? Models[0]->DevInfoRows : nullptr;
}

int TDeviceXML::InfoRowCount() const {
    const TTList<TPropValue*>* rows = GetUnitPropList();
    return rows ? rows->count : 0;
}

// Without a model or an information list the result is empty, with no DAQ rows either.
void TDeviceXML::GetPropList(TTList<TPropValue*>& list) {
    list.Clear();
    TTList<TPropValue*>* info = GetUnitPropList();
    if (!info)
        return;
    for (TPropValue* r : *info)
        list.Add(r);
    RenameDAQRows();
    for (TPropValue* r : DAQRows)
        list.Add(r);
    // The host record's header texts are those of the first model's header.
    const TDevInfo& h = *Models[0]->DevInfo;
    // Pairs a position in the information list with its header text; positions 0, 4 and 6 keep
    // what they show. A non-null info implies that Models[0] exists.
    const std::pair<int, const std::string*> values[] = {
        {1, &h.Descript}, {2, &h.CreateDate},  {3, &h.ModifyDate}, {5, &h.Revision},
        {7, &h.Vendor},   {8, &h.ProductName}, {9, &h.MajorRev},   {10, &h.MinorRev}};
    for (const auto& [row, text] : values)
        if (row < info->count)
            (*info)[row]->SetValue(text->substr(0, 255));
}

// With 11 information rows, index 12 is the interval and 13 the frame time; the latter's hint ends
// in "4 ~ 5000 msec".
std::string TDeviceXML::OnEnterIndex(const TPropValue* row, int index) const {
    const int n = InfoRowCount();
    if (!row || (index != n + RepeatRow && index != n + FrameRow))
        return {};
    std::string hint = Text(5) + " : " + row->Min + " ~ ";
    // The interval has no upper limit, so its hint leaves that side open.
    if (index == n + FrameRow)
        hint += row->Max;
    return hint + " " + row->Unit;
}

// Rows other than the two settings are accepted without calling the handler.
TPropChangeResult TDeviceXML::CheckPropChange(TPropValue* row, int index, TPropChangeType, void*) {
    const int n = InfoRowCount();
    if (!row || (index != n + RepeatRow && index != n + FrameRow))
        return crSuccess;
    const int32_t value = TDeviceFile::IntDef(row->Value, 0);
    if (index == n + RepeatRow && value < 0)
        return crInputError;
    // Both limits are inclusive: 4 and 5000 pass, 3 fails. Text that is no number counts as 0 and
    // fails too.
    if (index == n + FrameRow &&
        (value < TDeviceFile::IntDef(row->Min, 0) || value > TDeviceFile::IntDef(row->Max, 0)))
        return crInputError;
    if (OnPropChanged.Function)
        OnPropChanged.Function(OnPropChanged.Object, this, row, index);
    return crSuccess;
}
