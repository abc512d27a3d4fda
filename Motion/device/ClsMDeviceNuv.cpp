#include "ClsMDeviceNuv.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItem>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <limits>

#include "../function/ClsIOStatusTree.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"
#include "ClsDriveRefresh.h"
#include "../function/ClsProfilePoints.h"
#include "ClsActionBase.h"
#include "ClsPropValue.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "DAQData.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"
#include "ClsViewText.h"
#include "QVNumText.h"

namespace {
void Combo(QComboBox* combo, const QString& item, bool visible = true) {
    if (!combo)
        return;
    combo->setEnabled(false);
    combo->clear();
    combo->addItem(item);
    combo->setVisible(visible);
    combo->setCurrentIndex(0);
}
} // namespace

bool IsModelB(const std::string& model) {
    if (model.empty())
        return false;
    const size_t dash = model.rfind('-');
    return model.substr(dash == std::string::npos ? 0 : dash + 1) == "B";
}

TVX_DeviceNuv::TVX_DeviceNuv(QObject* owner) : TDriveBase(owner) {
    m_DeviceType = mdNuv;
    BuildPopupMenus();
}

TVX_DeviceNuv::~TVX_DeviceNuv() {
    ReleaseProgramViews();
    if (m_IOControlTree && m_IOControlTree->Handler() == this)
        m_IOControlTree->SetHandler(nullptr);
    ClearIOStatus();
}

// ---- binding and data maps

int TVX_DeviceNuv::OnParameterCommResult(int index, int kind) {
    QV_TRACE(2, "TVX_DeviceNuv::OnParameterCommResult", "OnParameterCommResult : %d", index);
    if (kind == 0) {
        if (index >= 104 && index <= 106)
            return MsgBoxOkCancel(Text(278), Text(66), Text(67), 1, 0) ? 1 : 0;
        return 1;
    }
    if (kind != 2)
        return 0;
    if (index >= 0 && index <= 3) {
        TSpinEdit* edits[4] = {m_StartSpeed.Edit, m_MaxSpeed.Edit, m_AccelTime.Edit, m_DecelTime.Edit};
        if (const TPropValue* row = NodeRow(9 + index); row && edits[index])
            edits[index]->setText(QString::fromStdString(row->Value));
    } else if (index == 43) {
        if (const TPropValue* row = NodeRow(57); row && row->ItemIndex >= 0)
            MarkHomeMode(row->ItemIndex);
    }
    return 1;
}

// ---- settings-page notices

namespace {
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
std::vector<std::string> Pieces(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = text.find(separator, from);
        const std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!piece.empty())
            out.push_back(piece);
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    return out;
}
int DecimalOrThrow(const std::string& text) {
    const std::optional<int32_t> v = ParseInt(Trimmed(text));
    if (!v)
        throw std::invalid_argument("not a number: " + text);
    return *v;
}
std::string TwoChars(int n) {
    std::string out;
    for (const uint8_t c : {uint8_t((n >> 8) & 0xFF), uint8_t(n & 0xFF)}) {
        if (c == 0)
            break;
        out += char(c);
    }
    return out;
}
} // namespace

TParamValue* TVX_DeviceNuv::ParamEntry(void* groups, int k) {
    auto* list = static_cast<TTList<__TParamValues*>*>(groups);
    return list && k >= 0 && k < list->count && (*list)[k] ? &(*list)[k]->Value : nullptr;
}

void TVX_DeviceNuv::SetParamVisible(void* groups, std::initializer_list<int> entries, bool visible) {
    for (int k : entries)
        if (TParamValue* v = ParamEntry(groups, k))
            v->Visible = visible ? 1 : 0;
}

void TVX_DeviceNuv::SetParamEnable(void* groups, std::initializer_list<int> entries, int enable) {
    for (int k : entries)
        if (TParamValue* v = ParamEntry(groups, k))
            v->Enable = enable;
}

std::pair<int, int> TVX_DeviceNuv::ParseVersionText(const std::string& text) {
    const std::vector<std::string> pieces = Pieces(text, ',');
    if (pieces.empty())
        throw std::invalid_argument("empty version text");
    const std::vector<std::string> first = Pieces(Trimmed(pieces.front()), ':');
    const std::vector<std::string> last = Pieces(Trimmed(pieces.back()), ':');
    if (first.size() < 2 || last.empty())
        throw std::invalid_argument("no project in " + text);
    return {DecimalOrThrow(first[1]), DecimalOrThrow(last.back())};
}

std::string TVX_DeviceNuv::FormatVersionText(int project, int version) {
    return "Prj No:" + TwoChars(project) + ", " + "SW Ver:" + TwoChars(version);
}

void TVX_DeviceNuv::OnBeforePropData(void* groups) {
    try {
        ApplyPropData(groups);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceNuv::OnBeforePropData", "version row not read : %s", e.what());
    }
}

void TVX_DeviceNuv::ApplyPropData(void* groups) {
    TPropValue* row = NodeRow(7);
    if (!row)
        return;
    const auto [project, version] = ParseVersionText(row->Value);
    if (version >= 16689) {
        m_ExtFirmware = true;
        AssignCharBuf(row->Value, TPropValue::TextSize, FormatVersionText(project, version));
        SetParamVisible(groups, {39}, false);
        SetParamVisible(groups, {42, 43, 44, 55}, true);
        SetParamEnable(groups, {98, 101, 102, 103}, 1);
    } else {
        m_ExtFirmware = false;
        SetParamVisible(groups, {39}, true);
        const TParamValue* e39 = ParamEntry(groups, 39);
        const bool set = e39 && int32_t(e39->Value) != 0;
        SetParamEnable(groups, {98}, set ? 0 : 1);
        SetParamEnable(groups, {101, 102, 103}, set ? 1 : 0);
        SetParamVisible(groups, {42, 43, 44, 55}, false);
    }
    TParamValue* e101 = ParamEntry(groups, 101);
    TParamValue* e102 = ParamEntry(groups, 102);
    TParamValue* e103 = ParamEntry(groups, 103);
    if (!e101 || !e102 || !e103)
        return;
    const int32_t v = int32_t(e101->Value);
    if (v >= 15)
        return;
    if (v < 0) {
        e102->Value = 0;
        e103->Value = 0;
    } else {
        e102->Value = int64_t(v % 5 + 1) * 1000;
        e103->Value = int64_t(v / 5 + 1) * 1000;
    }
}

bool TVX_DeviceNuv::QueryNodeFlag() {
    const TPinDevice answer = Request(74);
    return answer.Param3 && *static_cast<const uint8_t*>(answer.Param3) != 0;
}

// ---- commands

void TVX_DeviceNuv::StartIdxMode() {
    if (LinkState() == 1 && !Refused())
        WriteIndex(9, m_IndexNumber, 1);
}

void TVX_DeviceNuv::StartProgMode() {
    if (LinkState() == 1 && !Refused())
        WriteIndex(10, m_IndexNumber, 2);
}

// ---- speeds

// ---- speed entry

namespace {
// The device a speed control is handed to: controls of an earlier device answer it no more.
const char* const SpeedOwner = "SpeedOwner";
bool OwnedBy(const QObject* control, const void* device) {
    return control && control->property(SpeedOwner).value<quintptr>() == quintptr(device);
}
void Own(QObject* control, const void* device) {
    if (control)
        control->setProperty(SpeedOwner, QVariant::fromValue(quintptr(device)));
}
void SetEditChoice(TSpinEdit* edit, bool level) {
    edit->setReadOnly(level);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, level ? QColor(192, 192, 192) : QColor(Qt::white));
    edit->setPalette(p);
}
} // namespace

int64_t TVX_DeviceNuv::StepSpeed(int64_t v, int choice, bool up) {
    if (choice != 1 && choice != 2)
        return v;
    const int64_t size = choice == 1 ? 10 : 100;
    const int64_t rest = v % size;
    if (up)
        return rest != 0 ? v + (size - rest) : v + size;
    return rest != 0 ? v - rest : v - size;
}

TSpeedPair* TVX_DeviceNuv::SpeedPair(int which) {
    switch (which) {
    case 0:
        return &m_StartSpeed;
    case 1:
        return &m_MaxSpeed;
    case 2:
        return &m_AccelTime;
    case 3:
        return &m_DecelTime;
    default:
        return nullptr;
    }
}

bool TVX_DeviceNuv::ListIsOurs() const {
    const TPropValue* row = NodeRow(2);
    return row && LeadingNumber(row->Value) == m_UnitAddress;
}

void TVX_DeviceNuv::SetSpeedControls(int which, QComboBox* combo, TSpinEdit* edit) {
    if (!combo)
        return;
    Own(combo, this);
    Own(edit, this);
    combo->disconnect(this);
    combo->clear();
    for (int i = 1; i <= 5; ++i)
        combo->addItem(QString::fromStdString(Text(247 + which)) + QString::number(i));
    combo->addItem(QString::fromStdString(Text(64)));
    combo->setCurrentIndex(5);
    QObject::connect(combo, &QComboBox::activated, this, [this, combo] {
        if (OwnedBy(combo, this))
            OnSpeedComboChange(combo);
    });
    if (!edit || which > 1)
        return;
    edit->OnStepUp = [this, which] { which == 0 ? OnStartSpeedSpinUp() : OnMaxSpeedSpinUp(); };
    edit->OnStepDown = [this, which] { which == 0 ? OnStartSpeedSpinDown() : OnMaxSpeedSpinDown(); };
}

void TVX_DeviceNuv::SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetStartSpeedControls(combo, edit);
    SetSpeedControls(0, combo, edit);
}

void TVX_DeviceNuv::SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetMaxSpeedControls(combo, edit);
    SetSpeedControls(1, combo, edit);
}

void TVX_DeviceNuv::SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetAccelTimeControls(combo, edit);
    SetSpeedControls(2, combo, edit);
}

void TVX_DeviceNuv::SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetDecelTimeControls(combo, edit);
    SetSpeedControls(3, combo, edit);
}

std::optional<int64_t> TVX_DeviceNuv::ShowSpeedChoice(int which) {
    TSpeedPair* pair = SpeedPair(which);
    if (!pair || !pair->Combo || !pair->Edit)
        return std::nullopt;
    const int i = pair->Combo->currentIndex();
    int entry;
    if (i >= 0 && i <= 4)
        entry = LevelEntry(which) + i;
    else if (i == 5)
        entry = 9 + which;
    else
        return std::nullopt;
    SetEditChoice(pair->Edit, i != 5);
    const TPropValue* row = NodeRow(entry);
    return row ? LeadingNumber(row->Value) : 0;
}

void TVX_DeviceNuv::OnSpeedComboChange(QComboBox* combo) {
    if (!ListIsOurs() || !combo)
        return;
    const int which = combo->property("Tag").toInt();
    const std::optional<int64_t> value = ShowSpeedChoice(which);
    if (!value)
        return;
    static constexpr void (TMotionBase::*Writes[4])(int64_t) = {
        &TMotionBase::SetStartSpeedKeyDown, &TMotionBase::SetMaxSpeedKeyDown,
        &TMotionBase::SetAccelTimeKeyDown, &TMotionBase::SetDecelTimeKeyDown};
    (this->*Writes[which])(*value);
    SpeedPair(which)->Edit->SetValue(*value);
}

void TVX_DeviceNuv::RefreshSpeedCombos() {
    if (!ListIsOurs())
        return;
    for (int which = 0; which < 4; ++which)
        if (const std::optional<int64_t> value = ShowSpeedChoice(which))
            SpeedPair(which)->Edit->SetValue(*value);
}

void TVX_DeviceNuv::OnPropertyChange(TPropValue* item, int index) {
    if (!item)
        return;
    for (int which = 0; which < 4; ++which) {
        const int first = LevelEntry(which);
        const TSpeedPair* pair = SpeedPair(which);
        if (index < first || index > first + 4 || !pair->Combo || !pair->Edit)
            continue;
        if (pair->Combo->currentIndex() == index - first)
            pair->Edit->setText(QString::fromStdString(item->Value));
    }
}

void TVX_DeviceNuv::OnStartStepMenuClick(QAction* item) {
    m_OptionSel1 = item->data().toInt();
    item->setChecked(true);
}

void TVX_DeviceNuv::OnMaxStepMenuClick(QAction* item) {
    m_OptionSel2 = item->data().toInt();
    item->setChecked(true);
    const QMenu* menu = qobject_cast<const QMenu*>(item->parent());
    const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>{};
    for (int i = 0; i + 3 < items.size(); ++i)
        if (items[i]->isChecked()) {
            m_OptionSel2 = i;
            break;
        }
    m_OptionFlag = items.size() > 5 && items[5]->isChecked();
    m_SpeedPPS = m_OptionFlag != 0;
    if (m_Panel.pnlMaxSpeed)
        m_Panel.pnlMaxSpeed->setText(QString::fromStdString(Text(m_OptionFlag ? 44 : 344)));
}

void TVX_DeviceNuv::StartRepeat(void (TVX_DeviceNuv::*handler)()) {
    if (LinkState() != 1)
        return;
    const TPropValue* frame = NodeRow(5);
    const int interval = frame ? std::max(0, int(LeadingNumber(frame->Value))) : 0;
    m_RepeatTimer->stop();
    m_RepeatTimer->disconnect(this);
    m_RepeatHandler = handler;
    QObject::connect(m_RepeatTimer, &QTimer::timeout, this, [this] {
        if (m_RepeatHandler)
            (this->*m_RepeatHandler)();
    });
    m_RepeatTimer->setInterval(interval);
    // A frame time of 0 leaves the repeat armed but never firing.
    if (interval > 0)
        m_RepeatTimer->start();
}

void TVX_DeviceNuv::StartSpeedStep(bool up, bool repeat) {
    TSpinEdit* edit = m_StartSpeed.Edit;
    if (repeat)
        m_RepeatTimer->stop();
    else if (LinkState() != 1)
        return;
    if (!edit)
        return;
    const std::optional<int64_t> typed = edit->Value();
    if (!typed) {
        ShowMessage("\"" + edit->text().toStdString() + "\" is no speed: enter a whole number.");
        return;
    }
    int64_t v = *typed;
    if (repeat && up && v >= 1000000)
        edit->SetValue(v = 1000000);
    else if (repeat && !up && v < 1)
        edit->SetValue(v = 1);
    v = std::max<int64_t>(StepSpeed(v, m_OptionSel1, up), 0);
    if (!m_Broadcast)
        WriteRegisters(2, Be32(v));
    edit->SetValue(v);
}

void TVX_DeviceNuv::MaxSpeedStep(bool up, bool repeat) {
    TSpinEdit* edit = m_MaxSpeed.Edit;
    if (repeat)
        m_RepeatTimer->stop();
    else if (LinkState() != 1)
        return;
    if (!edit)
        return;
    const std::optional<int64_t> typed = edit->Value();
    if (!typed) {
        ShowMessage("\"" + edit->text().toStdString() + "\" is no speed: enter a whole number.");
        return;
    }
    int64_t v = *typed;
    if (repeat && up && v >= 1000000)
        edit->SetValue(v = 1000000);
    else if (repeat && !up && v < 1)
        edit->SetValue(v = 1);
    v = StepSpeed(v, m_OptionSel2, up);
    if (v < 1 && (!up || v < 0))
        v = 1;
    edit->SetValue(v);
    if (m_Broadcast)
        return;
    int64_t written = v;
    if (!m_OptionFlag) {
        const std::optional<int64_t> pps = RpmToPps(v);
        if (!pps)
            return;
        written = *pps;
    }
    WriteRegisters(4, Be32(written));
}

// ---- operator panels

std::vector<std::string> TVX_DeviceNuv::InputNames() const {
    return {"Start",
            "Step0/+Run/+Jog",
            "Step1/-Run/-Jog",
            "Step2/SSP0",
            "Step3/SSP1",
            "Step4/MSP0",
            "Step5/MSP1",
            "MD0/HMD0",
            "MD1/HMD1",
            "Pause",
            "Stop",
            "EMG",
            "Home",
            "Alarm Reset",
            "Servo On/Off",
            "ORG",
            "+Limit",
            "-Limit",
            "IN0",
            "IN1",
            "IN2",
            "IN3",
            "IN4",
            "IN5",
            "IN6",
            "IN7",
            "IN8",
            "SD"};
}

std::vector<std::string> TVX_DeviceNuv::OutputNames(bool modelB) const {
    std::vector<std::string> out = {"Servo On", "Inposition", "Comp1", "Comp2", "Alarm"};
    for (int i = 0; i < (modelB ? 9 : 10); ++i)
        out.push_back("Out" + std::to_string(i));
    return out;
}

std::vector<int> TVX_DeviceNuv::AlarmTexts(bool) const {
    std::vector<int> t;
    for (int i = 251; i <= 267; ++i)
        t.push_back(i);
    return t;
}

std::vector<int> TVX_DeviceNuv::WarningTexts() const {
    return {268, 269, 270, 271, 254};
}

std::vector<std::string> TVX_DeviceNuv::HomeModeNames() const {
    return HomeModeTexts();
}

void TVX_DeviceNuv::BuildPopupMenus() {
    m_HomePopup = RadioPopup(HomeModeNames(), this, [this](int tag) { OnHomeModeClick(tag); });
    m_ResetPopup = RadioPopup({"Alarm Reset", "Reset"}, this, [this](int tag) { OnResetMenuClick(tag); });
    MarkHomeMode(0);
}

void TVX_DeviceNuv::MarkHomeMode(int index) {
    MarkPopupItem(m_HomePopup, index);
}

void TVX_DeviceNuv::OnHomeModeClick(int tag) {
    SelectHomeMode(m_HomePopup, HomeRow(), tag);
}

bool TVX_DeviceNuv::InitIOSignalNames(bool modelB) {
    m_InputNames = InputNames();
    m_OutputNames = OutputNames(modelB);
    m_ErrorNames.clear();
    for (int t : AlarmTexts(modelB))
        m_ErrorNames.push_back(Text(t));
    m_WarningNames.clear();
    for (int t : WarningTexts())
        m_WarningNames.push_back(Text(t));
    auto axis = std::make_unique<TAxisStatus>();
    const auto stat = [](const std::string& name, bool switchable = false) {
        TStat s;
        s.Name = name;
        s.Switchable = switchable;
        return s;
    };
    for (const std::string& n : m_InputNames)
        axis->Inputs.push_back(stat(n));
    for (size_t i = 0; i < m_OutputNames.size(); ++i)
        axis->Outputs.push_back(stat(m_OutputNames[i], i >= 5));
    for (const std::string& n : m_ErrorNames)
        axis->Alarms.push_back(stat(n));
    for (const std::string& n : m_WarningNames)
        axis->Warnings.push_back(stat(n));
    m_AxisStatus.push_back(std::move(axis));
    return true;
}

void TVX_DeviceNuv::ClearIOStatus() {
    // The grid's nodes point at the records: emptied before they go.
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->Clear();
    m_StatusRows.clear();
    m_AxisStatus.clear();
    m_InputNames.clear();
    m_OutputNames.clear();
    m_ErrorNames.clear();
    m_WarningNames.clear();
}

void TVX_DeviceNuv::BuildIOStatusView(int columns, int width) {
    auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree);
    if (!tree)
        return;
    columns = std::clamp(columns, 1, 30);
    m_StatusColumns = columns;
    m_StatusWidth = width;
    tree->setUpdatesEnabled(false);
    tree->Reset(columns, width);
    m_StatusRows.clear();
    const auto node = [this](int group, int row, const std::string& name, const std::vector<TStat>* items) {
        m_StatusRows.push_back(std::make_unique<TStatusDisp>(TStatusDisp{group, row, name, items}));
        return m_StatusRows.back().get();
    };
    for (size_t a = 0; a < m_AxisStatus.size(); ++a) {
        const TAxisStatus& axis = *m_AxisStatus[a];
        QStandardItem* root = tree->AddNode(nullptr, node(0, int(a), "Axis ", nullptr));
        const std::pair<const char*, const std::vector<TStat>*> groups[4] = {
            {"InputStatus ", &axis.Inputs},
            {"OutputStatus ", &axis.Outputs},
            {"ErrorStatus ", &axis.Alarms},
            {"WarningStatus ", &axis.Warnings}};
        for (int g = 0; g < 4; ++g) {
            QStandardItem* header = tree->AddNode(root, node(g + 1, int(a), groups[g].first, nullptr));
            const int rows = (int(groups[g].second->size()) + columns - 1) / columns;
            for (int r = 0; r < rows; ++r)
                tree->AddNode(header, node(g + 1, r, "", groups[g].second));
            tree->expand(header->index());
        }
        tree->expand(root->index());
    }
    tree->setUpdatesEnabled(true);
}

void TVX_DeviceNuv::IOUpdate() {
    if (!m_IOList || m_AxisStatus.empty())
        return;
    TAxisStatus& axis = *m_AxisStatus[0];
    const auto on = [this](int tag) {
        double v = 0;
        return m_Values.Sampled(tag, &v) && v != 0;
    };
    const std::vector<TDriveFlag>& alarms = DriveAlarmFlags(VariantA());
    for (size_t i = 0; i < axis.Alarms.size() && i < alarms.size(); ++i)
        axis.Alarms[i].On = on(alarms[i].Tag);
    for (size_t i = 0; i < axis.Warnings.size(); ++i)
        axis.Warnings[i].On = on(24 + int(i));
    for (size_t i = 0; i < axis.Inputs.size(); ++i)
        axis.Inputs[i].On = on(InputTag() + int(i));
    for (size_t i = 0; i < axis.Outputs.size(); ++i)
        axis.Outputs[i].On = on(OutputTag() + int(i));
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->viewport()->update();
}

void TVX_DeviceNuv::AlarmSwitch(int index, int, int state) {
    if (LinkState() != 1 || !m_IOList)
        return;
    const int tag = OutputTag() + index;
    if (tag < 0 || tag >= m_IOList->count)
        return;
    int value = 1;
    if (state == -1) {
        double v = 0;
        m_Values.Sampled(tag, &v);
        value = v == 0 ? 1 : 0;
    } else if (state == 0) {
        value = 0;
    }
    WritePropItem((*m_IOList)[tag], QVariant(value));
}

// ---- control-panel bindings

void TVX_DeviceNuv::SetAxisCombo(QComboBox* combo) {
    m_AxisCombo = combo;
    Combo(combo, "X");
}

void TVX_DeviceNuv::SetAxisInpoCombo(QComboBox* combo) {
    m_AxisInpoCombo = combo;
    if (combo) {
        combo->setVisible(false);
        combo->setEnabled(false);
    }
}

void TVX_DeviceNuv::SetProgramAxisCombo(QComboBox* combo) {
    m_ProgramAxisCombo = combo;
    Combo(combo, "X");
}

void TVX_DeviceNuv::SetModelCombo(QComboBox* combo) {
    m_ModelCombo = combo;
    Combo(combo, QString::fromStdString(ModelComboText()));
}

void TVX_DeviceNuv::FillRunModes() {
    TRadioGroup* modes = m_Panel.rgRunMode;
    modes->Clear();
    for (int e : {36, 37, 38})
        modes->Add(QString::fromStdString(Text(e)));
    modes->SetColumns(3);
    modes->SetItemIndex(0);
}

void TVX_DeviceNuv::SetControlPanel(const TControlPanel& panel) {
    TMotionBase::SetControlPanel(panel);
    const TControlPanel& p = m_Panel;
    if (p.nbRunMode)
        p.nbRunMode->setCurrentIndex(0);
    if (p.rgRunMode)
        FillRunModes();
    const auto caption = [this](QLabel* label, int entry) {
        if (label)
            label->setText(QString::fromStdString(Text(entry)));
    };
    caption(p.pnlStatus, 75);
    caption(p.pnlRotation, 76);
    caption(p.pnlLogicPos, 77);
    caption(p.pnlLogicSpd, 78);
    caption(p.pnlCurrPos, 79);
    caption(p.pnlCurrSpd, 80);
    caption(p.pnlHome, 128);
    ExtraCaptions();
    caption(p.pnlAccelTime, 45);
    caption(p.pnlDecelTime, 46);
    for (QWidget* w : {static_cast<QWidget*>(p.lbRotSpd), static_cast<QWidget*>(p.LMDLabel5),
                       static_cast<QWidget*>(p.lbRealPos), static_cast<QWidget*>(p.lbRealSpd),
                       static_cast<QWidget*>(p.LMDLabel3), static_cast<QWidget*>(p.LMDLabel4)})
        if (w)
            w->setVisible(true);
    for (QWidget* w : {static_cast<QWidget*>(p.cbbAxis), static_cast<QWidget*>(p.cbbAxisInpo),
                       static_cast<QWidget*>(p.btnServoOn)})
        if (w)
            w->setEnabled(false);
    const auto range = [](TSpinEdit* edit, const char* hint, int64_t min, int64_t max) {
        if (!edit)
            return;
        edit->setToolTip(hint);
        edit->SetRange(min, max);
    };
    range(m_AccelTime.Edit, "0~10000", 0, 10000);
    range(m_DecelTime.Edit, "0~10000", 0, 10000);
    range(m_StartSpeed.Edit, "1~1000000", 1, 1000000);
    range(m_MaxSpeed.Edit, "1~1000000", 1, 1000000);
    range(p.edtPos, "0~2147483647", 0, 2147483647);
    ExtraRanges();
    for (QToolButton* b : {p.btnSpeedUp1, p.btnSpeedUp2}) {
        if (!b)
            continue;
        b->setEnabled(true);
        if (QMenu* menu = b->menu()) {
            const QList<QAction*> items = menu->actions();
            const bool max = b == p.btnSpeedUp2;
            Own(menu, this);
            for (QAction* a : items) {
                a->disconnect(this);
                if (a->isSeparator())
                    continue;
                QObject::connect(a, &QAction::triggered, this, [this, a, menu, max] {
                    if (!OwnedBy(menu, this))
                        return;
                    max ? OnMaxStepMenuClick(a) : OnStartStepMenuClick(a);
                });
            }
            if (items.size() > 2)
                items[2]->setChecked(true);
            if (b == p.btnSpeedUp2 && items.size() > 5)
                items[5]->setChecked(true);
        }
    }
}

void TVX_DeviceNuv::SetProgramPanel(const TProgramPanel& panel) {
    TMotionBase::SetProgramPanel(panel);
    if (panel.btnCalculator)
        panel.btnCalculator->setVisible(false);
    if (panel.pnlInputCmd)
        panel.pnlInputCmd->setVisible(false);
}

// ---- connection check and read-end

void TVX_DeviceNuv::CheckConnect() {
    if (m_Program.btnDefault) {
        m_Program.btnDefault->setVisible(false);
        m_Program.btnDefault->setDown(true);
    }
    if (m_Node) {
        m_Node->OnChange = {};
        if (m_Node->PopupMenu) {
            const QList<QAction*> items = m_Node->PopupMenu->actions();
            if (items.size() > 7)
                items[7]->trigger();
        }
    }
    Request(5);
}

bool TVX_DeviceNuv::ReadEndParameters() {
    const TPropValue* address = NodeRow(2);
    m_UnitAddress = address ? TextToIntDef(address->Value, 0) : 0;
    if (m_Panel.lbNode) {
        QString node = QString::number(m_UnitAddress);
        if (!m_AddressText.empty())
            node += ", " + QString::fromStdString(m_AddressText);
        m_Panel.lbNode->setText(node);
    }
    const TPropValue* model = NodeRow(3);
    const bool modelB = model && IsModelB(model->Value);
    ApplyModelB(modelB);
    if (QComboBox* modes = m_Panel.cbbPosMode) {
        modes->clear();
        modes->addItem(QString::fromStdString(Text(182)));
        modes->addItem(QString::fromStdString(Text(181)));
        if (m_ExtFirmware)
            modes->addItem(QString::fromStdString(Text(362)));
        modes->setCurrentIndex(0);
    }
    if (const TPropValue* home = NodeRow(HomeRow()); home && home->ItemIndex >= 0)
        MarkHomeMode(home->ItemIndex);
    ClearIOStatus();
    const bool named = InitIOSignalNames(modelB);
    // The grid never paints the freed records: it is built anew from the new ones.
    BuildIOStatusView(m_StatusColumns, m_StatusWidth);
    return named;
}

// ---- control refresh

void TVX_DeviceNuv::UpdateControl() {
    if (!m_IOList)
        return;
    TDriveRefreshIn in;
    in.VariantA = VariantA();
    in.ProgRunState = m_ProgRunState;
    in.RunStep = m_RunStep;
    in.DriveBusy = m_DriveBusy;
    in.StepControlsEnabled = m_StepControlsEnabled;
    // A run started since the last refresh waits up to a second for the drive to report it: the
    // sample on its way when the run was sent still shows the drive idle.
    if (m_ProgRunState >= 1 && m_ProgRunState <= 3 && m_ProgRunState != m_RefreshedRunState)
        m_RunStarted.start();
    in.RunPending = m_RunStarted.isValid() && m_RunStarted.elapsed() < 1000;
    const TDriveRefreshOut out = DriveRefresh(m_Values, in, [this](int n) { return Text(n); });
    m_DriveBusy = out.DriveBusy;
    m_ProgRunState = out.ProgRunState;
    m_RefreshedRunState = out.ProgRunState;
    if (out.DriveBusy)
        m_RunStarted.invalidate();
    QLabel* labels[5] = {m_Panel.lbLogicPos, m_Panel.lbRealPos, m_Panel.lbLogicSpd, m_Panel.lbRealSpd,
                         m_Panel.lbRotSpd};
    for (int i = 0; i < 5; ++i)
        if (labels[i])
            labels[i]->setText(QString::fromStdString(out.Labels[i]));
    const TProgramPanel& pg = m_Program;
    const auto set = [](QToolButton* b, bool enabled) {
        if (b)
            b->setEnabled(enabled);
    };
    // The run buttons are one group: pressing one releases the others.
    const auto down = [&pg](QToolButton* b) {
        for (QToolButton* other : {pg.btnRun, pg.btnStep, pg.btnSeqRun, pg.btnPause, pg.btnStop})
            if (other)
                other->setDown(other == b);
    };
    switch (out.Buttons) {
    case TRunButtons::StepPressed:
        down(pg.btnStep), set(pg.btnRun, false), set(pg.btnSeqRun, false);
        break;
    case TRunButtons::RunPressed:
        down(pg.btnRun), set(pg.btnStep, false), set(pg.btnSeqRun, false);
        break;
    case TRunButtons::SeqPressed:
        down(pg.btnSeqRun), set(pg.btnRun, false), set(pg.btnStep, false);
        break;
    case TRunButtons::PausePressed:
        down(pg.btnPause);
        break;
    case TRunButtons::StopPressed:
        down(pg.btnStop), set(pg.btnRun, true), set(pg.btnSeqRun, true), set(pg.btnStep, true);
        break;
    case TRunButtons::Disabled:
        set(pg.btnRun, false), set(pg.btnSeqRun, false), set(pg.btnStep, false);
        break;
    case TRunButtons::Unchanged:
        break;
    }
    if (m_Panel.lbRunStatus)
        m_Panel.lbRunStatus->setText(QString::fromStdString(out.Status));
    if (m_IOControlTree)
        m_IOControlTree->Repaint();
}

// ---- the I/O control grid

void TVX_DeviceNuv::SetIOControlTree(TMotionTree* tree) {
    if (m_IOControlTree && m_IOControlTree != tree && m_IOControlTree->Handler() == this)
        m_IOControlTree->SetHandler(nullptr);
    m_IOControlTree = tree;
    if (!tree)
        return;
    tree->SetColumns({110, 150});
    tree->SetRowCount(7);
    tree->SetHandler(this);
}

QString TVX_DeviceNuv::CellText(int row, int column) const {
    static constexpr int Entries[7] = {74, 75, 76, 77, 78, 79, 80};
    if (row < 0 || row > 6 || column < 0 || column > 1)
        return {};
    if (column == 0)
        return QString::fromStdString(Text(Entries[row]));
    const auto text = [](const QLabel* label) { return label ? label->text() : QString(); };
    switch (row) {
    case 0:
        return text(m_Panel.lbNode);
    case 1:
        return text(m_Panel.lbRunStatus);
    case 2:
        return text(m_Panel.lbRotSpd) + "  RPM";
    case 3:
        return text(m_Panel.lbLogicPos) + "  PULSE";
    case 4:
        return text(m_Panel.lbLogicSpd) + "  PPS";
    case 5:
        return text(m_Panel.lbRealPos) + "  PULSE";
    default:
        return text(m_Panel.lbRealSpd) + "  PPS";
    }
}

TCellPaint TVX_DeviceNuv::CellPaint(int, int column) const {
    TCellPaint p;
    p.Frame = QColor(0x88, 0x88, 0x88);
    if (column == 0) {
        p.Fill = QColor(0x45, 0x45, 0x45);
        p.Text = Qt::white;
    } else {
        p.Fill = QColor(0xDB, 0xDB, 0xDB);
        p.Text = Qt::black;
        p.Bold = true;
    }
    return p;
}

void TVX_DeviceNuv::TreeResized(int width) {
    if (m_IOControlTree)
        m_IOControlTree->setColumnWidth(1, width - m_IOControlTree->columnWidth(0) - 2);
}
