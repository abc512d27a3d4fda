// The parameter files of the copy form: a file's model found and its fit checked, its values applied
// as the copy's source, the default file of a model, and the source's values saved to a file.
#include "FormPropCopy.h"

#include <QFile>
#include <QLabel>
#include <algorithm>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsPropFile.h"
#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "ClsValueTable.h"
#include "FormMsg.h"
#include "QVPaths.h"

using namespace NodeHub;

// Falls back to the first model both when the file gives neither version and when FindModel finds
// no match, so the result is null only for a device without models. A file of an unknown version
// is therefore still judged, by FileFits against that first model.
TDeviceBase* TfrmPropCopy::ModelForFile(const TPropFileData& data) const {
    if (!FDevice || FDevice->Models.count == 0)
        return nullptr;
    if (data.HWVer < 0 && data.SWVer < 0)
        return FDevice->Models[0];
    TDeviceBase* m = TDeviceUnit::FindModel(*FDevice, data.HWVer, data.SWVer, data.ModelName);
    return m ? m : FDevice->Models[0];
}

// Builds a throwaway set of the model's groups and compares it with the file by position, not by
// name. A file may hold less than the model but not more: for a model of 10 groups, 8 sets pass
// and 11 are refused. ApplyFile indexes without checks of its own and relies on this result.
bool TfrmPropCopy::FileFits(const TPropFileData& data, const TDeviceBase& model, std::string& why) const {
    TTList<__TParamValues*> groups;
    TDeviceUnit::BuildParamGroups(const_cast<TDeviceBase*>(&model), groups);
    bool fits = true;
    if (data.Sets.size() > static_cast<size_t>(groups.count)) {
        why = "the file holds " + std::to_string(data.Sets.size()) + " parameters; the model has " +
              std::to_string(groups.count);
        fits = false;
    }
    // The count check above keeps the index within groups, and testing fits here stops at the
    // first misfit, so why keeps that reason.
    for (size_t i = 0; fits && i < data.Sets.size(); ++i) {
        const __TParamValues& g = *groups[static_cast<int>(i)];
        const TPropFileSet& s = data.Sets[i];
        if (s.Grouped != (g.ListGroup != 0)) {
            why = "parameter " + std::to_string(i + 1) + " (" + g.Param->Name + ") is " +
                  (g.ListGroup ? "a group" : "a single value") + " in the model";
            fits = false;
        } else if (s.Grouped && s.Members.size() > static_cast<size_t>(g.Values.count)) {
            why = "parameter " + std::to_string(i + 1) + " (" + g.Param->Name + ") has " +
                  std::to_string(g.Values.count) + " members; the file gives " +
                  std::to_string(s.Members.size());
            fits = false;
        }
    }
    // The groups belong to this call; the single exit frees them for a misfit as well.
    for (__TParamValues* g : groups)
        delete g;
    return fits;
}

// Expects data that passed FileFits for this same model. FSource is replaced as a whole, which
// also clears Origin, and FGroups must match the model before the loop writes into it by position.
// Groups or members beyond the file's end are not touched by the loop.
void TfrmPropCopy::ApplyFile(const TPropFileData& data, TDeviceBase* model) {
    TPropCopySource s;
    s.Valid = true;
    s.Model = model;
    s.SWVer = data.SWVer;
    s.HWVer = data.HWVer;
    s.ModelName = data.ModelName;
    s.Interval = data.Interval;
    s.FrameTime = data.FrameTime;
    if (data.HasUserGroup)
        s.UserGroups = data.UserGroups;
    FSource = std::move(s);
    BuildParamValues(model);
    // The file's index becomes both the shown and the raw value; the text stored beside it is not
    // used.
    auto apply = [](TParamValue& v, const TPropFileValue& f) {
        v.ActState = TDeviceUnit::asDone;
        v.Simple = f.SimpleDot ? 1 : 0;
        v.Decimal = f.Dec;
        v.Value = f.Index;
        v.RawValue = f.Index;
    };
    for (size_t i = 0; i < data.Sets.size(); ++i) {
        __TParamValues& g = *FGroups[static_cast<int>(i)];
        const TPropFileSet& set = data.Sets[i];
        // For a group the file gives values to the members only, so the group's own value just
        // gets the done state.
        g.Value.ActState = TDeviceUnit::asDone;
        if (set.Grouped)
            for (size_t k = 0; k < set.Members.size(); ++k)
                apply(*g.Values[static_cast<int>(k)], set.Members[k]);
        else
            apply(g.Value, set.Single);
    }
}

bool TfrmPropCopy::LoadPropFile(const std::string& path, std::string* error) {
    std::string why;
    TPropFileData data;
    TDeviceBase* model = nullptr;
    bool ok = TPropFile::Read(path, data, why);
    // Everything up to ApplyFile works on locals, so a refused file leaves the present source as
    // it was. The path is put before the reasons found here; a reason from Read is passed on
    // unchanged.
    if (ok) {
        model = ModelForFile(data);
        ok = model && FileFits(data, *model, why);
        if (!model)
            why = "the device has no model";
        if (!ok)
            why = path + ": " + why;
    }
    if (!ok) {
        QV_TRACE(2, "TfrmPropCopy::LoadPropFile", "%s", why.c_str());
        if (error)
            *error = why;
        return false;
    }
    ApplyFile(data, model);
    // Has to follow ApplyFile, which resets Origin, and precede TakeSource, which shows the
    // source.
    FSource.Origin = path;
    TakeSource();
    return true;
}

// A model without a default file, or one whose file is absent, gives a silent false; a file that
// exists but is refused also puts its reason in the status label.
bool TfrmPropCopy::LoadDefaultPrx() {
    if (!FModel || !FModel->DevInfo || FModel->DevInfo->DefaultPrx.empty())
        return false;
    const std::string path = ProgramFile("Device/default/" + FModel->DevInfo->DefaultPrx);
    if (!QFile::exists(QString::fromStdString(path)))
        return false;
    std::string why;
    if (!LoadPropFile(path, &why)) {
        lbStatus->setText(QString::fromStdString(why));
        return false;
    }
    return true;
}

// Writes one set for each group in FGroups order, the order by which ApplyFile finds them again.
// Vendor and product name come from the device's model, while versions, timing and user groups
// come from the source.
bool TfrmPropCopy::SavePropFile(const std::string& path, std::string* error) {
    if (!FSource.Valid || !FModel) {
        if (error)
            *error = "no values to save";
        return false;
    }
    TPropFileData data;
    if (FModel->DevInfo) {
        data.Vendor = FModel->DevInfo->Vendor;
        data.Name = FModel->DevInfo->ProductName;
    }
    data.ModelName = FSource.ModelName;
    data.Interval = FSource.Interval;
    data.FrameTime = FSource.FrameTime;
    data.SWVer = FSource.SWVer;
    data.HWVer = FSource.HWVer;
    data.UserGroups = FSource.UserGroups;
    // A value that is done gets its text from the value table, with the unit dropped; another
    // keeps its display text. Loading takes back only Index, SimpleDot and Dec, so the text does
    // not affect the values read.
    auto value = [](const TMBParamList& p, const TParamValue& v) {
        TPropFileValue f;
        std::string unit;
        if (v.ActState == TDeviceUnit::asDone)
            TValueTable::GetValueText(p, v, f.Value, unit);
        else
            f.Value = v.Display;
        f.Index = v.Value;
        f.SimpleDot = v.Simple != 0;
        f.Dec = v.Decimal;
        return f;
    };
    for (const __TParamValues* g : FGroups) {
        TPropFileSet set;
        set.Name = g->Param->Name;
        set.Grouped = g->ListGroup != 0;
        if (set.Grouped)
            for (const TParamValue* m : g->Values)
                set.Members.push_back(value(*g->Param, *m));
        else
            set.Single = value(*g->Param, g->Value);
        data.Sets.push_back(std::move(set));
    }
    std::string why;
    if (!TPropFile::Write(path, data, why)) {
        QV_TRACE(2, "TfrmPropCopy::btnSaveClick", "%s", why.c_str());
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void TfrmPropCopy::btnOpenClick() {
    const TFileChoice choice =
        AskFile(this, false, DialogFilters(TPropFile::DialogFilter), QStringLiteral("prx"));
    if (choice.Path.isEmpty())
        return;
    std::string why;
    if (!LoadPropFile(choice.Path.toStdString(), &why))
        ShowMsgBox(Text(88, "The file cannot be opened:") + "<br>" + why, Text(23, "OK"));
}

void TfrmPropCopy::btnSaveClick() {
    const TFileChoice choice =
        AskFile(this, true, DialogFilters(TPropFile::DialogFilter), QStringLiteral("prx"));
    if (choice.Path.isEmpty())
        return;
    std::string why;
    if (!SavePropFile(choice.Path.toStdString(), &why))
        ShowMsgBox(why, Text(23, "OK"));
}
