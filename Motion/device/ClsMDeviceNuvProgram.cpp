// The base drive's program: the step records and transfers (the engine), the program list's texts
// and colours, the step editor, and the texts and enabling of the Control and Program windows.
#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <algorithm>

#include "../function/ClsMotionImages.h"
#include "../function/ClsProgramTree.h"
#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"
#include "ClsMDeviceNuv.h"
#include "ClsMDeviceNuvA.h"
#include "ClsDriveProgramFile.h"
#include "QVTextFile.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"

namespace {

void Caption(QWidget* w, const std::string& text) {
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(QString::fromStdString(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(QString::fromStdString(text));
    else if (w)
        w->setWindowTitle(QString::fromStdString(text));
}

void Enable(QWidget* w, bool on) {
    if (w)
        w->setEnabled(on);
}

QToolButton* ButtonAt(const TControlList& controls, size_t i) {
    return i < controls.size() ? qobject_cast<QToolButton*>(controls[i]) : nullptr;
}

void Picture(QToolButton* b, TImageList list, int first, bool enabled) {
    SetButtonImage(b, list, first + (enabled ? 0 : 1));
}

} // namespace

TProgramTransfer& TVX_DeviceNuv::Transfer() {
    if (!m_Transfer)
        InitProgram();
    return *m_Transfer;
}

void TVX_DeviceNuv::InitProgram() {
    if (m_Transfer)
        return;
    m_Transfer = std::make_unique<TProgramTransfer>(*this, TransferStyle());
    m_Transfer->m_RetryLimit = m_RetryLimit;
    m_Transfer->OnEnded = [this] {
        ShowStepEditor(m_ProgramTree, m_StepEditor.EditNode());
        if (m_ProgramGrid)
            m_ProgramGrid->Repaint();
        if (TProgramTree* list = ProgramList())
            list->Repaint();
    };
    m_Transfer->OnStepsFreed = [this] { m_StepEditor.Forget(); };
    // The starters' buttons stay disabled while a transfer runs.
    m_Transfer->OnRunning = [this](bool running) {
        for (QToolButton* b : {m_Program.btnClear, m_Program.btnDel})
            Enable(b, !running && m_StepControlsEnabled);
    };
    m_StepEditor.Types = &m_ProgTypes;
    m_StepEditor.LevelShift = VariantA() ? 1 : 0;
    m_StepEditor.Connected = [this] { return LinkState() == 1; };
    m_StepEditor.Busy = [this] { return m_Transfer->Running(); };
    m_StepEditor.DriveRow = [this](int row) {
        const TPropValue* r = NodeRow(row);
        return r ? std::string(r->Value) : std::string();
    };
    m_StepEditor.Text = [this](int n) { return Text(n); };
    m_StepEditor.ListHasFocus = [this] {
        const TProgramTree* list = ProgramList();
        return list && list->FocusedRow() >= 0;
    };
    m_StepEditor.WriteStep = [this](int n) { m_Transfer->WriteEditedStep(n); };
    m_StepEditor.RepaintList = [this] {
        if (TProgramTree* list = ProgramList())
            list->Repaint();
    };
    m_ListPainter.StepOf = [this](int row) -> const TProgData* { return m_Transfer->Step(row); };
    m_ListPainter.Types = &m_ProgTypes;
    m_ListPainter.RunStep = &m_RunStep;
    m_ListPainter.EditStep = [this]() -> const TProgData* { return m_StepEditor.EditStep(); };
    m_ListPainter.OnFocus = [this](int row) { ShowStepEditor(m_ProgramTree, row); };
    m_ListPainter.OnDrop = [this](int row) { DropSteps(row); };
}

void TVX_DeviceNuv::ReleaseProgramViews() {
    if (auto* list = dynamic_cast<TProgramTree*>(m_ListGuard.data());
        list && list->Handler() == &m_ListPainter)
        list->SetHandler(nullptr);
    if (auto* grid = qobject_cast<TClsValueList*>(m_GridGuard.data());
        grid && grid->OnChangeProp.Object == &m_StepEditor) {
        grid->OnChangeProp = {};
        grid->OnEnterIndex = {};
        grid->Clear();
    }
}

TProgramTree* TVX_DeviceNuv::ProgramList() const {
    return dynamic_cast<TProgramTree*>(m_ProgramTree);
}

// ---- steps and transfers

void TVX_DeviceNuv::ClearStepList() {
    m_StepEditor.Forget();
    if (m_ProgramGrid)
        m_ProgramGrid->Clear();
    Transfer().ClearSteps();
}

void TVX_DeviceNuv::ReadProgram() {
    TProgramTransfer& t = Transfer();
    if (m_ProgTypes.empty())
        m_ProgTypes = DriveCommandTable(VariantA(), Text(131));
    // A model-B drive has no output port 9.
    if (!VariantA())
        for (int c : {int(scOPC), int(scOPT)})
            m_ProgTypes[size_t(c)].Edits[0].Max = m_OutputPortMax8 ? 8 : 9;
    m_StepEditor.Forget();
    t.ReadProgram();
    if (TProgramTree* list = ProgramList())
        list->SetRowCount(t.StepCount());
}

void TVX_DeviceNuv::ClearProgram(bool confirmed, int) {
    if (LinkState() != 1)
        return;
    if (m_DriveBusy) {
        ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
        return;
    }
    if (confirmed)
        Transfer().ClearProgram();
}

void TVX_DeviceNuv::DeleteSteps() {
    if (LinkState() != 1)
        return;
    if (m_DriveBusy) {
        ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
        return;
    }
    const TProgramTree* list = ProgramList();
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    if (!rows.empty())
        Transfer().DeleteSteps(rows);
}

void TVX_DeviceNuv::CopySteps() {
    CopySelection(false);
}

void TVX_DeviceNuv::CutSteps() {
    CopySelection(true);
}

void TVX_DeviceNuv::CopySelection(bool cut) {
    if (LinkState() != 1)
        return;
    const TProgramTree* list = ProgramList();
    if (Transfer().CopyRows(list ? list->SelectedRows() : std::vector<int>{}, cut) && list)
        ProgramList()->Repaint();
}

void TVX_DeviceNuv::PasteSteps() {
    if (LinkState() != 1)
        return;
    const TProgramTree* list = ProgramList();
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    if (!rows.empty())
        PasteAt(*std::min_element(rows.begin(), rows.end()));
}

void TVX_DeviceNuv::DropSteps(int target) {
    if (LinkState() != 1 || Transfer().Running())
        return;
    CutSteps();
    PasteAt(target);
}

void TVX_DeviceNuv::PasteAt(int target) {
    TProgramTransfer& t = Transfer();
    if (t.m_EditNodes.empty() || t.m_PasteList.size() < t.m_EditNodes.size() || t.Running())
        return;
    if (m_DriveBusy) {
        ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
        return;
    }
    if (t.PasteAt(target) == TProgramTransfer::prCutDoesNotFit) {
        const int last = *std::max_element(t.m_EditNodes.begin(), t.m_EditNodes.end());
        ShowMsgBox("Unit " + std::to_string(m_UnitAddress) + ": the cut steps do not fit from step " +
                       std::to_string(target) + " on (the last one would land at step " +
                       std::to_string(target + last - t.m_EditNodes.front()) + "). Nothing was moved.",
                   Text(66).empty() ? "OK" : Text(66));
    }
}

// ---- program files

void TVX_DeviceNuv::SaveProgram(const std::string& fileName) {
    TDriveProgramFile file;
    file.Model = SeriesText();
    // The plug-in's rows are those of the node it showed last: online this unit's are asked for
    // first; offline they are not at hand and the ones read while online are written.
    if (LinkState() == 1) {
        Request(5);
        for (int i = 0; i < 7; ++i)
            if (const TPropValue* row = NodeRow(i + 1))
                m_FileGeneral[size_t(i)] = std::string(row->Value);
        if (const int address = std::atoi(m_FileGeneral[1].c_str()); address > 0)
            m_UnitAddress = address;
    }
    file.General = m_FileGeneral;
    file.UnitAddress = m_UnitAddress;
    TProgramTransfer& t = Transfer();
    for (int n = 0; n < t.StepCount() && n < TDriveProgramFile::Steps; ++n)
        file.Program[size_t(n)] = {t.Step(n)->Command, t.Step(n)->Value};
    std::string error;
    const std::string ok = Text(66).empty() ? "OK" : Text(66);
    if (!SaveFileAtomic(fileName, file.Text(), &error)) {
        ShowMsgBox(
            QString::fromStdString("The program was not saved: " + error).toHtmlEscaped().toStdString(), ok);
        return;
    }
    ShowMsgBox(Text(356), ok);
}

void TVX_DeviceNuv::OpenProgram() {
    if (LinkState() != 1)
        return;
    if (m_DriveBusy) {
        ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(nullptr, {}, {}, "opKinara Program File (*.vkp);;All Files (*)");
    if (path.isEmpty() || !path.toUpper().endsWith(".VKP"))
        return;
    if (!MsgBoxOkCancel(Text(186), Text(66), Text(67), 1, 0))
        return;
    OpenProgramFile(path.toStdString());
}

bool TVX_DeviceNuv::OpenProgramFile(const std::string& path) {
    if (LinkState() != 1 || !QString::fromStdString(path).toUpper().endsWith(".VKP"))
        return false;
    if (m_DriveBusy) {
        ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
        return false;
    }
    if (Transfer().Running())
        return false;
    if (m_ProgTypes.empty())
        m_ProgTypes = DriveCommandTable(VariantA(), Text(131));
    const std::string ok = Text(66).empty() ? "OK" : Text(66);
    const auto refuse = [&](const std::string& why) {
        ShowMsgBox(QString::fromStdString(path + ": " + why).toHtmlEscaped().toStdString() +
                       "<br>Nothing was sent to the drive.",
                   ok);
        return false;
    };
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error))
        return refuse(error);
    TDriveProgramFile file;
    if (!file.Read(bytes, m_ProgTypes, error))
        return refuse(error);
    if (file.Model != SeriesText()) {
        ShowMsgBox(QString::fromStdString(file.Model).toHtmlEscaped().toStdString() + Text(187), ok);
        return false;
    }
    std::vector<TProgramTransfer::TPasteData> program;
    for (const TDriveProgramFile::TStep& s : file.Program)
        program.push_back({s.Command, s.Value});
    return Transfer().DownloadProgram(program);
}

void TVX_DeviceNuv::InsertStep() {
    ShiftSelection(TProgramTransfer::tmInsert);
}

void TVX_DeviceNuv::DeleteStep() {
    ShiftSelection(TProgramTransfer::tmDeleteStep);
}

void TVX_DeviceNuv::ShiftSelection(int mode) {
    if (LinkState() != 1)
        return;
    const TProgramTree* list = ProgramList();
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    const int first = rows.empty() ? -1 : *std::min_element(rows.begin(), rows.end());
    Transfer().ShiftSteps(mode, first, int(rows.size()));
}

// ---- the program list

void TVX_DeviceNuv::SetProgramTree(QWidget* tree) {
    if (TProgramTree* old = ProgramList(); old && old != tree && old->Handler() == &m_ListPainter)
        old->SetHandler(nullptr);
    TMotionBase::SetProgramTree(tree);
    InitProgram();
    m_ListGuard = tree;
    if (TProgramTree* list = ProgramList())
        list->SetHandler(&m_ListPainter);
}

void TVX_DeviceNuv::SetProgramView(QWidget* view) {
    if (!view)
        return;
    InitProgram();
    m_StepEditor.FillCommandChoices();
    if (auto* list = dynamic_cast<TProgramTree*>(view)) {
        list->SetHeader(QString::fromStdString(Text(58)), 40, QString::fromStdString(Text(59)), 800);
        list->setUpdatesEnabled(false);
        list->SetRowCount(Transfer().StepCount());
        list->setUpdatesEnabled(true);
    }
}

void TVX_DeviceNuv::ProgramUpdate() {
    try {
        double v = 0;
        if (m_IOList && m_Values.Sampled(6, &v))
            m_RunStep = int(v);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceNuv::ProgramUpdate", "Program error : %s", e.what());
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TVX_DeviceNuv::ShowStepEditor(QWidget* tree, int node) {
    InitProgram();
    if (!tree || tree != m_ProgramTree)
        return;
    m_StepEditor.Grid = m_ProgramGrid;
    m_GridGuard = m_ProgramGrid;
    m_StepEditor.RangeLabel = m_Program.lbRangeDisp;
    m_StepEditor.Show(node, ProgStep(node));
}

void TVX_DeviceNuv::ProgramKeyPress() {
    for (int n = 0; n < Transfer().StepCount(); ++n)
        ProgStep(n)->Marked = 0;
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

// ---- window texts and control enabling

void TVX_DeviceNuv::ShowOperStatus() {
    QLabel* label = m_Program.lbOperStatus;
    if (!label)
        return;
    const bool online = LinkState() == 1;
    label->setText(QString::fromStdString(Text(online ? 292 : 291)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, online ? QColor(0xFF, 0xFF, 0x00) : QColor(0xC0, 0xC0, 0xC0));
    label->setPalette(p);
}

void TVX_DeviceNuv::NameAxisSignals() {
    if (m_AxisStatus.empty() || !m_AxisStatus[0])
        return;
    TAxisStatus& axis = *m_AxisStatus[0];
    const std::vector<int> alarms = AlarmTexts(ModelBDrive());
    for (size_t i = 0; i < axis.Alarms.size() && i < alarms.size(); ++i)
        axis.Alarms[i].Name = Text(alarms[i]);
    const std::vector<int> warnings = WarningTexts();
    for (size_t i = 0; i < axis.Warnings.size() && i < warnings.size(); ++i)
        axis.Warnings[i].Name = Text(warnings[i]);
}

void TVX_DeviceNuv::SetViewForm(const TTList<std::string>* texts) {
    TMotionBase::SetViewForm(texts);
    // Before the first ModelChange the designer's captions stay.
    if (m_ModelName != SeriesText())
        return;
    ShowOperStatus();
    if (TProgramTree* list = ProgramList())
        list->SetHeader(QString::fromStdString(Text(58)), list->columnWidth(0),
                        QString::fromStdString(Text(59)), list->columnWidth(1));
    if (!m_ProgTypes.empty())
        m_ProgTypes[0].Name = Text(131);
    m_StepEditor.FillCommandChoices();
    const TControlPanel& p = m_Panel;
    Caption(p.pnlStatus, Text(75));
    Caption(p.pnlRotation, Text(76));
    Caption(p.pnlLogicPos, Text(77));
    Caption(p.pnlLogicSpd, Text(78));
    Caption(p.pnlCurrPos, Text(79));
    Caption(p.pnlCurrSpd, Text(80));
    Caption(p.pnlHome, Text(128));
    Caption(p.pnlMaxSpeed, Text(m_OptionFlag ? 44 : 344));
    Caption(p.pnlAccelTime, Text(45));
    Caption(p.pnlDecelTime, Text(46));
    ViewFormExtra();
    if (QComboBox* modes = p.cbbPosMode) {
        if (modes->count() > 0)
            modes->setItemText(0, QString::fromStdString(Text(182)));
        if (modes->count() > 1)
            modes->setItemText(1, QString::fromStdString(Text(181)));
        if (m_ExtFirmware && modes->count() > 2)
            modes->setItemText(2, QString::fromStdString(Text(362)));
        modes->setCurrentIndex(0);
    }
    ShowStepEditor(m_ProgramTree, m_StepEditor.EditNode());
    NameAxisSignals();
    if (VariantA()) {
        Caption(p.pnlStatus, Text(75));
        Caption(p.pnlRotation, Text(76));
        Caption(p.pnlLogicPos, Text(77));
        Caption(p.pnlLogicSpd, Text(78));
        Caption(p.pnlCurrPos, Text(79));
        Caption(p.pnlCurrSpd, Text(80));
        Caption(p.btnHomeGo, Text(128));
    }
}

void TVX_DeviceNuv::ModelChange() {
    m_ModelName = SeriesText();
    InitProgram();
    if (Transfer().StepCount() == 0) {
        m_ProgTypes = DriveCommandTable(VariantA(), Text(131));
        if (m_OwnItems.count == 0)
            m_StepEditor.BuildStepPropList();
        ClearStepList();
        Transfer().CreateSteps();
        if (TProgramTree* list = ProgramList())
            list->SetRowCount(Transfer().StepCount());
    }
    SetProgramView(m_ProgramTree);
}

void TVX_DeviceNuv::EnableExtraControls(bool enabled, const TControlList& c) {
    const auto at = [&c](size_t i) { return i < c.size() ? c[i] : nullptr; };
    QToolButton* broad = ButtonAt(c, 0);
    if (broad) {
        broad->setCheckable(true);
        broad->setChecked(m_Broadcast);
    }
    Enable(at(35), false); // btnServoOn
    // btnBroad, btnEMGStop, btnJogCCW, btnJogCW, btnHomeGo, btnHomeOption, rgRunMode, edtPos,
    // btnSpeedUp1, btnSpeedUp2, btnResetPos, btnReset, btnContCW, btnContCCW, btnContStop, btnPosRun,
    // btnPosMinusRun, btnPosStop (and cbbPosMode).
    for (size_t i : {0, 1, 2, 3, 4, 5, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 29, 24})
        Enable(at(i), enabled);
    Enable(m_Panel.cbbPosMode, enabled);
    const auto hints = [&] {
        if (QToolButton* home = ButtonAt(c, 4))
            home->setToolTip(QString::fromStdString(Text(128)));
        if (QToolButton* option = ButtonAt(c, 5))
            option->setToolTip(QString::fromStdString(Text(184)));
    };
    if (!VariantA())
        hints();
    for (size_t i = 6; i <= 13; ++i)
        Enable(at(i), enabled);
    if (VariantA())
        hints();
    if (QComboBox* modes = m_Panel.cbbPosMode) {
        if (!VariantA()) {
            modes->clear();
            modes->addItem(QString::fromStdString(Text(182)));
            modes->addItem(QString::fromStdString(Text(181)));
            if (m_ExtFirmware)
                modes->addItem(QString::fromStdString(Text(362)));
        } else {
            if (modes->count() > 0)
                modes->setItemText(0, QString::fromStdString(Text(182)));
            if (modes->count() > 1)
                modes->setItemText(1, QString::fromStdString(Text(181)));
            if (m_ExtFirmware && modes->count() > 2)
                modes->setItemText(2, QString::fromStdString(Text(362)));
        }
        modes->setCurrentIndex(0);
    }
    Picture(broad, TImageList::Small32, 0, enabled);
    Picture(ButtonAt(c, 1), TImageList::Small32, 2, enabled);
    Picture(ButtonAt(c, 21), TImageList::Large46, 0, enabled);
    Picture(ButtonAt(c, 20), TImageList::Large46, 2, enabled);
    Picture(ButtonAt(c, 22), TImageList::Large46, 4, enabled);
    Picture(ButtonAt(c, 23), TImageList::Large46, 6, enabled);
    Picture(ButtonAt(c, 29), TImageList::Large46, 8, enabled);
    Picture(ButtonAt(c, 24), TImageList::Large46, 4, enabled);
    Picture(ButtonAt(c, 2), TImageList::Large46, 0, enabled);
    Picture(ButtonAt(c, 3), TImageList::Large46, 2, enabled);
    Picture(ButtonAt(c, 4), TImageList::Small32, 4, enabled);
    Picture(ButtonAt(c, 5), TImageList::Small32, 6, enabled);
}

void TVX_DeviceNuv::EnableStepControls(bool enabled, const TControlList& c) {
    const auto at = [&c](size_t i) { return i < c.size() ? c[i] : nullptr; };
    ShowOperStatus();
    m_StepControlsEnabled = enabled;
    // edtStep, btnRun, btnStep, btnPause, btnStop, btnClear, btnOpen, btnSave, cbbPgmAxis, btnSeqRun,
    // vst, btnDel, btnDefault, btnUpload, btnDownload, btnCalculator, btnRegister, pnlInputCmd.
    for (size_t i : {11, 5, 6, 7})
        Enable(at(i), enabled);
    Enable(at(13), false);
    Enable(at(14), false);
    Enable(at(0), enabled);
    Enable(at(10), true);
    for (size_t i : {15, 17})
        if (QWidget* w = at(i))
            w->setVisible(false);
    for (size_t i : {1, 2, 3, 4, 9})
        Enable(at(i), enabled);
    Enable(m_ProgramAxisCombo, false);
    Picture(ButtonAt(c, 11), TImageList::Program24, 0, enabled);
    Picture(ButtonAt(c, 5), TImageList::Program24, 2, enabled);
    Picture(ButtonAt(c, 6), TImageList::Program24, 4, enabled);
    Picture(ButtonAt(c, 7), TImageList::Program24, 6, enabled);
    Picture(ButtonAt(c, 1), TImageList::Program24, 8, enabled);
    Picture(ButtonAt(c, 2), TImageList::Program24, 10, enabled);
    Picture(ButtonAt(c, 3), TImageList::Program24, 12, enabled);
    Picture(ButtonAt(c, 4), TImageList::Program24, 14, enabled);
}

void TVX_DeviceNuv::SetOffline() {
    UpdateWaitMsg(-1, "");
}

// ---- the A variant

TTransferStyle TVX_DeviceNuvA::TransferStyle() const {
    TTransferStyle s;
    s.VariantA = true;
    s.ReadText = 335;
    s.PasteText = 336;
    s.ClearText = 338;
    s.DeleteText = 340;
    s.OpenText = 343;
    s.InsertText = 341;
    s.DeleteStepText = 342;
    return s;
}

void TVX_DeviceNuvA::ViewFormExtra() {
    if (TRadioGroup* modes = m_Panel.rgRunMode) {
        const int entries[4] = {36, 37, 38, 323};
        for (int i = 0; i < 4 && i < modes->Count(); ++i)
            modes->SetItemText(i, QString::fromStdString(Text(entries[i])));
    }
    Caption(m_Panel.LMDTorque, Text(324));
    Caption(m_Panel.LMDRiseTime, Text(325));
}

void TVX_DeviceNuvA::EnableExtraControls(bool enabled, const TControlList& controls) {
    TVX_DeviceNuv::EnableExtraControls(enabled, controls);
}

void TVX_DeviceNuvA::SetRunMode(int page) {
    QComboBox* combos[4] = {m_StartSpeed.Combo, m_MaxSpeed.Combo, m_AccelTime.Combo, m_DecelTime.Combo};
    TSpinEdit* edits[4] = {m_StartSpeed.Edit, m_MaxSpeed.Edit, m_AccelTime.Edit, m_DecelTime.Edit};
    const bool torque = page == 3;
    for (QComboBox* c : combos)
        if (c) {
            if (torque && c->count() > 5)
                c->setCurrentIndex(5);
            c->setEnabled(!torque);
        }
    for (TSpinEdit* e : edits)
        Enable(e, !torque);
    if (torque && m_Panel.edtTorqueTime) {
        for (TSpinEdit* e : {m_AccelTime.Edit, m_DecelTime.Edit})
            if (e)
                e->setText(m_Panel.edtTorqueTime->text());
    }
}
