/*
 * Connects a drive's step program with the program list, the step editor, the transfer to the
 * drive and program files. InitProgram creates the transfer on first need and joins the parts by
 * callbacks: the list painter and the editor ask for steps, the editor sends a changed step
 * through the transfer, and the transfer reports its progress back. User actions first pass the
 * link and running-program checks, then act on the rows selected in the list. ProgramUpdate
 * follows the running step and rereads the program after a lost link. The windows own the list and
 * grid, so the drive must detach from them before it goes.
 */
#include "ClsProgramDrive.h"

#include <QFileDialog>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

#include "../function/ClsProgramTree.h"
#include "ClsDriveProgramFile.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "QVNumCast.h"
#include "QVTextFile.h"

TProgramDrive::~TProgramDrive() {
    // The widgets can outlive the drive, and their handlers point at its members m_ListPainter and
    // m_StepEditor.
    ReleaseProgramViews();
}

QString TProgramDrive::ProgramFileFilter() const {
    return "opKinara Program File (*.vkp);;All Files (*)";
}

TTransferStyle TProgramDrive::ModuleTextStyle() {
    TTransferStyle s;
    s.ReadText = 335;
    s.PasteText = 336;
    s.ClearText = 338;
    s.DeleteText = 340;
    s.InsertText = 341;
    s.DeleteStepText = 342;
    s.OpenText = 343;
    return s;
}

void TProgramDrive::ShowRunningRefusal() {
    ShowMsgBox(Text(352), Text(66).empty() ? "OK" : Text(66));
}

TProgramTransfer& TProgramDrive::Transfer() {
    // Created on first use, so callers may rely on the reference whether or not a view was ever
    // attached.
    if (!m_Transfer)
        InitProgram();
    return *m_Transfer;
}

void TProgramDrive::InitProgram() {
    // Several entry points call this; only the first call does the wiring.
    if (m_Transfer)
        return;
    m_Transfer = std::make_unique<TProgramTransfer>(*this, TransferStyle());
    m_Transfer->m_RetryLimit = m_RetryLimit;
    m_Transfer->OnEnded = [this] {
        // The editor is shown again on the same step, so that it and the list reflect what the
        // transfer left behind.
        ShowStepEditor(m_ProgramTree, m_StepEditor.EditNode());
        if (m_ProgramGrid)
            m_ProgramGrid->Repaint();
        if (TProgramTree* list = ProgramList())
            list->Repaint();
    };
    // The editor works on a step owned by the transfer and has to let go of it when the steps are
    // freed.
    m_Transfer->OnStepsFreed = [this] { m_StepEditor.Forget(); };
    // A program read whole is the drive's; one cut short is not.
    m_Transfer->OnReadDone = [this](bool whole) {
        // LinkBack consults this flag to decide whether the program must be read again.
        m_ProgramStale = !whole;
        if (m_OnLinkChange)
            m_OnLinkChange(this); // the windows show it
    };
    // The starters' buttons stay disabled while a transfer runs.
    m_Transfer->OnRunning = [this](bool running) {
        for (QToolButton* b : {m_Program.btnClear, m_Program.btnDel})
            if (b)
                b->setEnabled(!running && m_StepControlsEnabled);
    };
    m_StepEditor.Types = &m_ProgTypes;
    m_StepEditor.LevelShift = LevelRowShift();
    m_StepEditor.Connected = [this] { return LinkState() == 1; };
    m_StepEditor.Busy = [this] { return m_Transfer->Running(); };
    m_StepEditor.DriveRow = [this](int row) {
        const TPropValue* r = NodeRow(row);
        // A missing row reads as empty text.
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
    // The painter asks for the step each time instead of keeping a pointer, so it follows a
    // rebuilt step list.
    m_ListPainter.StepOf = [this](int row) -> const TProgData* { return m_Transfer->Step(row); };
    m_ListPainter.Types = &m_ProgTypes;
    m_ListPainter.RunStep = &m_RunStep;
    m_ListPainter.EditStep = [this]() -> const TProgData* { return m_StepEditor.EditStep(); };
    m_ListPainter.OnFocus = [this](int row) { ShowStepEditor(m_ProgramTree, row); };
    m_ListPainter.OnDrop = [this](int row) { DropSteps(row); };
    // A drag names the start step.
    m_ListPainter.OnDragStart = [this](int row) {
        if (m_Program.edtStep)
            m_Program.edtStep->setValue(row);
    };
}

void TProgramDrive::ReleaseProgramViews() {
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

TProgramTree* TProgramDrive::ProgramList() const {
    return dynamic_cast<TProgramTree*>(m_ProgramTree);
}

// ---- steps and transfers

void TProgramDrive::ClearStepList() {
    // The editor and the grid let go of the steps before these are freed.
    m_StepEditor.Forget();
    if (m_ProgramGrid)
        m_ProgramGrid->Clear();
    Transfer().ClearSteps();
}

void TProgramDrive::EmptyProgram() {
    Transfer().EmptySteps();
    // Unlike ClearStepList, this keeps the editor on its node and shows that step's emptied
    // content.
    ShowStepEditor(m_ProgramTree, m_StepEditor.EditNode());
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TProgramDrive::ReadProgram() {
    TProgramTransfer& t = Transfer();
    // The command table is built once and kept, then adjusted before each read. The editor forgets
    // its step before the transfer starts to replace the program.
    if (m_ProgTypes.empty())
        m_ProgTypes = CommandTable();
    AdjustCommandTable();
    m_StepEditor.Forget();
    t.ReadProgram();
    if (TProgramTree* list = ProgramList())
        list->SetRowCount(t.StepCount());
}

void TProgramDrive::ClearProgram(bool confirmed, int) {
    if (RefuseUnsent(207, true))
        return;
    if (ProgramRunning()) {
        ShowRunningRefusal();
        return;
    }
    // Without confirmation nothing is cleared, yet the refusals above have already been shown.
    if (confirmed)
        Transfer().ClearProgram();
}

void TProgramDrive::DeleteSteps() {
    if (RefuseUnsent(86, true))
        return;
    if (ProgramRunning()) {
        ShowRunningRefusal();
        return;
    }
    const TProgramTree* list = ProgramList();
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    if (!rows.empty())
        Transfer().DeleteSteps(rows);
}

void TProgramDrive::CopySteps() {
    CopySelection(false);
}

void TProgramDrive::CutSteps() {
    CopySelection(true);
}

void TProgramDrive::CopySelection(bool cut) {
    // A copy sends nothing; a cut empties the rows on the drive.
    if (cut ? RefuseUnsent(196, true) : LinkState() != 1)
        return;
    const TProgramTree* list = ProgramList();
    if (Transfer().CopyRows(list ? list->SelectedRows() : std::vector<int>{}, cut) && list)
        ProgramList()->Repaint();
}

void TProgramDrive::PasteSteps() {
    if (RefuseUnsent(197, true))
        return;
    const TProgramTree* list = ProgramList();
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    // The lowest selected row is the target whatever the order of selection: rows 7, 5 and 9 paste
    // from step 5.
    if (!rows.empty())
        PasteAt(*std::min_element(rows.begin(), rows.end()));
}

void TProgramDrive::DropSteps(int target) {
    // Tested before the cut, so that a drop during a transfer leaves the dragged rows untouched.
    if (RefuseUnsent(ltTransfer, true) || Transfer().Running())
        return;
    CutSteps();
    PasteAt(target);
}

void TProgramDrive::PasteAt(int target) {
    TProgramTransfer& t = Transfer();
    // Nothing to paste, fewer stored steps than noted rows, or a busy transfer ends this without a
    // message; only a running program is reported.
    if (t.m_EditNodes.empty() || t.m_PasteList.size() < t.m_EditNodes.size() || t.Running())
        return;
    if (ProgramRunning()) {
        ShowRunningRefusal();
        return;
    }
    if (t.PasteAt(target) == TProgramTransfer::prCutDoesNotFit) {
        // Steps keep their distance from the first cut row. With rows 10, 12 and 15 cut and target
        // 250, the last would land at 250 + 15 - 10 = 255.
        const int last = *std::max_element(t.m_EditNodes.begin(), t.m_EditNodes.end());
        ShowMsgBox("Unit " + std::to_string(m_UnitAddress) + ": the cut steps do not fit from step " +
                       std::to_string(target) + " on (the last one would land at step " +
                       std::to_string(target + last - t.m_EditNodes.front()) + "). Nothing was moved.",
                   Text(66).empty() ? "OK" : Text(66));
    }
}

// ---- program files

void TProgramDrive::SaveProgram(const std::string& fileName) {
    TDriveProgramFile file;
    file.Model = ProgramModel();
    // The plug-in's rows are those of the node it showed last: online this unit's are asked for
    // first; offline they are not at hand and the ones read while online are written.
    if (LinkState() == 1) {
        Request(5);
        // Only rows whose unit address is this unit's: the unit address is not taken from them.
        if (ListIsOurs())
            for (int i = 0; i < 7; ++i)
                if (const TPropValue* row = NodeRow(i + 1))
                    m_FileGeneral[size_t(i)] = std::string(row->Value);
    }
    file.General = m_FileGeneral;
    file.UnitAddress = m_UnitAddress;
    TProgramTransfer& t = Transfer();
    // Bounded by both sides: a shorter program leaves the file's remaining steps at their
    // defaults, a longer one is cut at the file's size.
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

void TProgramDrive::OpenProgram() {
    if (RefuseUnsent(205, true))
        return;
    if (ProgramRunning()) {
        ShowRunningRefusal();
        return;
    }
    const QString path = QFileDialog::getOpenFileName(nullptr, {}, {}, ProgramFileFilter());
    // A cancelled dialog returns an empty path and ends here without a message; the extension is
    // compared without regard to case.
    if (path.isEmpty() || !path.toUpper().endsWith(".VKP"))
        return;
    // A file that cannot be taken is refused before the question whether to replace the program.
    std::vector<TProgramTransfer::TPasteData> program;
    if (!ReadProgramFile(path.toStdString(), program))
        return;
    if (!MsgBoxOkCancel(Text(186), Text(66), Text(67), 1, 0))
        return;
    // The link, the running program and the transfer are checked once more inside, since they may
    // have changed while the dialogs were open.
    DownloadFileProgram(program);
}

bool TProgramDrive::ReadProgramFile(const std::string& path, std::vector<TProgramTransfer::TPasteData>& program) {
    // The parser checks the file against the command table, so the table must exist even if no
    // program was read yet.
    if (m_ProgTypes.empty())
        m_ProgTypes = CommandTable();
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
    if (file.Model != ProgramModel()) {
        ShowMsgBox(QString::fromStdString(file.Model).toHtmlEscaped().toStdString() + Text(187), ok);
        return false;
    }
    // The caller's list is changed only from here on, after every check has passed; a refused file
    // leaves it as it was.
    program.clear();
    for (const TDriveProgramFile::TStep& s : file.Program)
        program.push_back({s.Command, s.Value});
    return true;
}

// Connected, no program running (said when one runs) and no transfer under way.
bool TProgramDrive::MayLoadProgram() {
    if (RefuseUnsent(205, true) || LinkState() != 1)
        return false;
    if (ProgramRunning()) {
        ShowRunningRefusal();
        return false;
    }
    return !Transfer().Running();
}

bool TProgramDrive::DownloadFileProgram(const std::vector<TProgramTransfer::TPasteData>& program) {
    return MayLoadProgram() && Transfer().DownloadProgram(program);
}

bool TProgramDrive::OpenProgramFile(const std::string& path) {
    // This path asks no question before replacing the program. The checks come before the file is
    // read and again in DownloadFileProgram.
    if (!QString::fromStdString(path).toUpper().endsWith(".VKP") || !MayLoadProgram())
        return false;
    std::vector<TProgramTransfer::TPasteData> program;
    return ReadProgramFile(path, program) && DownloadFileProgram(program);
}

void TProgramDrive::InsertStep() {
    ShiftSelection(TProgramTransfer::tmInsert);
}

void TProgramDrive::DeleteStep() {
    ShiftSelection(TProgramTransfer::tmDeleteStep);
}

void TProgramDrive::ShiftSelection(int mode) {
    if (RefuseUnsent(mode == TProgramTransfer::tmInsert ? 172 : 173, true))
        return;
    const TProgramTree* list = ProgramList();
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    // Only the lowest row and the number of rows are passed on: rows 4, 5 and 6 give 4 and 3, and
    // rows 4 and 6 give 4 and 2. An empty selection gives -1 and 0.
    const int first = rows.empty() ? -1 : *std::min_element(rows.begin(), rows.end());
    Transfer().ShiftSteps(mode, first, int(rows.size()));
}

// ---- the program list

void TProgramDrive::SetProgramTree(QWidget* tree) {
    // Done before the base class takes the new tree, because ProgramList looks at m_ProgramTree
    // and would no longer find the old one.
    if (TProgramTree* old = ProgramList(); old && old != tree && old->Handler() == &m_ListPainter)
        old->SetHandler(nullptr);
    TMotionBase::SetProgramTree(tree);
    InitProgram();
    m_ListGuard = tree;
    if (TProgramTree* list = ProgramList())
        list->SetHandler(&m_ListPainter);
}

void TProgramDrive::SetProgramView(QWidget* view) {
    if (!view)
        return;
    InitProgram();
    m_StepEditor.FillCommandChoices();
    if (auto* list = dynamic_cast<TProgramTree*>(view)) {
        list->SetHeader(QString::fromStdString(Text(58)), 40, QString::fromStdString(Text(59)), 800);
        // Updates are held back so that changing the row count does not repaint the list in
        // between.
        list->setUpdatesEnabled(false);
        list->SetRowCount(Transfer().StepCount());
        list->setUpdatesEnabled(true);
    }
}

void TProgramDrive::LinkLost() {
    m_ProgramStale = true;
}

void TProgramDrive::LinkBack() {
    // Only notes that a read is due; ProgramUpdate starts it once the link mark and the
    // communication state allow it.
    m_ReReadDue = m_ProgramStale;
}

void TProgramDrive::ProgramUpdate() {
    // The read after connect, once the link is back: the program shown becomes the drive's again.
    if (m_ReReadDue && LinkMark() == 0 && !m_Transferring && m_CommState == 0) {
        // Cleared before the read so that later updates do not start it again. If the read is cut
        // short, OnReadDone marks the program stale and the next LinkBack makes a new one due.
        m_ReReadDue = false;
        ReadProgram();
        return;
    }
    try {
        // Without a sampled value m_RunStep keeps the last step known.
        double v = 0;
        if (m_IOList && m_Values.Sampled(RunStepItem(), &v))
            m_RunStep = TruncOr<int>(v, -1); // a value no step has marks none
    } catch (const std::exception& e) {
        QV_TRACE(2, (std::string(ClassName()) + "::ProgramUpdate").c_str(), "Program error : %s", e.what());
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TProgramDrive::ShowStepEditor(QWidget* tree, int node) {
    InitProgram();
    // A request for a tree other than this drive's is ignored, so the shared editor grid is not
    // taken over.
    if (!tree || tree != m_ProgramTree)
        return;
    m_StepEditor.Grid = m_ProgramGrid;
    m_GridGuard = m_ProgramGrid;
    m_StepEditor.RangeLabel = m_Program.lbRangeDisp;
    m_StepEditor.Show(node, ProgStep(node));
}

void TProgramDrive::ProgramKeyPress() {
    // Removes the mark from every step, then repaints to show it.
    for (int n = 0; n < Transfer().StepCount(); ++n)
        ProgStep(n)->Marked = 0;
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TProgramDrive::ProgramModelChange() {
    InitProgram();
    // Steps already present are kept, and only the view is set up again. Otherwise the table comes
    // first, since the property list and the new steps build on it.
    if (Transfer().StepCount() == 0) {
        m_ProgTypes = CommandTable();
        if (m_OwnItems.count == 0)
            m_StepEditor.BuildStepPropList();
        ClearStepList();
        Transfer().CreateSteps();
        if (TProgramTree* list = ProgramList())
            list->SetRowCount(Transfer().StepCount());
    }
    SetProgramView(m_ProgramTree);
}

void TProgramDrive::ProgramTexts() {
    // The present column widths are passed back, so a change of language keeps what the user has
    // set, unlike the fixed widths in SetProgramView.
    if (TProgramTree* list = ProgramList())
        list->SetHeader(QString::fromStdString(Text(58)), list->columnWidth(0),
                        QString::fromStdString(Text(59)), list->columnWidth(1));
    // Only command 0 takes its name from the language texts here, and the choices are refilled
    // afterwards to pick it up.
    if (!m_ProgTypes.empty())
        m_ProgTypes[0].Name = Text(131);
    m_StepEditor.FillCommandChoices();
    ShowStepEditor(m_ProgramTree, m_StepEditor.EditNode());
}

void TProgramDrive::SetViewForm(const TTList<std::string>* texts) {
    TDriveBase::SetViewForm(texts);
    // The texts reach the program views only when the device's model is the one this class serves.
    if (!SeriesModel().empty() && m_ModelName == SeriesModel())
        ProgramTexts();
}
