/*
 * Runs the polling cycle of the scripted devices and feeds what the port receives to their
 * scripts. OnDAQExecute walks devices and units under FDeviceLock, gives due units to PollUnit,
 * sends queued writes in between through setIOOutValue and returns the time until the next unit is
 * due. On the receive side OnReadEvent takes one view of the current exchange and the streams and
 * hands it to ReceiveBytes or ReceiveCan, which run the receive steps and complete the reply. The
 * streams they see are a list built by setReadContinueEvent, so changed continuous tags count
 * after its next call.
 */
#include "CslScriptCommExecute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ClsScriptUnit.h"
#include "SerialPlayConst.h"

using namespace SerialPlay;

namespace {

std::string HexBytes(const uint8_t* bytes, int count) {
    std::string text;
    // Two digits, a blank and the terminating zero fill the four characters exactly. The bytes 10
    // and 255 give "0A FF ", with the blank at the end.
    char digits[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

uint32_t LittleEndian32(const uint8_t* bytes) {
    // The first byte is the lowest: 78 56 34 12 gives 0x12345678. Widening before the shift keeps
    // a top byte of 0x80 or more out of the sign bit of an int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The unit a stream's bytes are given with: the unit being polled when it is one of the device's
// units with continuous tags, else the first of them.
int StreamUnit(const TScriptStreamReceiver& stream, int sendingUnit) {
    if (std::find(stream.Units.begin(), stream.Units.end(), sendingUnit) != stream.Units.end())
        return sendingUnit;
    return stream.Units.empty() ? 0 : stream.Units.front();
}

} // namespace

TScDevice::~TScDevice() {
    // The units go before the device because they hold a pointer to it, which must stay valid
    // while they are destroyed.
    for (int i = Units.count - 1; i >= 0; --i)
        delete Units[i];
    Units.Clear();
    Device.reset();
}

TScriptCommExecute::TDeviceEdit::TDeviceEdit(TScriptCommExecute& comm) {
    // The count goes up before the wait for the lock and down once the lock is held, so the thread
    // holding it can see that an edit is waiting.
    ++comm.FEditWaiting;
    lock = std::unique_lock(comm.FDeviceLock);
    --comm.FEditWaiting;
}

TScriptCommExecute::TScriptCommExecute() {
    // The handler captures this object, which is why the destructor starts with Shutdown.
    SetCycleHandler([this] { return OnDAQExecute(); });
    SetUnitCounterLookup(&TScriptCommExecute::GetUnitCounter);
}

TScriptCommExecute::~TScriptCommExecute() {
    Shutdown();
    // The devices are not owned here and may live on, so their pointer back to this object is
    // cleared.
    if (FDevices)
        for (TScDevice* entry : *FDevices)
            if (entry && entry->Device)
                entry->Device->SetComm(nullptr);
}

TScriptTagHit TScriptCommExecute::getUnitIO(const TScriptDevice& device, int unit, int index) {
    TScriptUnit* found = device.FindUnit(unit);
    if (!found || !found->HasTag(index)) // also from the port's thread, while a manager edits
        return {};
    return TScriptTagHit{found, index, found->Log().Collecting()};
}

// Finds the stopwatch of the unit a request belongs to, or null if the request has no owner or its
// unit is gone. The pointer leads into the unit itself and is valid no longer than the unit.
TUnitStopwatch* TScriptCommExecute::GetUnitCounter(const TScriptTxInfo& request) {
    const auto* device = static_cast<const TScriptDevice*>(request.Owner);
    TScriptUnit* unit = device ? device->FindUnit(request.Unit) : nullptr;
    return unit ? &unit->Stopwatch() : nullptr;
}

// ---- the cycle

double TScriptCommExecute::OnDAQExecute() {
    // The lock is held for the whole pass, so units and tags cannot change while they are walked.
    // The result is in milliseconds: -1 when there are no devices or no unit in use, 0 when the
    // pass ended early, otherwise the wait until the next unit is due.
    std::unique_lock lock(FDeviceLock);
    if (!FDevices)
        return -1;
    for (int d = 0; d < FDevices->count; ++d) {
        TScDevice& entry = *(*FDevices)[d];
        TScriptDevice& device = *entry.Device;
        for (int u = 0; u < entry.Units.count; ++u) {
            TScriptUnit& unit = *entry.Units[u];
            // The try block covers a single unit, so an error in one script is traced and the next
            // unit still gets its turn.
            try {
                if (!unit.Use())
                    continue;
                // Cutting off the fraction makes a unit due when less than 1 ms remains. With an
                // interval of 100, 98.9 ms elapsed leaves 1.1, cut to 1, and the unit waits; 99.2
                // ms leaves 0.8, cut to 0, and it is polled.
                if (std::trunc(unit.Interval() - unit.Stopwatch().ElapsedMs()) > 0) {
                    if (PassEnds())
                        return 0;
                    continue;
                }
                PollUnit(device, unit);
                if (PassEnds())
                    return 0;
                // Writes queued meanwhile go out between units and need not wait for the end of
                // the pass.
                setIOOutValue();
            } catch (const std::exception& e) {
                SP_TRACE(2, "TScriptCommExecute::OnDAQExecute", "script device error : %s, unit=%d, %s",
                         device.FileName().c_str(), u, e.what());
            } catch (...) {
                SP_TRACE(2, "TScriptCommExecute::OnDAQExecute", "script device error : %s, unit=%d",
                         device.FileName().c_str(), u);
            }
        }
        if (PassEnds())
            return 0;
        setIOOutValue();
    }
    // The earliest unit falls due once more than its interval less 1 ms has passed.
    double next = -1;
    for (const TScDevice* entry : *FDevices)
        for (TScriptUnit* unit : entry->Units) {
            if (!unit->Use())
                continue;
            // The extra 0.01 puts the wake-up just past the limit of the test above. With an
            // interval of 100 and 40 elapsed the wait is 59.01; at 99.01 elapsed 0.99 remains,
            // which is cut to 0, so the unit is due. An overdue unit gives 0.
            const double wait = std::max(0.0, unit->Interval() - 1 - unit->Stopwatch().ElapsedMs() + 0.01);
            // A negative next means that no unit in use has been seen yet, so the first wait is
            // taken as it is.
            next = next < 0 ? wait : std::min(next, wait);
        }
    return next;
}

// Reads the unit's tags in the order the device's script sets, repeating failed reads up to a
// limit and sending queued writes between tags. It runs inside OnDAQExecute, under that method's
// lock. Leaving early at PassEnds skips the stopwatch restart at the end.
void TScriptCommExecute::PollUnit(TScriptDevice& device, TScriptUnit& unit) {
    const int handle = unit.Handle();
    SetSendingUnit(handle);
    const uint64_t sentBefore = Transmissions();
    const TScriptTagLookup lookup = [&device](int u, int i) { return getUnitIO(device, u, i); };
    const bool plc = device.IOWizardType() == iwPLCTags;
    int failedIndex = -1, failures = 0;
    for (int i = 0; i < unit.Tags().count; ++i) {
        const TIOList* tag = unit.Tag(i);
        // The range test relies on the order of the access values: those from srtRead to
        // srtReadContinueCallback count as readable. Other tags are passed over without asking the
        // device for a next index.
        if (tag && tag->InUse != 0 && tag->Access >= srtRead && tag->Access <= srtReadContinueCallback) {
            bool read;
            if (plc) {
                const TPLCTagData* record = unit.TagRecord(i);
                // The PLC call carries the address from the tag's record; a tag without one is
                // read with station 0, no device and address 0.
                read = device.Call_DAQIOPLC(handle, i, record ? record->Station : 0,
                                            record ? record->Device : std::string(),
                                            record ? record->Address : 0, 1, lookup);
            } else {
                read = device.Call_DAQIO(handle, i, 1, unit.Name(), lookup);
            }
            int at = i;
            if (read) {
                failedIndex = -1;
                failures = 0;
            } else {
                // Failures are counted for one tag in a row; a failure of another tag starts again
                // at 1.
                failures = failedIndex == i ? failures + 1 : 1;
                failedIndex = i;
                // If tag 3 fails, at becomes 2, the usual next index is 3 and tag 3 is read again.
                // Once the count exceeds MaxReadRepeats, at stays 3 and the usual next index is 4.
                if (failures <= MaxReadRepeats) {
                    --at; // the usual next index reads the same tag again
                } else {
                    SP_TRACE(2, "TScriptCommExecute::OnDAQExecute",
                             "%s, %s, read of tag %d failed %d times: next tag", device.PortName().c_str(),
                             device.FileName().c_str(), i, failures);
                    failedIndex = -1;
                    failures = 0;
                }
            }
            // The device names the index to read next and may jump over tags; an answer of 0 or
            // less ends the unit's pass.
            const int next = device.NextDAQIOIndex(handle, at, lookup);
            if (next <= 0)
                break;
            // One less than the wanted index, because the loop adds one: an answer of 4 sets i to
            // 3 and tag 4 follows.
            i = next - 1;
            if (PassEnds())
                return;
        }
        if (PassEnds())
            return;
        setIOOutValue();
    }
    // A pass that sent nothing waits for the unit's interval, so a script that sends nothing does not
    // make the cycle spin.
    if (Transmissions() == sentBefore)
        unit.Stopwatch().Start();
}

// Sends the queued writes until TakeWrite returns an empty frame. OnDAQExecute and PollUnit call
// it between their steps, so writes slip in among the reads.
void TScriptCommExecute::setIOOutValue() {
    int sent = 0;
    while (const TScriptTx frame = TakeWrite()) {
        std::string tagName;
        const auto* device = static_cast<const TScriptDevice*>(frame->Owner);
        // The tag name is an extra for SendData and the traces. An error while looking it up is
        // traced and the frame is still sent, with an empty name.
        try {
            if (const TScriptUnit* unit = device ? device->FindUnit(frame->Unit) : nullptr)
                if (const TIOList* tag = unit->Tag(frame->IoIndex))
                    tagName = tag->TagName;
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptCommExecute::setIOOutValue", "tag name error(pUnit:%x) : %s",
                     static_cast<unsigned>(frame->Unit), e.what());
        }
        const std::string file = device ? device->FileName() : frame->Name;
        // A failed send is traced and the loop goes on, so one bad frame does not hold up the
        // writes behind it. It still counts in sent.
        try {
            SetSendingUnit(frame->Unit);
            SendData(frame, tagName, file, -1);
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptCommExecute::setIOOutValue", "%s, setIOOutValue Error %s : %d, %d/%d, %x, %s",
                     file.c_str(), tagName.c_str(), QueuedWrites(), frame->IoIndex, sent,
                     static_cast<unsigned>(frame->Unit), e.what());
        }
        ++sent;
    }
}

// ---- continuous reception

void TScriptCommExecute::setReadContinueEvent() {
    // The same lock as the cycle's, so the tag lists hold still while they are searched.
    std::unique_lock lock(FDeviceLock);
    std::vector<TScriptStreamReceiver> streams;
    if (FDevices) {
        for (TScDevice* entry : *FDevices) {
            TScriptDevice* device = entry->Device.get();
            TScriptStreamReceiver stream;
            stream.Owner = device;
            for (TScriptUnit* unit : entry->Units) {
                for (const TIOList* tag : unit->Tags()) {
                    if ((tag->InUse == 1 || tag->Flag2 == 1) &&
                        (tag->Access == srtReadContinue || tag->Access == srtReadContinueCallback)) {
                        stream.Units.push_back(unit->Handle());
                        stream.ResultTraces = stream.ResultTraces || tag->Access == srtReadContinueCallback;
                        // One matching tag is enough, and stopping here enters the unit in the
                        // stream just once.
                        break;
                    }
                }
            }
            if (stream.Units.empty())
                continue;
            // The lookup and the receive step below keep the plain device pointer, so the device
            // has to outlive the streams made from it.
            device->SetContinuousLookup([device](int u, int i) { return getUnitIO(*device, u, i); });
            stream.Receive = [device](int unit, const QVScriptValue& data) {
                return device->OnRxProtocol(unit, data, TScriptCall{device->ContinuousLookup(), 0});
            };
            streams.push_back(std::move(stream));
        }
    }
    // The current exchange is dropped before the new streams take over. Without any continuous
    // tags the new list is empty, which ends continuous reception.
    ClearCurrent();
    SetStreams(std::move(streams));
}

// ---- the receive side

void TScriptCommExecute::OnReadEvent(void*, int code, int length, const void* data) {
    // One local view serves the whole event, so all its bytes or records meet the same receiver,
    // exchange and streams.
    const TRxView view = RxView();
    if (!view.Streams.empty())
        RestartPortWatch(); // the next frame's gap counts from the last received traffic
    const auto* bytes = static_cast<const uint8_t*>(data);
    // For code 0 the length counts bytes, for code 20 it counts CAN records. Other codes are
    // ignored, apart from the port watch restart above.
    if (code == 0)
        ReceiveBytes(view, length, bytes);
    else if (code == 20)
        ReceiveCan(view, length, bytes);
}

void TScriptCommExecute::Deliver(const TRxView& view, const QVScriptValue& value) {
    // The completion is tested before the claim, so an exchange without one is not claimed here.
    // If ClaimReply refuses, the value is not passed on.
    if (view.Current && view.Current->Completion && ClaimReply(view.Current))
        view.Current->Completion(1, 0, TScriptDevice::FromScript(value));
}

// Tells both receive methods whether the exchange's own receive step takes the data. They then
// skip streams of the same owner, so a device does not get the same data twice.
bool TScriptCommExecute::ExchangeFeeds(const TRxView& view) {
    const TScriptTx& receiver = view.Receiver;
    if (!receiver || !receiver->Receive)
        return false;
    // After its reply the exchange's receive step keeps taking stray bytes, unless its device takes
    // the stream: the stream's path feeds it then.
    return receiver == view.Current ||
           std::none_of(view.Streams.begin(), view.Streams.end(),
                        [&](const TScriptStreamReceiver& s) { return s.Owner == receiver->Owner; });
}

void TScriptCommExecute::ReceiveBytes(const TRxView& view, int length, const uint8_t* bytes) {
    const TScriptTx& receiver = view.Receiver;
    const TScriptTx& current = view.Current;
    const bool exchange = ExchangeFeeds(view);
    // The receive step hears the unit being polled, as the cycle knows it.
    const int exchangeUnit = exchange ? (view.SendingUnit ? view.SendingUnit : receiver->Unit) : 0;
    // An event without bytes completes the reply if the exchange feeds, without running a receive
    // step.
    if (length == 0) {
        if (exchange)
            CompleteReply(current, exchangeUnit);
        return;
    }
    if (length < 0 || !bytes)
        return;
    bool complete = false;
    int answer = -1;
    // The scripts get one byte at a time and the rest of the buffer is still offered after a
    // complete answer. Errors are caught per byte, so a script that throws on one byte still sees
    // the next.
    for (int i = 0; i < length; ++i) {
        const QVScriptValue byte(int(bytes[i]));
        if (exchange) {
            try {
                answer = receiver->Receive(exchangeUnit, byte);
                // An answer of 0 or more means the script has its whole reply. The flag is set
                // before the completion runs, so the reply is still completed after the loop if
                // that throws.
                if (answer >= 0) {
                    complete = true;
                    if (current && current->ResultValue && current->Completion && ClaimReply(current))
                        current->Completion(1, 0, TScriptDevice::FromScript(current->ResultValue()));
                    else
                        ClaimReply(current);
                }
            } catch (const std::exception& e) {
                SP_TRACE(2, "TScriptCommExecute::OnReadEvent",
                         "Script Comm Error! : %d, size=%d, index=%d, %02X, %s", answer, length, i, bytes[i],
                         e.what());
            }
        }
        for (const TScriptStreamReceiver& stream : view.Streams) {
            // The owner of the exchange was already fed above; a second call would give its script
            // the same byte twice.
            if (exchange && stream.Owner == receiver->Owner)
                continue; // the exchange's receive step feeds that device already
            const int unit = StreamUnit(stream, view.SendingUnit);
            int streamAnswer = -1;
            try {
                streamAnswer = stream.Receive(unit, byte);
                // A negative answer means the frame is still incomplete; the remaining streams get
                // this byte all the same.
                if (streamAnswer < 0)
                    continue;
                if (stream.ResultTraces) {
                    if (current)
                        SP_TRACE_CAT(0, 9, "TScriptCommExecute::OnReadContinueResultEvent",
                                     "anal3 %d/%d : %p, %d", i, length, static_cast<void*>(current.get()),
                                     current->Completion ? 1 : 0);
                    SP_TRACE(0, "TScriptCommExecute::OnReadContinueResultEvent",
                             "Completed Script Comm! : %d, size=%d, index=%d", streamAnswer, length, i);
                }
                // A null result is not delivered, so the current exchange's completion does not
                // see an empty value.
                if (current && current->ResultValue && current->Completion)
                    if (const QVScriptValue value = current->ResultValue(); !value.IsNull())
                        Deliver(view, value);
                CompleteReply(current, view.SendingUnit);
            } catch (const std::exception& e) {
                SP_TRACE(2, "TScriptCommExecute::OnReadContinueEvent",
                         "Script Comm Error! : %x, %d, size=%d, index=%d, %02X, %s",
                         static_cast<unsigned>(unit), streamAnswer, length, i, bytes[i], e.what());
            }
        }
    }
    // The exchange's reply is completed after the whole buffer has been offered, however many
    // frames it held. A stream's reply is completed at once, inside the loop.
    if (complete)
        CompleteReply(current, exchangeUnit);
}

void TScriptCommExecute::ReceiveCan(const TRxView& view, int records, const uint8_t* data) {
    const TScriptTx& receiver = view.Receiver;
    const TScriptTx& current = view.Current;
    const bool exchange = ExchangeFeeds(view);
    const int exchangeUnit = exchange ? (view.SendingUnit ? view.SendingUnit : receiver->Unit) : 0;
    // With neither an exchange nor a stream to take the records, this returns before the claim and
    // completion at the end, so the reply stays open.
    if (records <= 0 || !data || (!exchange && view.Streams.empty()))
        return;
    for (int r = 0; r < records; ++r) {
        const uint8_t* record = data + std::size_t(r) * CanRecordBytes;
        // The low four bits can claim up to 15 bytes. The count is capped at CanDataBytes so that
        // the copy below does not go past the record's data.
        int count = record[10] & 0x0F;
        if (count > CanDataBytes) {
            SP_TRACE(2, "TScriptCommExecute::OnReadEvent", "CAN record %d claims %d data bytes: %d taken", r,
                     count, CanDataBytes);
            count = CanDataBytes;
        }
        std::vector<QVScriptValue> items;
        items.reserve(std::size_t(count) + 1);
        // The script gets one array per record: the 32-bit word at offset 4, then the data bytes
        // from offset 12. A word of 0x123 with the bytes 0A FF gives 291, 10, 255. The 64-bit item
        // keeps words from 0x80000000 up positive.
        items.emplace_back(static_cast<int64_t>(LittleEndian32(record + 4)));
        for (int b = 0; b < count; ++b)
            items.emplace_back(int(record[12 + b]));
        const QVScriptValue array = QVScriptValue::MakeArray(0, std::move(items), QVVar::Integer);
        SP_TRACE(0, "TScriptCommExecute::OnReadEvent", "CAN Rx %p, %p : %s", static_cast<const void*>(record),
                 static_cast<void*>(current.get()), HexBytes(record + 12, count).c_str());
        try {
            // The answer is not looked at here: unlike single bytes, a record is passed to Deliver
            // whatever the script returns.
            if (exchange)
                receiver->Receive(exchangeUnit, array);
            for (const TScriptStreamReceiver& stream : view.Streams)
                if (!exchange || stream.Owner != receiver->Owner)
                    stream.Receive(StreamUnit(stream, view.SendingUnit), array);
            Deliver(view, array);
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptCommExecute::OnReadEvent", "Script Comm Error! : %s", e.what());
        }
    }
    // After the last record the reply is claimed and completed even if no completion took a value
    // or a script threw.
    ClaimReply(current);
    CompleteReply(current, exchange ? exchangeUnit : view.SendingUnit);
}
