/*
 * Stands in for a unit around the action engines: it builds groups, values and I/Os from a model
 * and lets an engine reach them through hooks. The constructor fills the lists, then Wire hands
 * the engine pointers to them, so the unit must outlive the engine's use of it. Read items and
 * message boxes are recorded instead of carried out, and tests read them back afterwards. The
 * trace viewer is separate: it binds a datagram socket in a temporary runtime folder and collects
 * what arrives there.
 */
#include "UnitSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ClsTrace.h"
#include "QVFormat.h"
#include "../common/TestRuntime.h"

TTestUnit::TTestUnit(TDeviceBase& model) : Model(model) {
    model.SetPropSelect();
    const TParamUIList& shown = model.ShownList;
    for (int i = 0; i < shown.Params.count; ++i) {
        TMBParamList* p = shown.Params[i];
        // The entry is compared with the last group alone, so the blocks of one parameter must be
        // neighbours in the shown list to share a group.
        __TParamValues* g = Groups.count > 0 ? Groups[Groups.count - 1] : nullptr;
        if (!g || g->Param != p) {
            g = new __TParamValues;
            g->Row = p->RowIndex;
            g->ParamType = p->ParamType;
            g->ListGroup = p->ListGroup;
            g->Param = p;
            g->Value.Param = p;
            g->Value.Use = 1;
            Groups.Add(g);
        }
        // A plain parameter uses the value inside its group. Each block of a list-group parameter
        // gets a value of its own, with ListPos taken before the Add, so the blocks count 0, 1, 2.
        TParamValue* v = &g->Value;
        if (p->ListGroup) {
            v = new TParamValue;
            v->Param = p;
            v->Use = 1;
            v->ListPos = g->Values.count;
            g->Values.Add(v);
        }
        // Both limits must have text, otherwise RangeSet stays as it was.
        if (!p->Min.Display.empty() && !p->Max.Display.empty()) {
            v->RangeSet = 1;
            v->Min = std::atof(p->Min.Display.c_str());
            v->Max = std::atof(p->Max.Display.c_str());
        }
        Values.Add(v);
    }
    // This has to follow the loop above, because V searches the finished Values list. FIOStore
    // owns the records and IOs holds plain pointers, which stay valid when the store grows.
    for (int i = 0; i < model.IOUIList.Params.count; ++i) {
        const TParamUI& ui = model.IOUIList.UI[i];
        auto io = std::make_unique<TIOList>();
        io->Value = &V(ui.ParamIndex, ui.OwnerIndex);
        IOs.Add(io.get());
        FIOStore.push_back(std::move(io));
    }
}

// The I/O records go with FIOStore and need no delete here. The Free hook deletes a read thread
// without taking it off ReadProps, so a freed one must have left the list before this runs.
TTestUnit::~TTestUnit() {
    for (TReadProp* t : ReadProps)
        delete t;
    for (__TParamValues* g : Groups)
        delete g;
}

void TTestUnit::Wire(TActionBase& e) {
    e.Model = &Model;
    e.Groups = &Groups;
    e.Values = &Values;
    e.IOList = &IOs;
    e.ReadProps = &ReadProps;
    e.IOAccess.Value = [](const TIOList* io) { return io->Value; };
    e.IOAccess.SetReadMode = [](TIOList* io, int32_t mode) { io->ReadMode = mode; };
    e.IOAccess.SetUse = [](TIOList* io, uint8_t use) { io->Use = use; };
    e.IOAccess.SetUnit = [](TIOList* io, const std::string& unit) { io->Unit = unit; };
    e.ReadAccess.Object = this;
    // The hooks capture nothing, so Make gets the unit back from Object. ReadPropsMade keeps
    // counting after a thread is freed.
    e.ReadAccess.Make = [](void* o) {
        auto* unit = static_cast<TTestUnit*>(o);
        auto* t = new TReadProp;
        unit->ReadProps.Add(t);
        ++unit->ReadPropsMade;
        return t;
    };
    e.ReadAccess.GetCurrentKey = [](TReadProp* t) { return t->Items.empty() ? -1 : t->Items.front().Key; };
    // Starting a thread with no items leaves it stopped. Stopping drops its items, so
    // GetCurrentKey then gives -1.
    e.ReadAccess.SetRun = [](TReadProp* t, bool run) {
        t->Running = run && !t->Items.empty();
        if (!run)
            t->Items.clear();
        return t->Running;
    };
    e.ReadAccess.AddReadItem = [](TReadProp* t, int function, int address, int quantity, int mode, int key,
                                  const std::string& name, TParamValue* value) {
        t->Items.push_back({function, address, quantity, mode, key, name, value});
    };
    e.ReadAccess.Free = [](TReadProp* t) { delete t; };
    RecordMessages(e, Messages);
}

void RecordMessages(TActionBase& e, std::vector<std::string>& shown) {
    e.Messages.Object = &shown;
    e.Messages.ShowMsgBox = [](void* o, const std::string& text, const std::string& caption,
                               const std::string&) {
        static_cast<std::vector<std::string>*>(o)->push_back(text + "|" + caption);
    };
    e.Messages.MsgBoxOkCancel = [](void* o, const std::string& text, const std::string& ok,
                                   const std::string& cancel, int wait, int layout) {
        static_cast<std::vector<std::string>*>(o)->push_back(
            text + "|" + ok + "|" + cancel + "|" + std::to_string(wait) + "|" + std::to_string(layout));
        // Answers as if the user had pressed OK.
        return true;
    };
}

TParamValue& TTestUnit::V(int index, int block) {
    for (TParamValue* v : Values)
        if (v->Param->ParamIndex == index && (block < 0 || v->ListPos == block))
            return *v;
    // A miss fails the test but still has to return a reference, so misses share one static value.
    ADD_FAILURE() << "no value of parameter " << index << " block " << block;
    static TParamValue none;
    return none;
}

TPropValue& TTestUnit::Row(int index) {
    return *Model.WorkRows[Model.RowBase + index];
}

// Matches by address, so v must be the unit's own value and not a copy.
TIOList* TTestUnit::IOOf(const TParamValue& v) {
    for (TIOList* io : IOs)
        if (io->Value == &v)
            return io;
    return nullptr;
}

std::string TTestUnit::Choices(int index) {
    std::string out;
    for (const std::string& c : Row(index).Choices())
        out += (out.empty() ? "" : ",") + c;
    return out;
}

int TTestUnit::NonIOPos(int index, int block) const {
    const TParamUIList& list = Model.NonIOList;
    for (int i = 0; i < list.UI.count; ++i)
        if (list.UI[i].ParamIndex == index && (block < 0 || list.UI[i].OwnerIndex == block))
            return i;
    ADD_FAILURE() << "parameter " << index << " is not in the non-I/O list";
    return -1;
}

TTraceViewer::TTraceViewer() {
    std::string pattern = "/tmp/qvactionsXXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    FFolder = pattern;
    // Set before the engines trace, so that a sender looking up the runtime folder finds this
    // socket.
    setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
    FPath = FFolder + "/" + TraceSocketName;
    FSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", FPath.c_str());
    // The bind creates the socket file, so chmod can come only after it.
    FBound = FSocket >= 0 && bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             chmod(FPath.c_str(), 0600) == 0;
}

TTraceViewer::~TTraceViewer() {
    if (FSocket >= 0)
        close(FSocket);
    // Puts back the shared test folder, not the value found at construction.
    setenv("XDG_RUNTIME_DIR", TestRuntimeDir().c_str(), 1);
    std::error_code ignored;
    if (!FFolder.empty())
        std::filesystem::remove_all(FFolder, ignored);
}

// Each recv takes one datagram, and without waiting: an empty queue ends the loop.
std::vector<std::string> TTraceViewer::Lines() {
    std::vector<std::string> lines;
    std::string buffer(70000, '\0');
    for (;;) {
        const ssize_t n = recv(FSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0)
            break;
        lines.emplace_back(buffer.data());
    }
    return lines;
}

// Takes the whole queue even after a match, so a second text from the same batch needs one call of
// Lines instead.
bool TTraceViewer::Saw(const std::string& text) {
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Optional parts appear only when set: Enable 1, Decimal 2, Value 150 and Display "1.50" give
// "en=1 dec=2 val=150 disp=1.50".
std::string Shown(const TParamValue& v) {
    std::string s = QVFormat("en=%d dec=%d val=%lld", v.Enable, v.Decimal, static_cast<long long>(v.Value));
    if (v.Simple)
        s += " simple";
    if (!v.Display.empty())
        s += " disp=" + v.Display;
    if (v.RWLock || v.RWMode)
        s += QVFormat(" rw=%d/%d", v.RWMode, v.RWLock);
    if (v.RangeSet && (v.Min != 0 || v.Max != 0))
        s += QVFormat(" range=%g..%g", v.Min, v.Max);
    if (v.ListSelect)
        s += QVFormat(" sel=%d", v.ListSelect);
    return s;
}
