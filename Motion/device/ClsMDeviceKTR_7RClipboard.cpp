// The two-axis controller's editing commands: copy, cut, paste and drop of steps, insert and remove,
// the rewrite of the open rows and the deletion of steps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../function/ClsProgramTree.h"
#include "ClsMDeviceKTR_7R.h"
#include "FormMsg.h"

// ---- editing commands

bool TVX_DeviceKTR_7R::RefuseWhileTransferring() {
    if (!m_Transferring)
        return false;
    // The refusal takes the module's one message box: the transfer leaves it alone meanwhile and
    // its wait message comes back after.
    const bool wait = m_WaitShown;
    CloseWaitMessage(); // a box on screen modeless would not become modal
    ShowMsgBox(LText(352), Text(66));
    // The box is modal, so the transfer may have ended while it was open. m_Transferring is
    // therefore read again, and the wait message is rebuilt, with its progress and button handler,
    // only if there is still something to wait for.
    if (wait && m_Transferring) {
        ShowWaitMsg(m_WaitText, Text(66), Text(67), m_Uploading ? 2 : 5, m_Uploading ? 399 : m_TransferTotal);
        UpdateWaitMsg(m_Uploading ? m_ReadIndex : m_ProgressVal, {});
        m_WaitShown = true;
        if (m_Uploading)
            SetMsgButtonHandlers([this] { EndUpload({}); }, {});
        else
            SetMsgButtonHandlers([this] { CancelTransfer(); }, {});
    }
    return true;
}

// Fills the clipboard from the selected rows. m_PasteList takes the values and m_CopiedRows the
// row numbers; the two must stay in step, since one item number indexes both. A cut erases nothing
// yet: it sets m_CutMode, and DropSteps erases the rows when the paste comes.
void TVX_DeviceKTR_7R::CopySelection(bool cut) {
    if (RefuseWhileTransferring())
        return;
    const TProgramTree* list = ProgramList();
    m_CopyColumn = list ? list->FocusedColumn() : 0;
    for (const auto& row : m_ProgDataList)
        row->Copied = false;
    m_CopiedRows.clear();
    m_PasteList.clear();
    for (int r : list ? list->SelectedRows() : std::vector<int>{}) {
        if (r < 0 || r >= int(m_ProgDataList.size()))
            continue;
        TProgData& row = *m_ProgDataList[size_t(r)];
        // The values are copied, so a cut can empty the rows before they are pasted.
        m_PasteList.push_back({row.CmdX, row.CmdY, row.ValueX, row.ValueY});
        m_CopiedRows.push_back(r);
        row.Copied = true;
    }
    m_CutMode = cut;
    if (TProgramTree* l = ProgramList())
        l->Repaint();
}

// Tells whether an item fits on its target row. Items keep their distance from the first copied
// row: rows 10 and 12 pasted at 20 go to 20 and 22. The limit leaves space for the rows a step
// takes after its first, so kind 5 may start at 198 at the latest, kinds 6 and 7 at 197 and kind
// 18 at 196.
bool TVX_DeviceKTR_7R::PasteCheck(int item) const {
    if (item < 0 || item >= int(m_PasteList.size()) || item >= int(m_CopiedRows.size()))
        return false;
    const int r = m_PasteRow + m_CopiedRows[size_t(item)] - m_CopyRow;
    const int kind = m_PasteList[size_t(item)].CmdX;
    const int limit = kind == 5 ? 198 : (kind == 6 || kind == 7) ? 197 : kind == 18 ? 196 : 199;
    return r >= 0 && r <= limit;
}

// Prepares row r for a two-axis step. An arc starting in the row below could be cut into, so all
// its rows are emptied; a three-row arc at 11 loses rows 11 to 13. Otherwise only the Y side of r
// is emptied, because ApplyPasteItem then sets just the X side.
void TVX_DeviceKTR_7R::MakeRoom(int r) {
    if (r + 1 >= RowCount)
        return;
    TProgData& next = *m_ProgDataList[size_t(r + 1)];
    const int k = next.CmdX;
    if (IsArc(k)) {
        if (m_ProgSynced) {
            m_RetryList[size_t(r + 1)].XPending = 1;
            EraseProgStep(k, r + 1);
        }
        for (int m = r + 1; m < r + 1 + RowsOf(k) && m < RowCount; ++m) {
            TProgData& e = *m_ProgDataList[size_t(m)];
            e.PrevCmdX = e.CmdX;
            e.CmdX = e.CmdY = 0;
            e.ValueX.fill(0);
            e.ValueY.fill(0);
        }
    } else {
        TProgData& row = *m_ProgDataList[size_t(r)];
        row.CmdY = 0;
        row.ValueY.fill(0);
    }
}

// Overwrites the rows of a two-axis step with 0xFF in both controller areas. A row takes four
// bytes over two addresses in each: row 10 lies at 70 and 470, and row 199 at 448, just below the
// second area's start at 450.
void TVX_DeviceKTR_7R::EraseProgStep(int kind, int first) {
    if (!IsTwoAxis(kind))
        return;
    static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const int last = std::min(first + RowsOf(kind), RowCount);
    for (int area : {50, 450})
        for (int m = first; m < last; ++m)
            TransferWrite(area + 2 * m, ff, 4, first);
}

// Puts one clipboard item on its target row and, while a transfer runs on a synced program, sends
// the sides it changed. An item that does not fit changes nothing and ends a running transfer.
void TVX_DeviceKTR_7R::ApplyPasteItem(int item) {
    if (!PasteCheck(item)) {
        if (m_Transferring)
            EndTransfer();
        return;
    }
    const int r = m_PasteRow + m_CopiedRows[size_t(item)] - m_CopyRow;
    const TPasteData d = m_PasteList[size_t(item)];
    TProgData& row = *m_ProgDataList[size_t(r)];
    m_ProgDataList[size_t(m_CopiedRows[size_t(item)])]->Copied = false;
    bool writeX = false, writeY = false;
    const auto setX = [&](int kind, const std::array<int32_t, 15>& v) {
        row.PrevCmdX = row.CmdX;
        row.CmdX = kind;
        row.ValueX = v;
        writeX = true;
    };
    const auto setY = [&](int kind, const std::array<int32_t, 15>& v) {
        row.PrevCmdY = row.CmdY;
        row.CmdY = kind;
        row.ValueY = v;
        writeY = true;
    };
    const bool two = IsTwoAxis(d.CmdX);
    // The order of these tests matters. Y copied onto X is taken first, then a two-axis step,
    // which goes to the X side whichever column is aimed at. What remains are plain steps: both
    // sides, X to X, X to Y and last Y to Y.
    if (m_PasteColumn == 1 && m_CopyColumn == 2) {
        setX(d.CmdY, d.ValueY);
    } else if (two) {
        MakeRoom(r);
        setX(d.CmdX, d.ValueX);
    } else if (m_CopyColumn == 0) {
        setX(d.CmdX, d.ValueX);
        setY(d.CmdY, d.ValueY);
    } else if (m_PasteColumn == 1) {
        setX(d.CmdX, d.ValueX);
    } else if (m_CopyColumn == 1) {
        setY(d.CmdX, d.ValueX);
    } else {
        setY(d.CmdY, d.ValueY);
    }
    if (m_ProgSynced && m_Transferring) {
        if (writeX)
            WriteProgStepX(r, row);
        if (writeY)
            WriteProgStepY(r, row);
    }
}

// Erases the rows of a cut. It must run before the paste: when rows 10 and 11 move to 11 and 12,
// erasing afterwards would wipe the step just put on row 11. A two-axis step goes with all its
// rows, whichever column was cut; for other steps only the copied column is emptied.
void TVX_DeviceKTR_7R::WriteSelectedSteps() {
    for (size_t i = 0; i < m_CopiedRows.size() && i < m_PasteList.size(); ++i) {
        const int n = m_CopiedRows[i];
        TProgData& row = *m_ProgDataList[size_t(n)];
        const bool live = m_ProgSynced && m_Transferring;
        const auto empty = [](TProgData& e) {
            e.CmdX = e.CmdY = 0;
            e.ValueX.fill(0);
            e.ValueY.fill(0);
        };
        if (IsTwoAxis(row.CmdX)) {
            // Kept apart because empty() sets CmdX to 0 while the loop below still needs the span.
            const int k = row.CmdX;
            if (live) {
                row.WritePending = true;
                m_RetryList[size_t(n)].XPending = 1;
                EraseProgStep(k, n);
            }
            row.PrevCmdX = m_PasteList[i].CmdX;
            empty(row);
            for (int m = n + 1; m < n + RowsOf(k) && m < RowCount; ++m) {
                m_ProgDataList[size_t(m)]->PrevCmdX = m_ProgDataList[size_t(m)]->CmdX;
                empty(*m_ProgDataList[size_t(m)]);
            }
            continue;
        }
        if (m_CopyColumn == 0 || m_CopyColumn == 1) {
            row.PrevCmdX = 0;
            row.CmdX = 0;
            row.ValueX.fill(0);
        }
        if (m_CopyColumn == 0 || m_CopyColumn == 2) {
            row.PrevCmdY = 0;
            row.CmdY = 0;
            row.ValueY.fill(0);
        }
        if (live) {
            row.WritePending = true;
            if (m_CopyColumn != 2)
                WriteProgStepX(n, row);
            if (m_CopyColumn != 1)
                WriteProgStepY(n, row);
        }
    }
}

void TVX_DeviceKTR_7R::PasteSteps() {
    const TProgramTree* list = ProgramList();
    m_PasteColumn = list ? list->FocusedColumn() : 0;
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (RefuseWhileTransferring())
        return;
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    if (rows.empty() || m_PasteList.empty() || m_CopiedRows.empty())
        return;
    // The first selected row is the target. Column -1 leaves the clipboard and the cut mode as
    // CopySelection set them.
    DropSteps(rows.front(), -1);
}

// Without a synced program the items are applied to the rows in one go. With one, a transfer is
// begun, the rows of a cut are erased and only item 0 is applied here; m_NextItem then names the
// item to follow.
void TVX_DeviceKTR_7R::DropSteps(int target, int column) {
    // column -1: a paste (column and clipboard already set); otherwise a drop of the selection.
    if (RefuseWhileTransferring())
        return;
    if (column >= 0) {
        CopySelection(true);
        m_PasteColumn = column;
        if (target < 0 || m_PasteList.empty())
            return;
        if (LinkState() != 1)
            m_ProgSynced = false;
    }
    m_PasteRow = target;
    // Distances are counted from this row, so item 0 lands on the target itself and PasteCheck(0)
    // tests the target row.
    m_CopyRow = m_CopiedRows.front();
    const bool samePlace = m_CopyRow == m_PasteRow && m_CopyColumn == m_PasteColumn;
    if (!m_ProgSynced) {
        if (!PasteCheck(0) || samePlace)
            return;
        if (m_CutMode)
            WriteSelectedSteps();
        for (int i = 0; i < int(m_PasteList.size()); ++i) {
            m_ProgDataList[size_t(m_CopiedRows[size_t(i)])]->Copied = false;
            if (!PasteCheck(i))
                break;
            ApplyPasteItem(i);
        }
        // A cut is given up after its paste: its rows are not erased a second time.
        if (m_CutMode) {
            m_CutMode = false;
            m_CopiedRows.clear();
            m_PasteList.clear();
        }
        RefreshProgramViews();
        return;
    }
    if (m_ControllerBusy) {
        ShowMsgBox(LText(352), Text(66));
        return;
    }
    if (!PasteCheck(0) || samePlace) {
        for (const auto& row : m_ProgDataList)
            row->Copied = false;
        m_CopiedRows.clear();
        m_PasteList.clear();
        m_CutMode = false;
        RefreshProgramViews();
        return;
    }
    const int items = int(m_PasteList.size());
    const bool cut = m_CutMode;
    // A cut (a drop is one) shows its progress without a bar.
    BeginTransfer(1, items, 200, items > 2, cut ? 6 : 5);
    // Set again from the local copy, so the erase below does not depend on what BeginTransfer
    // leaves in m_CutMode.
    m_CutMode = cut;
    if (m_CutMode)
        WriteSelectedSteps();
    ApplyPasteItem(0);
    m_NextItem = 1;
    RefreshProgramViews();
}

// Builds the shifted program in a table of its own, since rows read from the list must still hold
// their old contents. The clipboard is emptied because its row numbers would name other steps
// after the shift. With a synced program the list is not changed here: the table goes to
// m_OpenRows for the rewrite.
void TVX_DeviceKTR_7R::ShiftRows(bool insert) {
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (RefuseWhileTransferring())
        return;
    const TProgramTree* list = ProgramList();
    const std::vector<int> selected = list ? list->SelectedRows() : std::vector<int>{};
    m_CutMode = false;
    m_PasteList.clear();
    m_CopiedRows.clear();
    for (const auto& row : m_ProgDataList)
        row->Copied = false;
    if (selected.empty())
        return;
    const int F = selected.front();
    std::vector<TFileRow> program(RowCount);
    const auto own = [this](int r) {
        const TProgData& d = *m_ProgDataList[size_t(r)];
        return TFileRow{d.CmdX, d.CmdY, d.ValueX, d.ValueY};
    };
    if (insert) {
        // With two rows selected from 10 on, rows 10 and 11 become blank, old row 10 moves to 12
        // and the old rows 198 and 199 drop off the end.
        const int c = int(selected.size());
        for (int r = 0; r < RowCount; ++r)
            program[size_t(r)] = r < F ? own(r) : r - F < c ? TFileRow{} : own(r - c);
    } else {
        // E becomes the first row kept after the removed block. Spans count: a three-row step
        // selected alone at 10 gives E = 13, so old row 13 moves up to 10 and the last three rows
        // become blank.
        int E = F;
        for (int r : selected)
            E += RowsOf(m_ProgDataList[size_t(r)]->CmdX);
        E = std::min(E, RowCount);
        for (int r = 0; r < RowCount; ++r)
            program[size_t(r)] = r < F ? own(r) : E + (r - F) < RowCount ? own(E + (r - F)) : TFileRow{};
    }
    if (!m_ProgSynced) {
        for (int r = 0; r < RowCount; ++r) {
            TProgData& d = *m_ProgDataList[size_t(r)];
            d.CmdX = program[size_t(r)].CmdX;
            d.CmdY = program[size_t(r)].CmdY;
            d.ValueX = program[size_t(r)].ValueX;
            d.ValueY = program[size_t(r)].ValueY;
        }
        RefreshProgramViews();
        return;
    }
    m_OpenRows = program;
    StartRewrite(insert ? 7 : 8, insert ? 285 : 286);
}

// Loads the open rows into the Enc fields and leaves the rows' own commands as they are. A result
// of 0 or more from EncodeWorkingCopies is the step that does not fit; the open rows are then
// dropped and the caller must not begin a transfer.
bool TVX_DeviceKTR_7R::EncodeOpenRows(const char* nothingDone) {
    for (size_t r = 0; r < m_OpenRows.size() && r < m_ProgDataList.size(); ++r) {
        TProgData& d = *m_ProgDataList[r];
        d.EncCmdX = m_OpenRows[r].CmdX;
        d.EncCmdY = m_OpenRows[r].CmdY;
        d.EncValueX = m_OpenRows[r].ValueX;
        d.EncValueY = m_OpenRows[r].ValueY;
    }
    if (const int bad = EncodeWorkingCopies(); bad >= 0) {
        m_OpenRows.clear();
        ShowMessage("Step " + std::to_string(bad) + ": its two-axis step would reach past step 199. " +
                    nothingDone);
        return false;
    }
    m_UploadBuffer.fill(0xFF);
    m_UploadLength = 0;
    return true;
}

// Encoding comes before BeginTransfer, so a program that does not fit leaves no transfer begun.
void TVX_DeviceKTR_7R::StartRewrite(int mode, int textNumber) {
    if (!EncodeOpenRows("Nothing was changed or sent."))
        return;
    BeginTransfer(mode, BlockCount, textNumber, true, 4);
    m_NextItem = 1;
    IssueItem(0);
}

// Empties the first n selected steps in the rows alone. m_PasteColumn picks the side: 1 the X
// side, 2 the Y side, 0 both. A two-axis step loses all its rows whatever the column.
void TVX_DeviceKTR_7R::ClearStepRows(int n) {
    const auto empty = [](TProgData& e) {
        e.PrevCmdX = e.PrevCmdY = e.CmdX = e.CmdY = 0;
        e.ValueX.fill(0);
        e.ValueY.fill(0);
    };
    for (int i = 0; i < n && i < int(m_ProgramSelected.size()); ++i) {
        const int s = m_ProgramSelected[size_t(i)];
        TProgData& row = *m_ProgDataList[size_t(s)];
        if (IsTwoAxis(row.CmdX)) {
            const int span = RowsOf(row.CmdX);
            for (int m = s; m < s + span && m < RowCount; ++m)
                empty(*m_ProgDataList[size_t(m)]);
            continue;
        }
        if (m_PasteColumn != 2) {
            row.PrevCmdX = row.CmdX = 0;
            row.ValueX.fill(0);
        }
        if (m_PasteColumn != 1) {
            row.PrevCmdY = row.CmdY = 0;
            row.ValueY.fill(0);
        }
    }
}

void TVX_DeviceKTR_7R::DeleteSteps() {
    const TProgramTree* list = ProgramList();
    m_PasteColumn = list ? list->FocusedColumn() : 0;
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (RefuseWhileTransferring())
        return;
    m_CutMode = false;
    m_ProgramSelected = list ? list->SelectedRows() : std::vector<int>{};
    if (m_ProgramSelected.empty())
        return;
    if (!m_ProgSynced) {
        ClearStepRows(int(m_ProgramSelected.size()));
        m_ProgramSelected.clear();
        RefreshProgramViews();
        return;
    }
    if (m_ControllerBusy) {
        m_ProgramSelected.clear();
        ShowMsgBox(LText(352), Text(66));
        return;
    }
    // Held in a local copy over BeginTransfer and put back after it, because DeleteStepLive takes
    // its rows from m_ProgramSelected.
    const std::vector<int> rows = m_ProgramSelected;
    BeginTransfer(3, int(rows.size()), 205, rows.size() > 2);
    m_ProgramSelected = rows;
    m_NextItem = 1;
    DeleteStepLive();
    RefreshProgramViews();
}

// Deletes the one selected step that m_ProgressVal points to. Rows are emptied before
// WriteProgStepX and WriteProgStepY are called, as these are handed the row itself and must get
// the empty step.
void TVX_DeviceKTR_7R::DeleteStepLive() {
    if (m_ProgressVal < 0 || m_ProgressVal >= int(m_ProgramSelected.size()))
        return;
    const int s = m_ProgramSelected[size_t(m_ProgressVal)];
    TProgData& row = *m_ProgDataList[size_t(s)];
    if (IsTwoAxis(row.CmdX)) {
        const int k = row.CmdX;
        m_RetryList[size_t(s)].XPending = 1;
        EraseProgStep(k, s);
        for (int m = s + 1; m < s + RowsOf(k) && m < RowCount; ++m)
            *m_ProgDataList[size_t(m)] = TProgData{};
        row.PrevCmdX = k;
        row.CmdX = row.CmdY = 0;
        row.ValueX.fill(0);
        row.ValueY.fill(0);
        return;
    }
    if (m_PasteColumn != 2) {
        row.PrevCmdX = row.CmdX = 0;
        row.ValueX.fill(0);
    }
    if (m_PasteColumn != 1) {
        row.PrevCmdY = row.CmdY = 0;
        row.ValueY.fill(0);
    }
    if (m_PasteColumn != 2)
        WriteProgStepX(s, row);
    if (m_PasteColumn != 1)
        WriteProgStepY(s, row);
}
