/*
 * Builds a unit's tags from its device's definitions and carries values both ways between them and
 * the script. SetDAQRun opens a shared memory map for each read tag, and StoreSample then puts
 * reported values through the tag's expression and mark into that map and, while collecting, the
 * log. Writes go the other way: a tag's write closure enters callSetWrite, which passes the device
 * a lookup that leads back to GetWriteIO. A tag's position ties these paths together, so the tag
 * and record lists must stay in step. FMapLock guards the maps against samples arriving while a
 * run starts or ends.
 */
#include "ClsScriptUnit.h"

#include <QLabel>
#include <QWidget>
#include <cstdio>

#include "ClsDaqMM.h"
#include "ClsSampleRecord.h"
#include "ClsSharedMem.h"
#include "ClsValueList.h"
#include "QVMainThread.h"
#include "QVNumText.h"
#include "SerialPlayConst.h"

using namespace SerialPlay;

TScriptUnit::TScriptUnit(TScriptDevice* device)
    : FDevice(device), FFrameTime(DefaultFrameTimeMs), FInterval(DefaultIntervalMs) {
    FHandle = device->RegisterUnit(this);
    // The closures are bound to this object and the accessors hand out their addresses, so the
    // unit must stay where it was made for as long as a script may hold one.
    FRawWriteClosure = MakeClosure<TScriptRawWriteEvent, &TScriptUnit::SendRawWrite>(this);
    FUrgentWriteClosure = MakeClosure<TScriptUrgentWriteEvent, &TScriptUnit::SendUrgentWrite>(this);
    FMotionWriteClosure = MakeClosure<TScriptMotionWriteEvent, &TScriptUnit::SendMotionWrite>(this);
    FReadCallbackClosure = MakeClosure<TScriptReadCallbackEvent, &TScriptUnit::ReadCallback>(this);
    const TTList<TIOList*>& definitions = device->TagDefinitions();
    // Tag i and record i are made in the same pass, so both lists start with equal length and one
    // index finds a tag and its record.
    for (int i = 0; i < definitions.count; ++i) {
        const TIOList& definition = *definitions[i];
        TIOList* tag = CreateIO(i);
        tag->SourceName = definition.SourceName;
        tag->SignalType = definition.SignalType;
        tag->Access = definition.Access;
        tag->ValueList = definition.ValueList; // the definition's list, not a copy
        tag->Decimals = definition.Decimals;
        tag->ParamType = definition.ParamType;
        tag->DataType = definition.DataType;
        tag->Unit = definition.Unit;
        tag->Min = definition.Min;
        tag->Max = definition.Max;
        tag->Description = definition.Description;
        FTags.Add(tag);
        FTagData.Add(NewRecord(tag));
    }
}

TScriptUnit::~TScriptUnit() {
    // The grid outlives the plug-in's code: its handler is taken back while it is still this unit's.
    if (auto* grid = static_cast<TClsValueList*>(FHookedGrid.data()))
        if (const TEnterHook* hook = grid->OnEnterIndex.target<TEnterHook>(); hook && hook->Unit == this)
            grid->OnEnterIndex = {};
    TScriptComm* comm = FDevice->Comm();
    // First no lookup finds the unit any more, and a read handler call that found it has ended.
    FDevice->UnregisterUnit(FHandle);
    if (comm)
        comm->WaitReceivers();
    // The maps go before the tags, because clearDAQRunIO walks FTags to take the map pointers
    // back.
    clearDAQRunIO();
    for (int i = FTags.count - 1; i >= 0; --i) {
        // Sends are addressed by handle and position, so those of a position are deleted before
        // its tag is freed.
        if (comm)
            comm->delSendData(FHandle, i);
        // Deleted directly and not through FreeTag: value lists of the unit's own are still in
        // FOwnLists and end with the members.
        delete FTags[i];
        if (i < FTagData.count)
            delete FTagData[i];
    }
    // Frees records beyond the last tag. With 3 tags and 5 records, the loop above frees records
    // 2, 1 and 0, and this one frees 4 and 3.
    for (int i = FTagData.count - 1; i >= FTags.count; --i)
        delete FTagData[i];
    FTags.Clear();
    FTagData.Clear();
    FPLCManager.reset();
    FManualManager.reset();
}

TIOList* TScriptUnit::CreateIO(int index) {
    // Each active word is allocated by itself, so the pointer kept in the tag stays valid when the
    // vector grows. It starts at -1 and SetDAQRun may set it to 1.
    FTagStates.push_back(std::make_unique<int32_t>(-1));
    auto* tag = new TIOList();
    tag->Use = 1;
    tag->Active = FTagStates.back().get();
    tag->IONumber = index;
    // The position serves as a name until the caller sets a better one: tag 3 is called "3". The
    // constructor overwrites it from the definition.
    tag->SourceName = std::to_string(index);
    tag->SignalType = stAnalog;
    tag->InUse = 0;
    tag->Flag2 = 0;
    SetTagWrite(*tag);
    return tag;
}

void TScriptUnit::SetTagWrite(TIOList& tag) {
    tag.OnWrite = MakeClosure<TIOSetWriteEvent, &TScriptUnit::callSetWrite>(this);
}

// ---- connect and run

void TScriptUnit::SetConnect(bool connect) {
    if (!FUse)
        return;
    TPropList* page = FDevice->PropList();
    if (connect) {
        // A second connect leaves at once, so the list of read tags stays as it was at the first;
        // a disconnect must come between for tag changes to be counted.
        if (FConnectState == 1)
            return;
        if (page)
            for (TPropValue* row : *page)
                row->Greyed = true;
        FReadTagNames.clear();
        FReadTagCount = 0;
        for (const TIOList* tag : FTags) {
            if (!IsReadTag(*tag))
                continue;
            // Each name brings its own separator and the last one is cut off below: tags A and B
            // give "A;B;", then "A;B" with a count of 2.
            FReadTagNames += tag->SourceName + ";";
            ++FReadTagCount;
        }
        // With no read tag the string is empty, and pop_back on an empty string is undefined.
        if (!FReadTagNames.empty())
            FReadTagNames.pop_back();
        FConnectState = 1;
    } else {
        if (page)
            for (TPropValue* row : *page)
                row->Greyed = false;
        // The names and count of the read tags are kept after a disconnect; the next connect
        // rebuilds them.
        FConnectState = 0;
    }
    RepaintNode();
}

void TScriptUnit::RepaintNode() {
    if (!FTree || !FNode)
        return;
    auto* tree = static_cast<QWidget*>(FTree);
    const auto repaint = [tree] { tree->update(); };
    // Qt allows widgets to be touched on the main thread only, so a call from another thread posts
    // the repaint there.
    if (IsMainThread())
        repaint();
    else
        PostToMainThread(repaint);
}

void TScriptUnit::SetDAQRun(bool run, int type) {
    if (!FUse)
        return;
    // Only -1 refuses a run here. State 0, which a disconnect leaves, passes.
    if (FConnectState == -1) {
        SP_TRACE(2, "TScriptUnit::SetDAQRun", "Connect be not Checked : %d", FConnectState);
        return;
    }
    if (!run) {
        clearDAQRunIO();
        return;
    }
    // Pause and resume leave the open maps and the log's channels untouched.
    if (type == drPause || type == drResume)
        return;
    // A run started again while its maps are open (a second run, a port's walk after its link came
    // back) takes them again: closed here, made anew or taken from the readers that hold them.
    clearDAQRunIO();
    // Channels are set for all tags, not just the read tags, because StoreSample appends to the
    // log by tag position. They are in place before the first map opens and samples can get
    // through.
    FLog.SetChannels(FTags.count, [this](int io, TLogChannel& channel) { DescribeChannel(io, channel); });
    int made = 0;
    for (int i = 0; i < FTags.count; ++i) {
        if (!IsReadTag(*FTags[i]))
            continue;
        // One failing tag ends the whole start. addDAQRunIO has by then closed the maps of the
        // tags before it, so no half-open run is left to clean up here.
        if (!addDAQRunIO(i)) {
            SP_TRACE(2, "TScriptUnit::SetDAQRun", "add daqrun_io fail : %d, %s", i,
                     FTags[i]->TagName.c_str());
            return;
        }
        ++made;
    }
    if (made == 0) {
        clearDAQRunIO();
        SP_TRACE(2, "TScriptUnit::SetDAQRun", "daqrun fail : %d, %s", FTags.count,
                 FDevice->FileName().c_str());
        return;
    }
    // Reached only when every read tag has its map. A record marked 1 sets its tag's active word
    // to 1, and the mark is then cleared so that it acts once. The loop covers all records, also
    // those of tags that are not read.
    for (int i = 0; i < FTagData.count; ++i) {
        TPLCTagData& record = *FTagData[i];
        if (record.ErrorMark == 1 && record.Tag && record.Tag->Active)
            *record.Tag->Active = 1;
        record.ErrorMark = 0;
    }
    SP_TRACE(0, "TScriptUnit::SetDAQRun", "%x, script device unit, daqrun ok : %d, %s",
             static_cast<unsigned>(FHandle), FTags.count, FDevice->FileName().c_str());
}

bool TScriptUnit::addDAQRunIO(int index) {
    TIOList* tag = Tag(index);
    if (!tag)
        return false;
    // StoreSample marks samples by this state, so an error or alarm from the last run must not
    // carry over to the new one.
    if (TPLCTagData* record = TagRecord(index))
        record->TagState = 0;
    if (!tag->HasGuid) { // a map needs a name of its own
        tag->Guid = NewGuid();
        tag->HasGuid = true;
    }
    // Taken before the map is made, so the traces below show the name asked for even when the tag
    // ends up with another.
    const std::string id = GuidToText(tag->Guid);
    TDAQMapHeader header = TDAQMapHeader::Make(tag->Guid, DAQWriterSerialPlay, DAQRingSerialPlay);
    SP_TRACE(0, "TScriptUnit::addDAQRunIO", "script unit SetOpenMemory, %s, %s", tag->TagName.c_str(),
             id.c_str());
    auto map = std::make_unique<TSharedMem>();
    if (!map->MakeOwnMapFile(header)) {
        // Must be called without FMapLock held: clearDAQRunIO locks it, and a std::mutex cannot be
        // locked twice by one thread. The local map is not in FMaps yet, so its error can still be
        // read afterwards.
        clearDAQRunIO();
        SP_TRACE(2, "TScriptUnit::addDAQRunIO", "script unit MakeMapFile fail!, %s, %s, error=%d",
                 tag->TagName.c_str(), id.c_str(), map->LastError());
        return false;
    }
    if (!(header.Guid == tag->Guid)) { // another writer (the same project open twice) has that map
        SP_TRACE(2, "TScriptUnit::addDAQRunIO", "script unit map of %s is written by %s; own map %s",
                 tag->TagName.c_str(), TSharedMem::ProcessText(map->OtherWriter()).c_str(),
                 GuidToText(header.Guid).c_str());
        // The tag takes over the name really used, since the writer below opens the map by it and
        // the next run asks for it again.
        tag->Guid = header.Guid;
    }
    auto writer = std::make_unique<TClsDaqMM>();
    writer->SetNoBuffer(true);
    // A map of the last run that its readers still hold keeps its records: the new ones follow.
    if (!writer->SetOpenMemory(!map->Reused(), tag->Guid)) {
        // This map is not in FMaps yet, so clearDAQRunIO would not reach it and it is closed by
        // hand.
        map->CloseMapFile();
        clearDAQRunIO();
        SP_TRACE(2, "TScriptUnit::addDAQRunIO", "script unit SetOpenMemory fail!, %s, %s",
                 tag->TagName.c_str(), id.c_str());
        return false;
    }
    {
        // The lock covers just the publishing. A sample arriving earlier finds no DataMap and is
        // dropped; one arriving later finds a writer that is fully open.
        std::lock_guard lock(FMapLock);
        tag->DataMap = writer.get();
        FMaps.push_back(std::move(map));
        FWriters.push_back(std::move(writer));
    }
    SetTagWrite(*tag);
    SP_TRACE(0, "TScriptUnit::addDAQRunIO", "script unit SetOpenMemory ok!, %s, %s", tag->TagName.c_str(),
             id.c_str());
    return true;
}

// Pointers are cleared first, then the writers close, then the maps they write to, newest first in
// both cases. With nothing open it does nothing, so callers use it freely before a start and after
// a failure.
void TScriptUnit::clearDAQRunIO() {
    std::lock_guard lock(FMapLock);
    for (TIOList* tag : FTags)
        tag->DataMap = nullptr;
    while (!FWriters.empty()) {
        FWriters.back()->CloseMap();
        FWriters.pop_back();
    }
    while (!FMaps.empty()) {
        FMaps.back()->CloseMapFile();
        FMaps.pop_back();
    }
}

int TScriptUnit::MapCount() const {
    std::lock_guard lock(FMapLock);
    return static_cast<int>(FMaps.size());
}

// Tag itself takes no lock. This and the next queries wrap it in FMapLock, which EditTags also
// holds, so another thread does not look into a list while it changes.
bool TScriptUnit::HasTag(int index) const {
    std::lock_guard lock(FMapLock);
    return Tag(index) != nullptr;
}

bool TScriptUnit::TagInUse(int index) const {
    std::lock_guard lock(FMapLock);
    const TIOList* tag = Tag(index);
    return tag && tag->InUse != 0;
}

std::optional<int32_t> TScriptUnit::MappedDecimals(int index) const {
    std::lock_guard lock(FMapLock);
    const TIOList* tag = Tag(index);
    // An empty result means no tag or no open map, which a caller can tell from a tag with 0
    // decimals.
    if (!tag || !tag->DataMap)
        return std::nullopt;
    return tag->Decimals;
}

bool TScriptUnit::HasMap(int index) const {
    std::lock_guard lock(FMapLock);
    const TIOList* tag = Tag(index);
    return tag && tag->DataMap;
}

void TScriptUnit::StoreSample(int index, TDAQData& record, bool collecting) {
    // Held to the end, so clearDAQRunIO cannot close the writer between the DataMap check and
    // SetData.
    std::lock_guard lock(FMapLock);
    TIOList* tag = Tag(index);
    if (!tag || !tag->DataMap)
        return;
    // The caller's record is changed in place: first the expression is applied to it, then the
    // mark. Map and log therefore receive the same finished record.
    TSampleRecord::ApplyExpression(tag->ReadExpression, tag->ReadDecimals, record);
    const TPLCTagData* data = TagRecord(index);
    // A tag without a record counts as state 0, neither error nor alarm.
    const int state = data ? data->TagState : 0;
    if (state == 1)
        SP_TRACE(2, "TScriptDevice::saveDAQMM", "error tag");
    else if (state == 2)
        SP_TRACE(2, "TScriptDevice::saveDAQMM", "alarm tag");
    TSampleRecord::MarkTag(state, record);
    static_cast<TClsDaqMM*>(tag->DataMap)->SetData(sizeof record, &record);
    // The log's buffers are filled with the map lock held. Code that holds the log's lock must not
    // wait for the map lock, or the two threads could block each other.
    if (collecting)
        FLog.Append(index, record);
}

// ---- writes

int TScriptUnit::callSetWrite(TIOList* tag, int, const QVariant& value, TIOWriteResult completion) {
    // The position is looked up by pointer at each write, so the closure still finds the right
    // index after tags have been moved.
    const int index = FTags.IndexOf(tag);
    // Stays empty when the host gave no completion, so the device can test for one and not call
    // through to nothing.
    TTxCompletion done;
    if (completion)
        done = [completion](int status, int detail, const QVariant& result) {
            completion(status, detail, result);
        };
    const TScriptTagLookup lookup = [this](int unit, int i) { return GetWriteIO(unit, i); };
    switch (FDevice->IOWizardType()) {
    case iwScriptTags:
        return FDevice->Call_DAQIOWrite(FHandle, index, lookup, value, done) ? 1 : 0;
    // PLC writes also carry the record's station, device and address. Without a record these are
    // 0, an empty text and 0.
    case iwPLCTags: {
        const TPLCTagData* record = TagRecord(index);
        return FDevice->Call_DAQIOWritePLC(FHandle, index, lookup, value, done, record ? record->Station : 0,
                                           record ? record->Device : std::string(),
                                           record ? record->Address : 0)
                   ? 1
                   : 0;
    }
    default:
        return 0; // manual tags are not written
    }
}

TScriptTagHit TScriptUnit::GetWriteIO(int, int index) {
    // The unit number is ignored and a position outside the list gives an empty hit. The
    // collecting flag is read at the moment of the lookup, not when the write was queued.
    return Tag(index) ? TScriptTagHit{this, index, FLog.Collecting()} : TScriptTagHit{};
}

int TScriptUnit::SendRawWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                              TIOWriteResult completion) {
    return QueueRawWrite(bytes, length, frameTimeMs, timeoutMs, completion, TRawTxKind::Ordinary);
}

int TScriptUnit::SendUrgentWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                                 TIOWriteResult completion) {
    return QueueRawWrite(bytes, length, frameTimeMs, timeoutMs, completion, TRawTxKind::Urgent);
}

int TScriptUnit::SendMotionWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                                 TIOWriteResult completion) {
    return QueueRawWrite(bytes, length, frameTimeMs, timeoutMs, completion, TRawTxKind::Motion);
}

int TScriptUnit::QueueRawWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                               TIOWriteResult completion, TRawTxKind kind) {
    TTxCompletion done;
    if (completion)
        done = [completion](int status, int detail, const QVariant& result) {
            completion(status, detail, result);
        };
    FDevice->AddRawTx(
        FHandle, bytes, length, frameTimeMs, timeoutMs, done,
        [this](int unit, int i) { return GetWriteIO(unit, i); }, kind);
    // Says that the bytes were handed to the device, not that they were sent; the outcome reaches
    // the caller through the completion.
    return 1;
}

// ---- the unit page

void TScriptUnit::BuildPropList(TPropList& list) {
    list.Clear();
    // Fixed rows come first and script rows after them, the order in which OnPropertyChange turns
    // an index back into a row. The rows are the device's own objects, so what is set on them here
    // shows wherever they are listed.
    for (TPropValue* item : FDevice->FixedUnitItems())
        list.Add(item);
    for (TPropValue* item : FDevice->PropPage()) {
        // Script rows can be edited only while the unit is connected; the fixed rows keep their
        // setting.
        item->Enabled = FConnectState == 1;
        list.Add(item);
    }
}

void TScriptUnit::SetPropValues(TPropList& list) {
    // Each row is checked by itself, so a shorter list is filled as far as it goes.
    if (list.count > urName)
        list[urName]->SetValue(FName);
    if (list.count > urFrameTime)
        list[urFrameTime]->SetValue(std::to_string(FFrameTime));
    if (list.count > urInterval)
        list[urInterval]->SetValue(std::to_string(FInterval));
}

void TScriptUnit::HookValueList() {
    if (TClsValueList* grid = FDevice->ValueList()) {
        // Replaces whatever handler the grid had. When another unit hooks the grid later, the
        // destructor sees that unit in the hook and leaves it in place.
        grid->OnEnterIndex = TEnterHook{this};
        // A QPointer turns null when the grid is destroyed, so the destructor does not touch a
        // dead widget.
        FHookedGrid = grid;
    }
}

void TScriptUnit::OnValueListSelect(TPropValue* row, int index) {
    auto* panel = qobject_cast<QLabel*>(FDevice->StatusPanel());
    if (!panel)
        return;
    if (row && row->Marker) {
        panel->setStyleSheet("color: red");
        panel->setText(" comm error!");
        return;
    }
    // Clears what an earlier row left, so a row without a range shows an empty panel.
    panel->setStyleSheet("color: white");
    panel->setText(QString());
    const TIOList* io = FDevice->GetPropIO(index);
    // The test relies on the order of the type constants: a range is shown just for types from
    // patInt8 to patFloat.
    if (!io || io->ParamType < patInt8 || io->ParamType > patFloat)
        return;
    const auto fixed = [io](double value) {
        char text[64];
        // Decimals are held to 0 through 18, and snprintf cuts longer text to fit the buffer. With
        // a first text of "Range", 1 decimal, limits 0 and 50 and unit V, the panel reads "Range :
        // 0.0 ~ 50.0 V".
        std::snprintf(text, sizeof text, "%.*f", std::clamp(io->Decimals, 0, 18), value);
        return std::string(text);
    };
    const std::vector<std::string>* texts = FDevice->Texts();
    const std::string first = texts && !texts->empty() ? (*texts)[0] : std::string();
    panel->setText(
        QString::fromStdString(first + " : " + fixed(io->Min) + " ~ " + fixed(io->Max) + " " + io->Unit));
}

TPropChangeResult TScriptUnit::OnPropertyChange(TPropValue* row, int index, TPropChangeType type) {
    // Without a row, the index finds it: first among the fixed rows, then in the script page
    // counted from urFirstScriptRow, so urFirstScriptRow + 2 is page row 2. An index that fits
    // neither is accepted without effect.
    if (!row) {
        TPropList& fixed = FDevice->FixedUnitItems();
        TPropList& page = FDevice->PropPage();
        row = index >= 0 && index < fixed.count ? fixed[index]
              : index >= urFirstScriptRow && index - urFirstScriptRow < page.count
                  ? page[index - urFirstScriptRow]
                  : nullptr;
        if (!row)
            return crSuccess;
    }
    const auto reportChange = [&] {
        if (FPropResult)
            FPropResult(row, index, static_cast<TPropChangeType>(crUpdate), nullptr);
    };
    switch (index) {
    case urGeneral:
        return crSuccess;
    case urName:
        if (type == pcTextCommitted) {
            FName = row->Value;
            RepaintNode();
            reportChange();
        }
        return crSuccess;
    case urAbout:
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    case urFrameTime:
        if (type == pcTextCommitted) {
            // The value is kept in the unit and also handed to the device; the host is told last,
            // when both have it.
            FFrameTime = TextToIntDef(row->Value, DefaultFrameTimeMs);
            FDevice->SetFrametime(FFrameTime);
            reportChange();
        }
        return crSuccess;
    case urInterval:
        if (type == pcTextCommitted) {
            FInterval = TextToIntDef(row->Value, DefaultIntervalMs);
            FDevice->SetIOInterval(FInterval);
            reportChange();
        }
        return crSuccess;
    default:
        break;
    }
    // The device counts script rows from 0, without the fixed rows above them.
    const int position = index - urFirstScriptRow;
    const bool choice = row->Kind == ptCombobox || row->Kind == ptComboEdit;
    // A choice row is written when its text is committed, an entry is picked or it is
    // double-clicked; other events pass without a write.
    if (choice && type != pcTextCommitted && type != pcChoicePicked && type != pcDoubleClick)
        return crSuccess;
    if (row->Kind == ptEdit && type == pcDoubleClick)
        return crSuccess;
    // The check is asked with the position and 0 before anything is sent, and its answer 0 refuses
    // the write. Without a check the write goes ahead.
    if (FWriteCheck && FWriteCheck(position, 0) == 0)
        return crInputError;
    std::string text;
    if (choice) {
        SP_TRACE(0, "TScriptUnit::OnPropertyChange", "property setting start : %d, %d", position,
                 row->ItemIndex);
        // A choice sends its index, not the text shown: ItemIndex 2 goes out as "2".
        text = std::to_string(row->ItemIndex);
    } else {
        text = row->Value;
    }
    const TTxCompletion done = [this](int status, int detail, const QVariant& value) {
        OnPropWriteResult(status, detail, value);
    };
    return static_cast<TPropChangeResult>(FDevice->SetUnitPropChange(
        FHandle, position, [this](int unit, int i) { return GetWriteIO(unit, i); }, done, text));
}

void TScriptUnit::OnPropWriteResult(int status, int, const QVariant&) {
    // Closes what the check began in OnPropertyChange: position -1 marks the call as a result,
    // with 1 for a status of 0 or less and 2 for a positive one.
    if (FWriteCheck)
        FWriteCheck(-1, status <= 0 ? 1 : 2);
}

void TScriptUnit::OpenTagTypeEditor() {
    if (!FManagerFactory)
        return;
    const bool plc = FDevice->IOWizardType() == iwPLCTags;
    // A reference to the slot, so the manager made below is kept there and used again the next
    // time. PLC and manual tags have one each, as the device's type can select either.
    std::unique_ptr<TTagTypeManager>& manager = plc ? FPLCManager : FManualManager;
    if (!manager)
        manager = FManagerFactory(plc);
    if (!manager)
        return;
    // The input is built anew for each edit, so a kept manager gets the current name, texts and
    // host callbacks.
    manager->Edit(TagManagerInput());
    Renumber();
}

TTagManagerInput TScriptUnit::TagManagerInput() {
    const bool plc = FDevice->IOWizardType() == iwPLCTags;
    TTagManagerInput input;
    input.UnitName = FName;
    input.Texts = FTexts;
    // The manager works on the unit's own lists, not on copies, and the callbacks below capture
    // this unit, so the input must not be used after the unit ends.
    input.Tags = &FTags;
    input.Records = &FTagData;
    input.NewTag = [this](int position) { return CreateIO(position); };
    input.HostTag = FDevice->MessageClosure();
    input.HostKey = FLinkData;
    input.UnitChanged = FPropResult;
    input.Devices = plc ? &FDevice->IOPLCDevice() : nullptr;
    // Changes to the lists have to go through this callback, as it takes the locks that keep other
    // threads out.
    input.Apply = [this](const std::function<void()>& change) { EditTags(change); };
    input.FreeTag = [this](TIOList* tag) { FreeTag(tag); };
    input.OwnList = [this](TIOList& tag) { return OwnValueList(tag); };
    return input;
}

void TScriptUnit::EditTags(const std::function<void()>& change) {
    // The guard's lock is taken first and the map lock inside it. The change runs with both held,
    // so it must not call methods that take the map lock, such as HasTag or clearDAQRunIO.
    const auto locked = [this, &change] {
        std::lock_guard lock(FMapLock);
        change();
    };
    if (FEditGuard)
        FEditGuard(locked);
    else
        locked();
}

TTList<TListTypeValue>* TScriptUnit::OwnValueList(TIOList& tag) {
    std::unique_ptr<TTList<TListTypeValue>>& own = FOwnLists[&tag];
    // A tag pointing to no list or to the device's shared one gets a new empty list, so editing it
    // leaves other units' tags alone. Entries are not copied over; a caller that wants them must
    // read them first.
    if (!own || tag.ValueList != own.get()) {
        own = std::make_unique<TTList<TListTypeValue>>();
        tag.ValueList = own.get();
    }
    return own.get();
}

void TScriptUnit::FreeTag(TIOList* tag) {
    if (!tag)
        return;
    // The entry is keyed by the tag's address. Left behind, it could be taken for that of a later
    // tag allocated at the same place.
    FOwnLists.erase(tag);
    delete tag;
}

void TScriptUnit::Renumber() {
    for (int i = 0; i < FTags.count; ++i) {
        // After tag 1 of 4 is removed, the former tags 2 and 3 become 1 and 2, and their numbers
        // must follow.
        FTags[i]->IONumber = i;
        SetTagWrite(*FTags[i]);
        // A cleared mark means the next run start does not set that tag's active word.
        if (TPLCTagData* record = TagRecord(i))
            record->ErrorMark = 0;
    }
}

// ---- host records

void TScriptUnit::GetUnitInfo(TPinUnitInfo& info) {
    // The host gets the addresses of the unit's fields and so sees later changes without asking
    // again; they hold only while the unit lives.
    info.Node = &FNode;
    info.IOList = &FTags;
    info.UnitMenu = FDevice->UnitMenu();
    info.ConnectState = &FConnectState;
    info.UnitPinState = nullptr;
    info.Tree = &FTree;
    info.ModelName = nullptr;
    info.UnitName = &FName;
    info.Progress = nullptr;
    // A lambda without captures can serve as a plain function pointer, so the unit comes in as the
    // untyped first argument.
    info.SetTagList = [](void* unit, TLinkData* link) { static_cast<TScriptUnit*>(unit)->SetLinkData(link); };
    info.Unit = this;
    info.UseUnit = FUse;
}

void TScriptUnit::SetInterval(int intervalMs) {
    FInterval = intervalMs;
    // Updates the stored value and the row shown, if there is one. Unlike a commit on the page,
    // this does not call the device's SetIOInterval.
    if (TPropList* page = FDevice->PropList(); page && page->count > urInterval)
        (*page)[urInterval]->SetValue(std::to_string(intervalMs));
}

void TScriptUnit::SetLinkData(TLinkData* link) {
    FLinkData = link;
}

// ---- value log

void TScriptUnit::SetSaveDataFile(const TLogCommandRecord& command) {
    // The channels are described again before the command, so a log started outside a run start
    // also has the current names and units.
    FLog.SetChannels(FTags.count, [this](int io, TLogChannel& channel) { DescribeChannel(io, channel); });
    FLog.SetSaveDataFile(command);
}

void TScriptUnit::DescribeChannel(int io, TLogChannel& channel) {
    const TIOList* tag = Tag(io);
    // These three are filled before the tag is looked up, so a channel without a tag still names
    // its source.
    channel.KindID = SerialPlay::KindID;
    channel.Address = LogUnitAddress;
    channel.DeviceName = SerialPlay::Name;
    if (!tag)
        return;
    channel.SourceName = tag->SourceName;
    channel.TagName = tag->TagName;
    // The user's unit wins over the definition's: "kPa" set over "bar" logs as "kPa", and an empty
    // one falls back to "bar".
    channel.Unit = tag->UserUnit.empty() ? tag->Unit : tag->UserUnit;
    channel.Description = tag->Description;
    channel.SignalKind = tag->SignalType;
    channel.DataType = tag->ParamType;
    channel.Decimals = tag->Decimals;
    channel.ValueList = tag->ValueList;
    channel.IO = const_cast<TIOList*>(tag);
    // List and Bool tags show their values' names, other tags their values.
    channel.RowNames =
        tag->ParamType == patList || tag->ParamType == patBool ? TLogChannel::rnAlways : TLogChannel::rnNever;
}
