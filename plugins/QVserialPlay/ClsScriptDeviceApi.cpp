// The routines a device script calls: the plug-in's script API, served by four dispatchers (general,
// tags, properties, communication). Each takes the routine's upper-case name and its arguments,
// already converted to the declared types by the engine; a name it does not serve gives no value.
#include <QVariantList>
#include <algorithm>
#include <cmath>

#include "ClsSampleRecord.h"
#include "ClsScriptDevice.h"
#include "ClsScriptUnit.h"
#include "QVMainThread.h"
#include "SerialPlayConst.h"

using namespace SerialPlay;

namespace {

// A missing argument reads as 0, so a script may leave trailing arguments out. A number is cast to
// int, which drops any fraction, and a true Bool counts as 1.
int IntArg(const std::vector<QVScriptValue>& args, std::size_t i) {
    return i < args.size() ? static_cast<int>(args[i].IsNumber() ? args[i].Number()
                                              : args[i].Bool()   ? 1
                                                                 : 0)
                           : 0;
}
double FloatArg(const std::vector<QVScriptValue>& args, std::size_t i) {
    return i < args.size() ? args[i].Number() : 0.0;
}
std::string TextArg(const std::vector<QVScriptValue>& args, std::size_t i) {
    return i < args.size() ? args[i].ToText() : std::string();
}
// A Bool is taken as it stands; for other values a number other than 0 is true, so -1 counts as
// true. A missing argument is false.
bool BoolArg(const std::vector<QVScriptValue>& args, std::size_t i) {
    return i < args.size() && (args[i].IsBool() ? args[i].Bool() : args[i].Number() != 0);
}

// Page items are painted by the host's grid: off the main thread their changes are handed over.
void OnMain(std::function<void()> change) {
    // On the main thread the change runs before the routine returns; elsewhere it runs later, when
    // the script's arguments are gone. The callers' lambdas therefore capture texts by value, and
    // the item they point to has to stay alive until the change has run.
    if (IsMainThread())
        change();
    else
        PostToMainThread(std::move(change));
}

} // namespace

// ---- general

QVScriptValue TScriptDevice::callMethod(const std::string& name, const std::vector<QVScriptValue>& args) {
    // The two forms differ by one argument: _TRACE1 takes a category at position 1 and its text at
    // position 2, while _TRACE uses TraceCategory and has its text at position 1. An exception
    // raised while tracing is caught here, so it does not end the script.
    if (name == "_TRACE1" || name == "_TRACE") {
        const bool withLevel = name == "_TRACE1";
        try {
            const std::string text = FPortName + ", " + FFileName + " :" + TextArg(args, withLevel ? 2 : 1);
            TraceSetPlace(__LINE__, "TScriptDevice::callMethod", __FILE_NAME__);
            // The script's text goes through "%s", so a percent sign in it is printed and not read
            // as a format.
            TraceWriteCat(IntArg(args, 0), withLevel ? IntArg(args, 1) : TraceCategory, "%s", text.c_str());
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptDevice::callMethod",
                     withLevel ? "call trace1 error : %s" : "call trace error : %s", e.what());
        }
    } else if (name == "ADDDEVICEPOPUP") {
        AddMenuItem(false, TextArg(args, 0));
    } else if (name == "ADDUNITPOPUP") {
        AddMenuItem(true, TextArg(args, 0));
    }
    return {};
}

// ---- tags

void TScriptDevice::SetIOValues(TIOList& io, const std::vector<QVScriptValue>& args, std::size_t first) {
    // Reads nine arguments in a row from position first: ADD_DAQIO and ADDPROPLIST start at 0,
    // SETPROPLIST at 1 because its argument 0 is the page position. With first = 1, Min is
    // argument 6 and Max argument 7. An argument left out sets its field to 0 or empty text
    // instead of keeping the old one. ValueList is not touched.
    io.SourceName = TextArg(args, first);
    io.SignalType = static_cast<TSignalType>(IntArg(args, first + 1));
    io.ParamType = static_cast<TParamType>(IntArg(args, first + 2));
    // The script gives one type only, so both type fields take it.
    io.DataType = io.ParamType;
    io.Access = static_cast<TSourceRWType>(IntArg(args, first + 3));
    io.Decimals = IntArg(args, first + 4);
    io.Min = FloatArg(args, first + 5);
    io.Max = FloatArg(args, first + 6);
    io.Unit = TextArg(args, first + 7);
    io.Description = TextArg(args, first + 8);
}

// The caller owns the returned object until a list accepts it. The unique_ptr frees it if reading
// the arguments throws.
TIOList* TScriptDevice::NewIOList(const std::vector<QVScriptValue>& args, std::size_t first) {
    auto io = std::make_unique<TIOList>();
    SetIOValues(*io, args, first);
    return io.release();
}

// Creates the list on first use. The device owns it through FValueLists and the TIOList holds a
// bare pointer, which stays valid when FValueLists grows, because only the unique_ptrs move and
// not the lists they own.
TTList<TListTypeValue>* TScriptDevice::ValueListOf(TIOList& io) {
    if (!io.ValueList) {
        FValueLists.push_back(std::make_unique<TTList<TListTypeValue>>());
        io.ValueList = FValueLists.back().get();
    }
    return io.ValueList;
}

QVScriptValue TScriptDevice::callMethodIO(const std::string& name, const std::vector<QVScriptValue>& args) {
    if (name == "ADD_DAQIO") {
        TIOList* io = NewIOList(args, 0);
        const int index = FTagDefs.Add(io);
        // A negative index means the list did not take the object, so it is still ours to free.
        // The script gets that negative index as its answer.
        if (index < 0)
            delete io;
        return index;
    }
    if (name == "SETIOLISTTYPE") {
        TIOList& io = *FTagDefs[IntArg(args, 0)]; // an index outside them is the script's error
        ValueListOf(io)->Add(TListTypeValue{nullptr, TextArg(args, 1), IntArg(args, 2)});
        return {};
    }
    if (name == "GETUSEDAQIO") {
        const TScriptCall* call = CurrentCall();
        // The tag lookup belongs to the running call. Entry points started without one, such as
        // OnDAQStart, get no value here, which differs from the 0 given for a tag that is not
        // found or not in use.
        if (!call || !call->Lookup)
            return {};
        const TScriptTagHit hit = call->Lookup(IntArg(args, 0), IntArg(args, 1));
        return hit && hit.Unit->TagInUse(hit.Index) ? 1 : 0;
    }
    return {};
}

// ---- properties

int TScriptDevice::MappedIO(const QVScriptValue& pageIndex) const {
    // Turns a position on the page into an index in FPropIOs and FPropIOItems. A result past the
    // end becomes -1 and a negative one passes through, so callers need to test only for less than
    // 0.
    const int io = PropIndexToIO(static_cast<int>(pageIndex.Number()));
    return io < FPropIOs.count ? io : -1;
}

TPropValue* TScriptDevice::PageItem(const QVScriptValue& pageIndex) {
    return FPropPage[static_cast<int>(pageIndex.Number())]; // an index outside the page is the script's error
}

QVScriptValue TScriptDevice::callMethodProp(const std::string& name, const std::vector<QVScriptValue>& args) {
    if (name == "ADDPROPCATEGORY") {
        auto* item = new TPropValue();
        item->Kind = ptCategory;
        item->Expanded = true;
        // Properties added after this row take the current number as their Category, so a script
        // has to add a category before the properties that belong under it.
        item->Category = ++FCategoryNumber;
        item->SetName(TextArg(args, 0));
        const int position = FPropPage.Add(item);
        if (position < 0)
            delete item;
        return position;
    }
    if (name == "ADDPROPLIST") {
        // Both objects stay in unique_ptrs until the page and FPropIOs have accepted them, so an
        // early return leaves neither without an owner.
        std::unique_ptr<TIOList> io(NewIOList(args, 0));
        auto item = std::make_unique<TPropValue>();
        item->Kind = io->ParamType == patList ? ptCombobox : ptEdit;
        item->Category = FCategoryNumber;
        // No row is chosen yet; GETPROPERTYVALUE gives this -1 for a combobox until the index
        // changes.
        item->ItemIndex = -1;
        item->SetName(io->SourceName);
        item->SetUnit(io->Unit);
        // The second Add runs only if the first succeeded. When FPropIOs refuses, the page already
        // has the item as its last row, and that row is removed again so that the page shows no
        // property without a TIOList behind it.
        if (FPropPage.Add(item.get()) < 0 || FPropIOs.Add(io.get()) < 0) {
            if (FPropPage.count > 0 && FPropPage[FPropPage.count - 1] == item.get())
                FPropPage.Delete(FPropPage.count - 1);
            return -1;
        }
        // FPropIOItems runs parallel to FPropIOs: entry io of one is the page row of entry io of
        // the other. SETPROPLIST and SETPROPLISTTYPE depend on that, so the two have to grow
        // together.
        FPropIOItems.push_back(item.release());
        io.release();
        // The script gets the position on the page, where category rows count too. After one
        // category, the first two properties are at 1 and 2 on the page but at 0 and 1 in
        // FPropIOs, which is why later calls go through MappedIO.
        return FPropPage.count - 1;
    }
    if (name == "SETPROPLIST") {
        const int io = MappedIO(args.empty() ? QVScriptValue() : args[0]);
        // A position without a property gives 0, while a change that was carried out gives no
        // value.
        if (io < 0)
            return 0;
        TIOList& prop = *FPropIOs[io];
        SetIOValues(prop, args, 1);
        TPropValue* item = FPropIOItems[std::size_t(io)];
        const std::string source = prop.SourceName, unit = prop.Unit;
        const TPropType kind = prop.ParamType == patList ? ptCombobox : ptEdit;
        OnMain([item, source, unit, kind] {
            item->SetName(source);
            item->SetUnit(unit);
            item->Kind = kind;
            item->Choices().clear();
        });
        RedrawGrid();
        return {};
    }
    if (name == "SETPROPLISTTYPE") {
        const int io = MappedIO(args.empty() ? QVScriptValue() : args[0]);
        if (io < 0)
            return 0;
        const std::string entry = TextArg(args, 1);
        // The text and its number go to the value list, and the text alone to the choices of the
        // row. SetUnitPropChange later uses the position of the chosen entry to get from the row
        // back to the number.
        ValueListOf(*FPropIOs[io])->Add(TListTypeValue{nullptr, entry, IntArg(args, 2)});
        TPropValue* item = FPropIOItems[std::size_t(io)];
        OnMain([item, entry] { item->Choices().push_back(entry); });
        return {};
    }
    if (name == "SETPROPERTYREADONLY") {
        TPropValue* item = PageItem(args.empty() ? QVScriptValue() : args[0]);
        const bool readOnly = IntArg(args, 1) != 0;
        OnMain([item, readOnly] { item->Greyed = readOnly; });
        RedrawGrid();
        return {};
    }
    if (name == "SETPROPERTYRANGE") {
        const int io = MappedIO(args.empty() ? QVScriptValue() : args[0]);
        if (io < 0)
            return 0;
        // Arguments 2, 3 and 4 are handed on in reverse order: the text at 4 first, then the
        // number at 3, then the one at 2. Matching the two argument lists by position would swap
        // the bounds.
        SetPropRange(io, IntArg(args, 1), TextArg(args, 4), FloatArg(args, 3), FloatArg(args, 2));
        return {};
    }
    if (name == "GETPROPERTYVALUE") {
        const TPropValue* item = PageItem(args.empty() ? QVScriptValue() : args[0]);
        // Rows with an edit field give their text, and a combobox gives the index of its chosen
        // row, not the number that SETPROPLISTTYPE stored for it.
        switch (item->Kind) {
        case ptEdit:
        case ptReadEdit:
        case ptComboEdit:
            return std::string(item->Value);
        case ptCombobox:
            return item->ItemIndex;
        default:
            // This test relies on the order of TPropType: the remaining kinds from ptCategory to
            // ptMaskEdit give 0, anything outside that range no value. A kind added after
            // ptMaskEdit would fall outside it.
            return item->Kind >= ptCategory && item->Kind <= ptMaskEdit ? QVScriptValue(0) : QVScriptValue();
        }
    }
    if (name == "SETPROPERTYUNIT") {
        TPropValue* item = PageItem(args.empty() ? QVScriptValue() : args[0]);
        const std::string unit = TextArg(args, 1);
        OnMain([item, unit] { item->SetUnit(unit); });
        return {};
    }
    if (name == "SETPROPERTYVALUE") {
        TPropValue* item = PageItem(args.empty() ? QVScriptValue() : args[0]);
        // The unit is argument 3, not 2; if it is left out, the row's unit is set to empty text.
        const std::string value = TextArg(args, 1), unit = TextArg(args, 3);
        OnMain([item, value, unit] {
            item->SetValue(value);
            item->SetUnit(unit);
        });
        return {};
    }
    return {};
}

// ---- communication

QVScriptValue TScriptDevice::callMethodComm(const std::string& name, const std::vector<QVScriptValue>& args) {
    if (name == "SETIODAQDATA")
        return SetIODAQData(args);
    if (name == "SETPROPWRITE")
        return SetCommWrite(args, true);
    if (name == "SETCOMMWRITE")
        return SetCommWrite(args, false);
    if (name == "SETCOMMRESULT") {
        // The script's code and value go straight to the handler, the value converted by
        // FromScript. With no handler set, the result is dropped.
        if (FCommResult)
            FCommResult(0, IntArg(args, 0), FromScript(args.size() > 1 ? args[1] : QVScriptValue()));
        return {};
    }
    return {};
}

QVScriptValue TScriptDevice::SetIODAQData(const std::vector<QVScriptValue>& args) {
    const TScriptCall* call = CurrentCall();
    const int unit = IntArg(args, 0);
    const int index = IntArg(args, 1);
    // Without a lookup the unit number cannot be turned into a tag, and unit 0 is refused before
    // the lookup is tried.
    if (!call || !call->Lookup || unit == 0)
        return {};
    TScriptTagHit hit;
    try {
        hit = call->Lookup(unit, index);
    } catch (const std::exception& e) {
        SP_TRACE(2, "TScriptDevice::SetIODAQData", "%s, %s, Error Script Map Save : %x, %d, %s",
                 FPortName.c_str(), FFileName.c_str(), static_cast<unsigned>(unit), index, e.what());
        return {};
    }
    // The tag is read under the unit's map lock: the tag managers change the lists meanwhile.
    const std::optional<int32_t> decimals = hit ? hit.Unit->MappedDecimals(hit.Index) : std::nullopt;
    // Empty when the lookup found nothing or the unit has no decimals for this index. The value is
    // then dropped without a trace.
    if (!decimals)
        return {};
    // Declared outside the try block because the error trace below prints it.
    double value = FloatArg(args, 2);
    try {
        TDAQData record;
        // The script has to pass argument 5 as true for a valid sample; left out, it reads as
        // false and the record is stored as dsNoSample.
        record.State = BoolArg(args, 5) ? dsValid : dsNoSample;
        switch (FIOWizardType) {
        case iwPLCTags:
            record.Decimals = *decimals;
            // PLC values arrive as whole numbers with an implied decimal point: 1234 with 2
            // decimals is stored as 12.34, and 1234.9 gives the same because the fraction is cut
            // first. The cap of 18 limits the divisor only, not record.Decimals. With 0 decimals
            // the value stays as it is.
            if (record.Decimals > 0)
                value = std::trunc(value) / std::pow(10.0, std::min(record.Decimals, 18));
            break;
        case iwManualTags:
            record.Decimals = *decimals;
            break;
        default: {
            const int decimal = IntArg(args, 3);
            // A decimal argument of -4 selects the tag's own decimals, and any other number is
            // used directly: for a tag with 2 decimals, -4 gives 2 and 3 gives 3. The value itself
            // is not scaled here.
            record.Decimals = decimal == -4 ? *decimals : decimal;
            break;
        }
        }
        record.Value = value;
        record.SetText(TextArg(args, 4).substr(0, MessageChars));
        hit.Unit->StoreSample(hit.Index, record, hit.Collecting);
    } catch (const std::exception& e) {
        SP_TRACE(2, "TScriptDevice::SetIODAQData", "%s, %s, Error Script Map Save : %d, %f, %d, %s",
                 FPortName.c_str(), FFileName.c_str(), hit.Index, value, *decimals, e.what());
    }
    return {};
}

std::vector<uint8_t> TScriptDevice::FrameOf(const QVScriptValue& array, int size, const char* method) const {
    const QVScriptArray* items = array.Array();
    const int available = items ? static_cast<int>(items->Items.size()) : 0;
    if (size > available)
        SP_TRACE(2, method, "%s, %s, frame size %d is more than the array's %d elements: %d sent",
                 FPortName.c_str(), FFileName.c_str(), size, available, available);
    // The frame is as long as the shorter of the two: size 10 with 8 elements gives 8 bytes. A
    // value that is no array counts as 0 elements, so the loop does not run and items is not used
    // while null.
    const int count = std::min(size, available);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const QVScriptValue& item = items->Items[std::size_t(i)];
        // A float loses its fraction, and one that is not finite becomes 0, because casting it to
        // an integer is undefined. Text and empty values become 0 as well.
        const int64_t word = item.IsInt() ? item.Int()
                             : item.IsFloat()
                                 ? (std::isfinite(item.Float()) ? static_cast<int64_t>(item.Float()) : 0)
                             : item.IsBool() ? (item.Bool() ? 1 : 0)
                                             : 0;
        // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
        bytes[std::size_t(i)] = static_cast<uint8_t>(static_cast<uint32_t>(word) & 0xFF);
    }
    return bytes;
}

QVScriptValue TScriptDevice::SetCommWrite(const std::vector<QVScriptValue>& args, bool property) {
    const char* method = property ? "TScriptDevice::SetPropWrite" : "TScriptDevice::SetCommWrite";
    // The index and the array's upper bound are read before the try block so that the error trace
    // can print them.
    const int index = IntArg(args, 1);
    const QVScriptArray* array = args.size() > 2 ? args[2].Array() : nullptr;
    const int upper = array ? static_cast<int>(array->High()) : -1;
    try {
        const int unit = IntArg(args, 0);
        const int size = IntArg(args, 3);
        // Nothing to send counts as success. The test also protects args[2] below: a size above 0
        // means argument 3 exists, and so argument 2 does too.
        if (size <= 0)
            return true;
        std::vector<uint8_t> bytes = FrameOf(args[2], size, method);
        const int frameTime = IntArg(args, 4);
        const int timeout = IntArg(args, 5);
        const int interval = IntArg(args, 6);
        const int handle = IntArg(args, 7);
        // The completion is fetched now and travels with the request, because the write functions
        // remove the handle as soon as the script call returns, which may be before the frame is
        // sent.
        const TTxCompletion completion = FindWriteHandle(handle);
        const int mode = property ? 0 : IntArg(args, 8);
        if (property)
            SP_TRACE(0, method, "%s, %s, Tx : %x, %d, %d, %d, %p, %x, %d", FPortName.c_str(),
                     FFileName.c_str(), static_cast<unsigned>(unit), index, upper, size,
                     static_cast<void*>(FComm), static_cast<unsigned>(handle), completion ? 1 : 0);
        else
            SP_TRACE(0, method, "%s, %s, Tx : %x, %d, %d, %d, %p, %x, %d, %d, %d", FPortName.c_str(),
                     FFileName.c_str(), static_cast<unsigned>(unit), index, upper, size,
                     static_cast<void*>(FComm), static_cast<unsigned>(handle), completion ? 1 : 0, mode,
                     frameTime);
        if (!FComm)
            return true;
        const TScriptCall* current = CurrentCall();
        // The callbacks may run after this script call has ended, so they capture a copy of its
        // context and not a pointer to it. They then reach the same tags and keep the same write
        // flag.
        const TScriptCall call = current ? *current : TScriptCall{};
        TScriptTxInfo request;
        request.Unit = unit;
        request.Owner = this;
        request.Name = FFileName;
        request.IoIndex = index;
        request.Bytes = std::move(bytes);
        if (property)
            request.PreSend = [this, call](int i) { OnPropWriteStart(i, call); };
        else
            request.PreSend = [this, call](int i) { OnCommWriteStart(i, call); };
        request.Receive = [this, call](int u, const QVScriptValue& data) {
            return OnRxProtocol(u, data, call);
        };
        request.ResultValue = [this, call] { return GetRxData(call); };
        request.FrameTime = frameTime;
        request.Timeout = timeout;
        request.Interval = interval;
        request.Completion = completion;
        // The callbacks enter the script through CallScript and need the device's lock. It is
        // given up while FComm takes the request, since a callback on another thread would
        // otherwise wait for a lock held here. Property writes come this way whatever the mode.
        if (property || mode == 0) {
            Unlocked([&] { FComm->addSendData(std::move(request), call.WriteFlag); });
        } else {
            // Any other mode passes the queue by and sends directly; the script's interval is then
            // replaced by -1.
            request.Interval = -1;
            auto direct = std::make_shared<TScriptTxInfo>(std::move(request));
            Unlocked([&] { FComm->SendData(direct, FFileName, std::string(), -1); });
        }
        return true;
    } catch (const std::exception& e) {
        SP_TRACE(2, method, "%s, %s, Error %s : %s, %d, %d", FPortName.c_str(), FFileName.c_str(),
                 property ? "SetPropWrite" : "SetCommWrite", e.what(), index, upper);
        return false;
    }
}
