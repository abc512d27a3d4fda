// Fuzz target of what the motion devices decode from their devices, for each device class the
// manager makes (the drives of every series, the two-axis and the serial controllers): the newest
// record of each I/O item as the data-map reading hands it, shown by the Control, I/O Status and
// Program windows; the register blocks a read brings back, handed to the class's answer and failure
// closures as the node's plug-in hands them (the program read of the drives, the MT's parameter
// blocks, the two-axis controller's upload); and the serial controller's reply lines, given to its
// completion closures as the scripted serial plug-in gives them (element 0 the byte count, then the
// bytes; an element may be a script's floating value) through its connect read-back, its program
// upload and a clear of its program. The input's first byte picks the class.
#include <QApplication>
#include <QByteArray>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

#include "../FuzzQt.h"
#include "../FuzzSupport.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsMotionBase.h"
#include "ClsMotionManager.h"
#include "DAQData.h"
#include "FormControl.h"
#include "FormIOStatus.h"
#include "FormProgram.h"
#include "FormVXFunc.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"

namespace {

using TReadAnswer = TClosure<void(int32_t length, const uint8_t* data, int32_t sequence)>;
using TReadNext = TClosure<void(int32_t reserved)>;

constexpr int Items = 160;
const int Classes[] = {mdNuv, mdNuvA, mdNuvCC, mdNuvMT, mdNuvEC, mdNuvAEC, mdKTR7R, mdKTR9, mdKTR9};

struct TRead {
    TReadAnswer Answer, Failure;
    int Quantity = 0;
};

TTList<std::string> texts;
TTList<TIOList*> items;
TLinkData node; // online: its connect state reads 1
int32_t connected = 1; // the serial class writes its link state into the cell
double progress = 0; // and its progress
// Kept to the end of the process: the classes' own registries go first at exit.
std::vector<std::unique_ptr<TMotionBase>>& devices = *new std::vector<std::unique_ptr<TMotionBase>>;
TfrmControl* control = nullptr;
TfrmIOStatus* status = nullptr;
TfrmProgram* program = nullptr;
std::deque<TRead> reads; // asked by the device, answered from the input

// The node plug-in's register read: the request waits for the input's answer.
void Read(void*, int, int, int quantity, TReadNext, TReadAnswer answer, TReadAnswer failure) {
    reads.push_back({answer, failure, quantity});
}

// The serial plug-in's text write: answered at once on the caller's thread (the device's sender
// thread or the main thread) with the next reply prepared from the input.
std::mutex replyLock;
std::deque<QVariant> replies;
int Write(void*, const uint8_t*, int, int, int, TIOWriteResult result) {
    QVariant reply;
    {
        std::lock_guard hold(replyLock);
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        }
    }
    if (result)
        result(reply.isValid() ? 1 : 0, 0, reply);
    return 1;
}

double Value(TFuzzInput& in) {
    static const double special[] = {0,
                                     1,
                                     -1,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     1e19,
                                     -1e300,
                                     2147483648.0,
                                     -2147483649.0,
                                     9223372036854775808.0,
                                     0.5,
                                     65535,
                                     8388608};
    const uint8_t kind = in.Byte();
    if (kind < std::size(special))
        return special[kind];
    if (kind == 0xFF)
        return in.Take<double>();
    return double(int(kind) - 128);
}

void Settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Answers the reads the device asks, from the input: a length byte and as many bytes, or 0xFD and
// the whole request's bytes, or 0xFE and one byte that the whole request's bytes count up from, or
// 0xFF for a failure; once the input is used up every read fails.
void AnswerReads(TFuzzInput& in, int most) {
    for (int n = 0; n < most; ++n) {
        Settle(1);
        if (reads.empty())
            return;
        const TRead read = reads.front();
        reads.pop_front();
        const uint8_t length = in.Left() ? in.Byte() : 0xFF;
        if (length == 0xFF) {
            if (read.Failure)
                read.Failure(0, nullptr, 0);
            continue;
        }
        const size_t whole = size_t(std::clamp(read.Quantity, 0, 1000)) * 2;
        std::vector<uint8_t> block(length >= 0xFD ? whole : length, 0);
        if (length == 0xFE) {
            const uint8_t first = in.Byte();
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = uint8_t(first + i);
        } else {
            const std::string_view given = in.Bytes(block.size());
            std::copy(given.begin(), given.end(), block.begin());
        }
        if (read.Answer)
            read.Answer(int32_t(block.size()), block.data(), 0);
    }
    // The rest fail, as when the unit stops answering.
    while (!reads.empty()) {
        const TRead read = reads.front();
        reads.pop_front();
        if (read.Failure)
            read.Failure(0, nullptr, 0);
        Settle(1);
    }
}

// Reply lines from the input: a count byte and as many elements, each a byte or (marked by 0xFF)
// a double.
void PrepareReplies(TFuzzInput& in) {
    std::lock_guard hold(replyLock);
    replies.clear();
    while (in.Left() && replies.size() < 200) {
        const uint8_t count = in.Byte();
        if (count == 0xFF) {
            replies.push_back({}); // no reply
            continue;
        }
        QVariantList line{QVariant(int(count))};
        for (int i = 0; i < count && in.Left(); ++i) {
            const uint8_t b = in.Byte();
            line.append(b == 0xFF ? QVariant(in.Take<double>()) : QVariant(int(b)));
        }
        replies.push_back(line);
    }
}

void SerialReplies(TVX_DeviceKTR_9& d, TFuzzInput& in) {
    // Each line decoded on its own, as the sequence decodes it.
    const std::string_view lines = in.Bytes(in.Byte());
    size_t at = 0;
    while (at < lines.size()) {
        const size_t end = std::min(lines.find('\r', at), lines.size());
        try {
            d.DecodeReply(std::string(lines.substr(at, end - at)));
        } catch (const std::exception&) {
        }
        at = end + 1;
    }
    PrepareReplies(in);
    d.m_WriteCallback = TScriptRawWriteEvent{&Write, nullptr};
    // Each reply goes through the device's sender thread and back to the main thread.
    d.BeginConnect();
    RunEventsUntil([&d] { return !d.SequenceRunning(); }, 3000);
    d.UploadProgram();
    RunEventsUntil([&d] { return !d.SequenceRunning(); }, 3000);
    connected = 1; // a failed read-back took the link down
    d.m_PgmOnline = 1;
    d.ClearProgram(true, -1);
    RunEventsUntil([&d] { return !d.Transferring(); }, 3000);
    Settle();
    d.m_WriteCallback = {};
    std::lock_guard hold(replyLock);
    replies.clear();
}

void RegisterReplies(TMotionBase& d, TFuzzInput& in) {
    d.m_OnRead = TMBReadEvent{&Read, nullptr};
    if (auto* mt = dynamic_cast<TVX_DeviceNuv_MT*>(&d)) {
        mt->m_ReadFunc = TVX_DeviceNuv_MT::TRegisterRead{&Read, nullptr};
        mt->m_ReadParamStep = 0;
        for (int step = 0; step < 6; ++step) {
            mt->ReadParameters();
            AnswerReads(in, 2);
        }
    }
    if (d.m_DeviceType == mdKTR7R)
        d.UploadProgram();
    else
        d.ReadProgram();
    AnswerReads(in, 420);
    Settle();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* application = new QApplication(*argc, *argv);
    AnswerModalsAtOnce(application);
    pugi::xml_document lang;
    Require(bool(lang.load_file(QV_BIN_DIR "/lang/English.lang")), "the language file reads");
    for (const pugi::xml_node t : lang.document_element().child("opKinara").child("main").children())
        texts.Add(t.text().get());
    for (int i = 0; i < Items; ++i)
        items.Add(new TIOList);
    node.ConnectState = &connected;
    node.Progress = &progress;
    for (const int kind : Classes) {
        std::unique_ptr<TMotionBase> d = TMotionManager::CreateDevice(kind);
        Require(d != nullptr, "the manager makes the class");
        d->SetViewForm(&texts);
        d->SetIOList(&items);
        d->m_Node = &node;
        devices.push_back(std::move(d));
    }
    static_cast<TVX_DeviceKTR_9&>(*devices[7]).m_ModelName = "KTR-9A";
    static_cast<TVX_DeviceKTR_9&>(*devices[8]).m_ModelName = "KTR-9B";
    control = new TfrmControl;
    status = new TfrmIOStatus;
    program = new TfrmProgram;
    control->setLocals(&texts, "");
    status->setLocals(&texts, "");
    program->setLocals(&texts, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    connected = 1;
    TMotionBase& d = *devices[in.Byte() % std::size(Classes)];
    for (TFormVXFunc* form : std::initializer_list<TFormVXFunc*>{control, status, program}) {
        form->setMotionBase(&d);
        form->activate(true);
        form->show(true);
    }
    // The newest records, as the map reading stores them.
    for (int i = 0; i < Items; ++i) {
        TDAQData record;
        record.Value = Value(in);
        record.State = uint8_t(in.Byte() % 3);
        d.StoreNewestRecord(i, record);
    }
    d.UpdateControl();
    d.IOUpdate();
    d.ProgramUpdate();
    if (auto* serial = dynamic_cast<TVX_DeviceKTR_9*>(&d))
        SerialReplies(*serial, in);
    else
        RegisterReplies(d, in);
    d.UpdateControl();
    d.IOUpdate();
    d.ProgramUpdate();
    UpdateWaitMsg(-1, "");
    for (TFormVXFunc* form : std::initializer_list<TFormVXFunc*>{control, status, program})
        form->setMotionBase(nullptr);
    return 0;
}
