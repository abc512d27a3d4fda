/*
 * Runs a Modbus master node between a parent port and the nodes below it. Connect opens the
 * parent, hands the settings to the engine and hooks the port's read event. From then on SendData
 * passes a child's request to the engine, OnParentRead queues the bytes that the port delivers,
 * and the engine's two callbacks send the reply or the error code to the read handlers.
 * ConnectedFlag gates those callbacks, and Owner->Connected shows the same state to other nodes.
 * The property rows hold the settings, so project loading, editing and connecting all work on
 * them.
 */
#include "ClsInterface.h"

#include <algorithm>
#include <atomic>

#include "ClsMbm.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "PinzCodes.h"
#include "QVNumText.h"

namespace {
constexpr const char* MasterName = "ModBus Master";
// The position is what a project stores, and one more is the engine's mode: "ModBus TCP" is index
// 2 and gives SetMode(3). Reordering the list would change the meaning of saved projects.
const char* const ProtocolChoices[] = {"RTU", "ASCII", "ModBus TCP"};
constexpr int ProtocolTcp = 2;

// An index outside 0 to count - 1 becomes 0, so the result can index ProtocolChoices directly:
// with count 3, both -1 and 3 give 0.
int ChoiceOf(const TPropValue* row, int count) {
    return row->ItemIndex >= 0 && row->ItemIndex < count ? row->ItemIndex : 0;
}
// Defaults of the settings a project may lack.
constexpr const char* DefaultTimeout = "2000";
// RetryCount repeats this default as the number 3; the two must agree.
constexpr const char* DefaultRetry = "3";
} // namespace

// Both callbacks capture this, which holds because the object owns the engine through Mbm.
ClsInterface::ClsInterface() : Mbm(std::make_unique<ClsModbusM>()) {
    Mbm->OnResult = [this](int code) { OnMbmResOk(code); };
    Mbm->OnError = [this](uint8_t code, const std::string& text) { OnMbmError(code, text); };
}

// Defined here because unique_ptr needs the complete ClsModbusM to delete it, and the header only
// declares that class.
ClsInterface::~ClsInterface() = default;

// The order of the AddProp calls fixes the row numbers that TRow names: About is the third row, so
// 2, and Protocol the sixth, so 5. A row inserted in between needs new TRow values, a new split in
// the Category loop and new text indexes in LoadTexts.
void ClsInterface::BuildPropPage() {
    AddProp(ptCategory, "General")->Expanded = true;
    AddProp(ptEdit, "Name", MasterName);
    AddProp(ptReadRunOut, "About", "...");
    TPropValue* id = AddProp(ptReadEdit, "ID");
    id->Enabled = false;
    id->Visible = false;
    AddProp(ptCategory, "Config")->Expanded = true;
    TPropValue* protocol = AddProp(ptCombobox, "Protocol");
    protocol->Choices().assign(std::begin(ProtocolChoices), std::end(ProtocolChoices));
    protocol->ItemIndex = 0;
    TPropValue* timeout = AddProp(ptEdit, "Timeout", DefaultTimeout);
    timeout->SetUnit("msec");
    // CheckNumber compares committed text with the limits set on the row.
    timeout->SetMin("0");
    timeout->SetMax("60000");
    TPropValue* retry = AddProp(ptEdit, "Retry", DefaultRetry);
    retry->SetMin("-1");
    retry->SetMax("100");
    TPropValue* length = AddProp(ptCombobox, "Number of Rx Length Byte ");
    length->Choices() = {"1", "2"};
    length->ItemIndex = 0;
    for (int i = 0; i < PropList.count; ++i)
        PropList[i]->Category = i < 4 ? 0 : 1;
    RebuildDescription();
}

int ClsInterface::RetryCount() {
    return TextToIntDef(Prop(rowRetry)->Value, 3);
}

// With the default rows the result is "RTU, 3, 1": protocol, retry count and the number of length
// bytes, which is the choice index plus one.
void ClsInterface::RebuildDescription() {
    const TPropValue* protocol = Prop(rowProtocol);
    if (!protocol || protocol->ItemIndex < 0) {
        Description.clear();
        return;
    }
    Description = std::string(ProtocolChoices[ChoiceOf(protocol, 3)]) + ", " + Prop(rowRetry)->Value + ", " +
                  std::to_string(ChoiceOf(Prop(rowLength), 2) + 1);
}

// Only the timeout and the protocol are copied; retry and length stay as the target has them. The
// target needs at least nine rows, since rowLength is 8.
void ClsInterface::SetCopyPinz(TPinzQV* target) {
    if (!target || !target->PropList || target->PropList->count <= rowLength)
        return;
    (*target->PropList)[rowTimeout]->SetValue(Prop(rowTimeout)->Value);
    (*target->PropList)[rowProtocol]->ItemIndex = Prop(rowProtocol)->ItemIndex;
}

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    if (!node.first_child())
        return;
    // Values outside their rows' ranges are refused; the rows keep their defaults then.
    Prop(rowProtocol)->ItemIndex = 0;
    // Each row is reset before it is read, so a missing entry gives the default and not the value
    // of a project loaded earlier. An empty node returns above and changes nothing.
    ReadChoiceRow(node, "Mode", rowProtocol);
    Prop(rowTimeout)->SetValue(DefaultTimeout);
    ReadNumberRow(node, "Timeout", rowTimeout);
    Prop(rowRetry)->SetValue(DefaultRetry);
    ReadNumberRow(node, "Retry", rowRetry);
    // The length choice is open for RTU (index 0) only. This has to follow the reading of Mode,
    // and PropertyChange keeps the same rule.
    Prop(rowLength)->Enabled = Prop(rowProtocol)->ItemIndex == 0;
    Prop(rowLength)->ItemIndex = 0;
    ReadChoiceRow(node, "NumOfLength", rowLength);
    RebuildDescription();
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    // Old entries go first, otherwise each save would append a second set.
    while (node.first_child())
        node.remove_child(node.first_child());
    // Choices are stored as indexes, not as texts, and an index out of range is stored as 0.
    node.append_child("Mode").text().set(ChoiceOf(Prop(rowProtocol), 3));
    node.append_child("Timeout").text().set(Prop(rowTimeout)->Value);
    node.append_child("Retry").text().set(Prop(rowRetry)->Value);
    node.append_child("NumOfLength").text().set(ChoiceOf(Prop(rowLength), 2));
}

void ClsInterface::Notify(int row, int index) {
    if (OnPropChangeResult)
        OnPropChangeResult(Prop(row), index, static_cast<TPropChangeType>(4), nullptr);
}

// The numeric test comes first so that the range test sees numbers only. For Timeout, "abc" is an
// input error and "60001" a range error.
TPropChangeResult ClsInterface::CheckNumber(TPropValue* row) {
    if (!IsNumericText(row->Value))
        return crInputError;
    if (!IsTextInRange(row->Value, row->Min, row->Max))
        return crRangeError;
    return crSuccess;
}

// A row acts only on the change that completes an edit: a pick or double click for the lists,
// committed text for the numbers. Other changes return crSuccess and apply nothing.
TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    const bool picked = type == pcChoicePicked || type == pcDoubleClick;
    switch (index) {
    case rowAbout:
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    case rowProtocol:
        if (!picked)
            return crSuccess;
        RebuildDescription();
        // A protocol change also opens or closes the length row, and this is the one case that
        // returns crSuccessUpdate. The engine learns the protocol in Connect, not here.
        Prop(rowLength)->Enabled = Prop(rowProtocol)->ItemIndex == 0;
        Notify(index, -1);
        return crSuccessUpdate;
    case rowTimeout:
    case rowRetry: {
        if (type != pcTextCommitted)
            return crSuccess;
        const TPropChangeResult result = CheckNumber(Prop(index));
        if (result != crSuccess)
            return result;
        // A new timeout reaches the engine at once. The retry count is not handed over, as it is
        // fetched through RetryCount, but it is part of the description.
        if (index == rowTimeout)
            Mbm->SetTimeoutMs(TextToIntDef(Prop(rowTimeout)->Value, 0));
        else
            RebuildDescription();
        Notify(index, index);
        return crSuccess;
    }
    case rowLength:
        if (!picked)
            return crSuccess;
        Mbm->SetLengthWidth(ChoiceOf(Prop(rowLength), 2) + 1);
        RebuildDescription();
        Notify(index, -1);
        return crSuccess;
    default:
        return crSuccess;
    }
}

// Returns 1 when connected, 0 without a parent, and otherwise the parent's own result. The test
// form relies on that: it takes 2 as a connection still pending.
int ClsInterface::Connect(void*) {
    TPinzQV* parent = ParentNode();
    if (!parent)
        return 0;
    // A port that connects at the second attempt (a TCP client that finished meanwhile) is connected.
    int result = parent->Connect(nullptr);
    if (result != 1)
        result = parent->Connect(nullptr);
    if (result != 1)
        return result;
    const int protocol = ChoiceOf(Prop(rowProtocol), 3);
    Mbm->SetTcp(protocol == ProtocolTcp);
    // Text that is no number gives 0, and a negative number is raised to 0.
    Mbm->SetTimeoutMs(std::max(0, TextToIntDef(std::string_view(Prop(rowTimeout)->Value), 0)));
    Mbm->SetLengthWidth(ChoiceOf(Prop(rowLength), 2) + 1);
    Mbm->SetMode(protocol + 1);
    Mbm->ResetReceive();
    // Ports answer their name as a std::string.
    TPinDevice name(pcmAddress);
    PinzSendCommand(parent, name);
    const std::string* answered = PinzReply<pcmAddress>(name);
    // A port that leaves no name in the reply is known by its node name.
    PortName = answered ? *answered : std::string(parent->GetName());
    Mbm->SetPortName(PortName);
    // The raw parent pointer is kept in the engine, so the parent node must outlive the requests
    // sent through it.
    Mbm->Transmit = [parent](const uint8_t* data, int length) { return parent->SendData(data, length); };
    parent->SetAddReadEvent(Owner, ParentHandler());
    // A port that offers it lets the waiting request read the reply itself.
    TPinDevice direct(pcmDirectRead);
    PinzSendCommand(parent, direct);
    Mbm->SetDirectRead(PinzReply<pcmDirectRead>(direct));
    TPinDevice secret(pcmSecretTrace);
    PinzSendCommand(parent, secret);
    Mbm->SetSecretTrace(PinzReply<pcmSecretTrace>(secret));
    Mbm->SetConnected(true);
    // The mode reaches the engine only in this method, so the row stays greyed until
    // DisconnectMaster.
    Prop(rowProtocol)->Greyed = true;
    ConnectedFlag = 1;
    // Also when the master connects itself again at a resume: the nodes below read the word.
    if (Owner)
        std::atomic_ref<int32_t>(Owner->Connected).store(1);
    return 1;
}

void ClsInterface::Disconnect() {
    TPinzQV* parent = ParentNode();
    if (!parent)
        return;
    // The master first: an exchange awaiting its reply ends now and gives the port back, which
    // the port's close waits for.
    DisconnectMaster();
    parent->Disconnect();
}

void ClsInterface::DisconnectMaster() {
    if (!ConnectedFlag)
        return;
    // Cleared before the engine is told, so that OnMbmResOk and OnMbmError return early for an
    // exchange that ends now. The handlers hear code 10 from the NotifyRead below instead. A
    // second call returns at the test above.
    ConnectedFlag = 0;
    if (Owner)
        std::atomic_ref<int32_t>(Owner->Connected).store(0);
    Prop(rowProtocol)->Greyed = false;
    Mbm->SetConnected(false);
    Mbm->SetDirectRead(nullptr);
    Mbm->SetSecretTrace(nullptr);
    QV_TRACE(2, "ClsInterface::Disconnect", "disconnect modbus master, %s", PortName.c_str());
    const uint8_t code = 10;
    // Length -1 marks the data as an error code. This must come before ReadEvents.Clear, or no
    // handler would be left to hear it.
    NotifyRead(0, &code, -1);
    ReadEvents.Clear();
    OnErrorProc = nullptr;
    Prop(rowRetry)->Greyed = false;
}

// Commands 20 and 22 answer with pointers to members, not copies, so the caller sees later changes
// and must not use them after this object is gone.
void ClsInterface::Command(TPinDevice& command) {
    switch (command.Code) {
    case 20:
        RebuildDescription();
        command.Param3 = &Description;
        break;
    case 15:
    case 16:
        LoadTexts(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(command)));
        break;
    case 22:
        command.Param3 = &ConnectedFlag;
        break;
    case 51:
        if (const _TPinLibCommon* common = PinzParam3<pcmHostObjects>(command))
            MessageLog = common->MessageLog;
        break;
    default:
        break;
    }
}

// The fallback covers a short list only; an empty text inside the list is returned as it is.
std::string ClsInterface::Text(size_t index, const std::string& fallback) const {
    return index < LanguageTexts.size() ? LanguageTexts[index] : fallback;
}

void ClsInterface::LoadTexts(pugi::xml_node language) {
    LanguageTexts.clear();
    const std::string section = "_" + std::to_string(Owner ? Owner->KindID : 2);
    // The position among the elements is the text's index. Comments and other nodes are skipped,
    // as counting them would shift the texts after them.
    for (pugi::xml_node text : language.child(section.c_str()).children())
        if (text.type() == pugi::node_element)
            LanguageTexts.push_back(text.child_value());
    // Rows 0 to 6 take texts 0 to 6, the Retry row text 27, the last row text 28.
    for (int row = 0; row <= rowLength; ++row) {
        const size_t index = row < rowRetry ? size_t(row) : row == rowRetry ? 27 : 28;
        if (index < LanguageTexts.size() && Prop(row))
            Prop(row)->SetName(LanguageTexts[index]);
    }
    Mbm->SetTexts(LanguageTexts);
}

// The length is not read: callers give the record's size in their own ways.
int ClsInterface::SendData(const void* data, int) {
    if (!data)
        return 0;
    // The data must be a TMbmSendRecord. The return value is 0 on every path, so the outcome
    // reaches the caller through the read handlers.
    const TMbmRequest* request = static_cast<const TMbmSendRecord*>(data)->Request;
    if (!request)
        return 0;
    // A busy engine refuses the request with error 11 and leaves the running one alone.
    Mbm->Query(*request);
    return 0;
}

bool ClsInterface::DAQRun(TDaqRunType type) {
    TPinzQV* parent = ParentNode();
    if (!parent)
        return false;
    // Paused while the port's link is being remade: the master is not connected until the resume
    // (run type 3) connects it again.
    if (type == drPause && std::atomic_ref<const int32_t>(parent->Connected).load() != 1)
        DisconnectMaster();
    // The retry row stays greyed during a run; DAQStop and DisconnectMaster open it again.
    Prop(rowRetry)->Greyed = true;
    if (type == drResume && !ConnectedFlag)
        Connect(nullptr);
    return parent->DAQRun(type);
}

int ClsInterface::DAQStop(TDaqRunType type) {
    TPinzQV* parent = ParentNode();
    if (!parent)
        return 0;
    Prop(rowRetry)->Greyed = false;
    return parent->DAQStop(type);
}

// Bytes are only queued here for the engine to take. Notifications with a negative length, which
// carry error codes, are dropped.
void ClsInterface::OnParentRead(void*, int, int length, const void* data) {
    if (length > 0 && data)
        Mbm->Queue().Push(static_cast<const uint8_t*>(data), length);
}

void ClsInterface::OnMbmResOk(int) {
    if (!ConnectedFlag)
        return;
    std::vector<uint8_t> reply = Mbm->ReplyData();
    if (reply.empty())
        return;
    // Handlers get at most RxBufferSize bytes; the rest is cut off.
    if (reply.size() > ClsModbusM::RxBufferSize)
        reply.resize(ClsModbusM::RxBufferSize);
    QV_TRACE(3, "ClsInterface::OnMbmResOk", "%s, mbm ok : %d, %d", PortName.c_str(), ReadEvents.Count(),
             static_cast<int>(reply.size()));
    NotifyRead(0, reply.data(), static_cast<int>(reply.size()));
}

// The log and the test form get the text, the read handlers only the code. They receive the
// address of a parameter, so they must copy the byte during the call.
void ClsInterface::OnMbmError(uint8_t code, const std::string& text) {
    if (!ConnectedFlag)
        return;
    if (MessageLog)
        MessageLog->Send(3, MasterName, text);
    if (OnErrorProc)
        OnErrorProc(code, text);
    NotifyRead(0, &code, -1);
}
