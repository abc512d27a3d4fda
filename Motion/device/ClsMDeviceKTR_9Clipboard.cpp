// The program clipboard of TVX_DeviceKTR_9: copy, cut, paste and delete of the selected rows, the
// insert and remove of steps, and the drop of dragged rows onto a cell. While the program is the
// controller's, every changed row is written by the transfer engine; otherwise the rows change
// here and the program is marked changed.
#include <QComboBox>
#include <QSpinBox>
#include <algorithm>

#include "../function/ClsProgramTree.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVFormat.h"

namespace {

// Sets one axis of a row to the empty step, code 0 and parameters 0. The other axis stays as it
// was, and a parameter list shorter than ten is cleared only as far as it goes.
void ClearAxis(TVX_DeviceKTR_9::TProgData* r, char axis) {
    (axis == 'X' ? r->XCmd : r->YCmd) = 0;
    TTList<int>& list = axis == 'X' ? r->XParams : r->YParams;
    for (int i = 0; i < 10 && i < list.count; ++i)
        list[i] = 0;
}

// The target axis is separate from the source of code and params, so X data can be put into Y. The
// params array must hold ten values, as the XParams and YParams of a TPasteData do.
void TakeAxis(TVX_DeviceKTR_9::TProgData* r, char to, int code, const int32_t* params) {
    (to == 'X' ? r->XCmd : r->YCmd) = code;
    TTList<int>& list = to == 'X' ? r->XParams : r->YParams;
    for (int i = 0; i < 10 && i < list.count; ++i)
        list[i] = params[i];
}

// Copies both axes whatever column is in use; the column is applied at paste time. Parameters the
// row does not have are stored as 0, so a record is complete and independent of later changes to
// the row.
TVX_DeviceKTR_9::TPasteData Take(TVX_DeviceKTR_9::TProgData* r) {
    TVX_DeviceKTR_9::TPasteData d;
    d.XCmd = r->XCmd;
    d.YCmd = r->YCmd;
    for (int i = 0; i < 10; ++i) {
        d.XParams[i] = i < r->XParams.count ? r->XParams[i] : 0;
        d.YParams[i] = i < r->YParams.count ? r->YParams[i] : 0;
    }
    return d;
}

} // namespace

// Fills m_PasteList and m_ClipRows in step: record i belongs to row m_ClipRows[i], and a row that
// is skipped is left out of both. The focused column becomes the copied axis: 0 the whole step, 1
// X, 2 Y. A cut changes no step here, since its source rows are cleared only by the paste.
void TVX_DeviceKTR_9::FillClipboard(bool cut) {
    const TProgramTree* list = ProgramList();
    if (!list)
        return;
    m_CopyAxis = list->FocusedColumn();
    ClearCopyMarks();
    m_ClipRows.clear();
    m_PasteList.Clear();
    for (int row : list->SelectedRows()) {
        TProgData* r = Row(row);
        if (!r)
            continue;
        m_PasteList.Add(Take(r));
        m_ClipRows.push_back(row);
        r->InClipboard = 1;
    }
    m_CutMode = cut ? 1 : 0;
    RepaintProgram();
}

// Refused during a transfer because m_PasteList also holds the records a running paste or shift
// still has to write.
void TVX_DeviceKTR_9::CopySteps() {
    if (!EditRefused("TVX_DeviceKTR_9::CopySteps"))
        FillClipboard(false);
}

void TVX_DeviceKTR_9::CutSteps() {
    if (!EditRefused("TVX_DeviceKTR_9::CutSteps"))
        FillClipboard(true);
}

void TVX_DeviceKTR_9::DeleteSteps() {
    const TProgramTree* list = ProgramList();
    if (!list || EditRefused("TVX_DeviceKTR_9::DeleteSteps"))
        return;
    m_EditAxis = list->FocusedColumn();
    // Without a working link the program no longer counts as the controller's, so the deletion
    // below changes only the rows here.
    if (LinkState() != 1)
        m_PgmOnline = 0;
    const std::vector<int> rows = list->SelectedRows();
    if (rows.empty())
        return;
    // A pending cut becomes a plain copy, so a later paste does not clear its source rows.
    m_CutMode = 0;
    const bool two = IsTwoAxis();
    // Column 0 means X and, on the two-axis model, Y as well; column 1 means X only and column 2 Y
    // only.
    const bool x = m_EditAxis == 0 || m_EditAxis == 1, y = m_EditAxis == 0 ? two : m_EditAxis != 1;
    if (m_PgmOnline) {
        if (m_Running) {
            ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
            return;
        }
        // Online, only the first row is cleared and written here. The remaining rows stay in
        // m_EditList for the transfer engine, which goes on as replies arrive.
        m_EditList = rows;
        if (rows.size() > 2)
            NotifyCommState(2);
        m_ProgressVal = 0;
        m_ReplyCount = 0;
        m_PgmCmd = 3;
        // Must follow the setting of m_PgmCmd. The new number keeps late completions of earlier
        // writes from being counted for this transfer.
        BeginTransfer();
        ResetRetries();
        ShowWaitMsg(Text(212), Text(66), Text(67), 4, int(rows.size()));
        TProgData* first = Row(rows.front());
        if (x)
            ClearAxis(first, 'X');
        if (y)
            ClearAxis(first, 'Y');
        m_PgmModified = 0;
        WriteTransferStep(rows.front(), first, x, y);
        RepaintProgram();
        return;
    }
    for (int row : rows) {
        if (x)
            ClearAxis(Row(row), 'X');
        if (y)
            ClearAxis(Row(row), 'Y');
    }
    m_PgmModified = 1;
    ShowStepEditor(m_ProgramTree, m_CurStep);
    RepaintProgram();
}

// Runs before the pasted rows are stored, so source and target may overlap. With rows 3 and 4 cut
// and pasted at 4, both are cleared first, then rows 4 and 5 are filled from m_PasteList, which
// still holds the old contents.
void TVX_DeviceKTR_9::WriteSelectedSteps() {
    // The source rows of a cut are cleared on the copied axis; online each cleared axis is written
    // first, its replies apart from the paste's.
    const bool two = IsTwoAxis();
    const bool x = m_CopyAxis == 0 || m_CopyAxis == 1, y = m_CopyAxis == 0 ? two : m_CopyAxis != 1;
    for (int row : m_ClipRows) {
        TProgData* r = Row(row);
        if (!r)
            continue;
        if (x)
            ClearAxis(r, 'X');
        if (y)
            ClearAxis(r, 'Y');
        if (!m_PgmOnline)
            continue;
        r->CutPending = 1;
        for (const char axis : {'X', 'Y'}) {
            if (axis == 'X' ? !x : !y)
                continue;
            // The flag is up only while the write is being made, so its reply is recorded as a
            // clearing and does not advance the paste.
            m_Clearing = true;
            const bool sent = WriteStepAxis(row, r, axis);
            m_Clearing = false;
            if (!sent)
                return FailTransfer(row, axis, m_LastRefusal);
        }
    }
    if (!m_PgmOnline)
        m_PgmModified = 1;
}

// Only the first selected row counts as the target; the number of rows pasted comes from the
// clipboard. The focused column selects the target axis.
void TVX_DeviceKTR_9::PasteSteps() {
    const TProgramTree* list = ProgramList();
    if (!list)
        return;
    const std::vector<int> rows = list->SelectedRows();
    if (rows.empty())
        return;
    m_EditAxis = list->FocusedColumn();
    PasteAt(rows.front());
}

void TVX_DeviceKTR_9::PasteAt(int target) {
    if (EditRefused("TVX_DeviceKTR_9::PasteSteps"))
        return;
    if (LinkState() != 1)
        m_PgmOnline = 0;
    if (m_ClipRows.empty() || m_PasteList.count < int(m_ClipRows.size()))
        return;
    m_PasteTarget = target;
    m_PasteSource = m_ClipRows.front();
    // The same first row and the same column would give back what is already there, so nothing
    // needs to be cleared or written.
    const bool onItself = m_PasteSource == m_PasteTarget && m_EditAxis == m_CopyAxis;
    // Gaps between the copied rows are kept. Rows 10, 12 and 15 pasted at 60 would land at 60, 62
    // and 65, so last is 65, beyond the final step 63.
    const int last = m_PasteTarget + (m_ClipRows.back() - m_PasteSource);
    // A cut that does not fit is refused whole: its rows would be cleared and not put back.
    if (m_CutMode && !onItself && last > StepCount - 1) {
        Refuse("TVX_DeviceKTR_9::PasteSteps",
               QVFormat("The cut steps do not fit from step %d on (the last one would land at step %d). "
                        "Nothing was moved.",
                        m_PasteTarget, last));
        return;
    }
    if (m_PgmOnline) {
        if (m_Running) {
            ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
            return;
        }
        m_EditList = m_ClipRows;
        m_ProgressVal = 0;
        m_ReplyCount = 0;
        if (onItself) {
            m_PgmCmd = 1;
            BeginTransfer();
            // No step is written, so no reply would end this transfer; the timer calls PgmWriteEnd
            // instead.
            return ArmStepTimer(&TVX_DeviceKTR_9::PgmWriteEnd);
        }
        if (m_EditList.size() > 2)
            NotifyCommState(2);
        m_PgmCmd = 1;
        BeginTransfer();
        ResetRetries();
        ShowWaitMsg(Text(207), Text(66), Text(67), 4, int(m_EditList.size()));
        if (m_CutMode) {
            WriteSelectedSteps();
            // FailTransfer has already ended the transfer by then, and going on would write steps
            // outside of one.
            if (m_PgmCmd == 0)
                return; // a clearing write could not be made
        }
        PgmWriteNext();
        RepaintProgram();
        return;
    }
    if (onItself)
        return;
    if (m_CutMode)
        WriteSelectedSteps();
    const bool two = IsTwoAxis();
    for (size_t i = 0; i < m_ClipRows.size(); ++i) {
        if (TProgData* source = Row(m_ClipRows[i]))
            source->InClipboard = 0;
        const int t = m_PasteTarget + (m_ClipRows[i] - m_PasteSource);
        // Only a copy can get here with rows left over, as a cut that does not fit was refused
        // above. The rows that fit are pasted and the rest dropped.
        if (t > StepCount - 1)
            break;
        TProgData* r = Row(t);
        const TPasteData& d = m_PasteList[int(i)];
        if (m_CopyAxis == 0) {
            TakeAxis(r, 'X', d.XCmd, d.XParams);
            if (two)
                TakeAxis(r, 'Y', d.YCmd, d.YParams);
        } else {
            const bool fromX = m_CopyAxis == 1;
            // A single copied axis goes to the axis of the target column, so X copied and pasted
            // in column 2 lands in Y. Any other column keeps the copied axis.
            const char to = m_EditAxis == 2 ? 'Y' : m_EditAxis == 1 ? 'X' : (fromX ? 'X' : 'Y');
            TakeAxis(r, to, fromX ? d.XCmd : d.YCmd, fromX ? d.XParams : d.YParams);
        }
    }
    m_PgmModified = 1;
    // The records stay for further pastes, but the source rows must not be cleared a second time.
    m_CutMode = 0;
    m_PgmOnline = 0;
    ShowStepEditor(m_ProgramTree, m_CurStep);
    RepaintProgram();
}

void TVX_DeviceKTR_9::InsertStep() {
    ShiftSteps(true);
}

void TVX_DeviceKTR_9::DeleteStep() {
    ShiftSteps(false);
}

// Builds the new contents from the first selected row to the end in m_PasteList, then stores them
// in the rows. Inserting 2 at step 10 puts two empty records before old rows 10 to 63, so the old
// steps 62 and 63 fall off. Deleting 2 there takes old rows 12 to 63, and steps 62 and 63 become
// empty.
void TVX_DeviceKTR_9::ShiftSteps(bool insert) {
    const TProgramTree* list = ProgramList();
    if (!list || EditRefused(insert ? "TVX_DeviceKTR_9::InsertStep" : "TVX_DeviceKTR_9::DeleteStep"))
        return;
    if (LinkState() != 1)
        m_PgmOnline = 0;
    const std::vector<int> rows = list->SelectedRows();
    if (rows.empty())
        return;
    // Tested before the clipboard is emptied, so a refusal leaves the copied rows usable.
    if (m_PgmOnline && m_Running) {
        ShowMsgBox(Text(352), Text(66).empty() ? "Cancel" : Text(66));
        return;
    }
    // The buffer is the clipboard's: it is empty afterwards.
    m_CutMode = 0;
    m_PasteList.Clear();
    m_ClipRows.clear();
    ClearCopyMarks();
    m_PasteTarget = rows.front();
    const int k = int(rows.size());
    if (insert)
        for (int i = 0; i < k; ++i)
            m_PasteList.Add(TPasteData{});
    // All records are taken before any row is overwritten; shifting in place would read rows that
    // had already changed.
    for (int r = insert ? m_PasteTarget : m_PasteTarget + k; r < StepCount; ++r)
        if (TProgData* row = Row(r))
            m_PasteList.Add(Take(row));
    const bool two = IsTwoAxis();
    // Record j belongs to row m_PasteTarget + j, and a row past the last record becomes empty. The
    // one-axis model has its Y side cleared.
    const auto put = [&](int r) {
        TProgData* row = Row(r);
        const int j = r - m_PasteTarget;
        const TPasteData d = j < m_PasteList.count ? m_PasteList[j] : TPasteData{};
        TakeAxis(row, 'X', d.XCmd, d.XParams);
        if (two)
            TakeAxis(row, 'Y', d.YCmd, d.YParams);
        else
            ClearAxis(row, 'Y');
    };
    // The rows take the shifted program at once; online the engine writes them from here on.
    for (int r = m_PasteTarget; r < StepCount; ++r)
        put(r);
    if (m_PgmOnline) {
        m_EditList.clear();
        for (int i = 0; i < m_ProgDataList.count; ++i)
            m_EditList.push_back(i);
        // Every row is listed, so a place in m_EditList equals its step number and the progress
        // can start at the first shifted step. The steps before it are unchanged.
        m_ProgressVal = m_PasteTarget;
        m_ReplyCount = 0;
        m_PgmCmd = insert ? 7 : 8;
        BeginTransfer();
        ResetRetries();
        NotifyCommState(2);
        ShowWaitMsg(Text(insert ? 283 : 284), Text(66), Text(67), 4, StepCount);
        if (!insert && m_PasteList.count == 0)
            m_PasteList.Add(TPasteData{}); // the selection reached the last step
        // The rows past the records become empty steps.
        while (m_PasteList.count < StepCount - m_PasteTarget)
            m_PasteList.Add(TPasteData{});
        PgmWriteNext();
        RepaintProgram();
        return;
    }
    m_PgmModified = 1;
    m_PgmOnline = 0;
    ShowStepEditor(m_ProgramTree, m_CurStep);
    RepaintProgram();
}

// ---- drag and drop

bool TVX_DeviceKTR_9::DragAllowed(int row) const {
    const TProgData* r = Row(row);
    return r && (r->XCmd != 0 || r->YCmd != 0);
}

// Besides answering, it makes the dragged row the start step and sets the program axis box to X
// for column 1 or Y for column 2. Other columns leave the box alone.
bool TVX_DeviceKTR_9::ProgramDragAllowed(int row, int column) {
    if (column == 1 && m_PgmAxisBox)
        m_PgmAxisBox->setCurrentIndex(0);
    else if (column == 2 && m_PgmAxisBox)
        m_PgmAxisBox->setCurrentIndex(1);
    if (m_StepEdit)
        m_StepEdit->setValue(row);
    m_StepNo = row;
    return DragAllowed(row);
}

// A drop is a cut of the selected rows followed by a paste at the drop cell. The source axis is
// the focused column and the target axis the drop column, or X when that column is not in the
// list.
void TVX_DeviceKTR_9::ProgramDragDrop(int row, int column) {
    if (EditRefused("TVX_DeviceKTR_9::ProgramDragDrop"))
        return;
    FillClipboard(true);
    const TProgramTree* list = ProgramList();
    m_EditAxis = list && column >= 0 && column < list->ColumnCount() ? column : 1;
    // Leaving here moves nothing, since the cut has only marked the rows so far.
    if (row < 0 || row >= StepCount || m_ClipRows.empty())
        return;
    PasteAt(row);
}
