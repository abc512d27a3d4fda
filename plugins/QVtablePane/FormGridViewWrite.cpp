// The grid window's writes: values typed into the value cell, bits clicked in bit-word cells or
// entered in the bit editor, and the answers of the owning plug-ins.
#include <QPointer>
#include <QString>
#include <QTreeView>
#include <atomic>
#include <cmath>
#include <map>

#include "ClsGridWrite.h"
#include "ClsTrace.h"
#include "ClsViewText.h"
#include "FormBitData.h"
#include "FormGridView.h"
#include "FormMsg.h"
#include "QVDateTime.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVMainThread.h"

using namespace TablePane;

namespace {

// The window each write waits in, by write id (main thread only).
std::map<uint64_t, QPointer<TfrmGridView>>& WriteOwners() {
    static std::map<uint64_t, QPointer<TfrmGridView>> owners;
    return owners;
}

std::atomic<uint64_t> NextWriteId{1};

// The result closure of every write: its object is the write's id. The owning plug-in may call it
// from any thread; the answer goes to the main thread, where a window that is gone, a row that was
// deleted or an answer that came already is dropped.
void WriteAnswer(void* object, int result, int, const QVariant& value) {
    const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(object));
    PostToMainThread([id, result, value] {
        auto& owners = WriteOwners();
        const auto it = owners.find(id);
        if (it == owners.end())
            return;
        const QPointer<TfrmGridView> window = it->second;
        owners.erase(it);
        if (window)
            window->WriteAnswered(id, result, value);
    });
}

std::string Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

} // namespace

bool TfrmGridView::TakesBitWrites(const TLinkIOData2& row) const {
    // A toggle writes the whole word: only on a pattern read in this run.
    return FLook.Running && IsWritableWordBit(row.IO()) && row.Active() && row.HasValue();
}

bool TfrmGridView::CanEditValue(const TLinkIOData2& row) const {
    const TIOList* io = row.IO();
    if (!io || row.LinkState != 1 || !row.Source || (row.Source->Kind != 1 && row.Source->Kind != 3))
        return false;
    switch (io->ParamType) {
    case patBool:
    case patBit:
    case patBitList:
    case patWordBit:
    case patArray:
        return false; // a typed text writes nothing to these
    default:
        return true;
    }
}

TLinkIOData2* TfrmGridView::RowById(uint64_t id) const {
    for (const auto& row : FRows)
        if (row->Id == id)
            return row.get();
    return nullptr;
}

void TfrmGridView::ShowWriteRefusal(const std::string& text) {
    QV_TRACE(2, "TfrmGridView::vstNewText", "write refused : %s", text.c_str());
    ShowMsgBox("<p>" + text + "</p>", Text(txOk, "OK").toStdString());
}

void TfrmGridView::ValueTyped(int index, const std::string& text) {
    if (index < 0 || index >= int(FRows.size()))
        return;
    TLinkIOData2& row = *Row(index);
    const TIOList* io = row.IO();
    // An edit that leaves the cell's text as it was writes nothing.
    if (!io || !CanEditValue(row) || text == TGridRowModel::CellText(row, colValue))
        return;
    const TTypedWrite write = TypedWriteValue(*io, text);
    const std::string quoted = " \"" + Escaped(text) + "\"";
    switch (write.Outcome) {
    case TTypedWrite::Write:
        WriteTagValue(row, write.Value, false);
        return;
    case TTypedWrite::Nothing:
        return;
    case TTypedWrite::NotWhole:
        ShowWriteRefusal(Text(txNotWhole, "The value is not a whole number:").toStdString() + quoted);
        return;
    case TTypedWrite::OutOfRange:
        ShowWriteRefusal(Text(txOutOfRange, "The value lies outside the range of the tag:").toStdString() +
                         quoted + " (" + write.Range + ")");
        return;
    case TTypedWrite::NotInList:
        ShowWriteRefusal(Text(txNotInList, "The number is not an entry of the tag's list:").toStdString() +
                         quoted +
                         (write.Maximum >= 0 ? " (0 .. " + std::to_string(write.Maximum) + ")" : ""));
        return;
    case TTypedWrite::NotNumber:
        ShowWriteRefusal(Text(txNotNumber, "The value is not a number:").toStdString() + quoted);
        return;
    }
}

uint64_t TfrmGridView::WriteTagValue(TLinkIOData2& row, const QVariant& value, bool bits) {
    TIOList* io = row.IO();
    if (!io || !io->OnWrite)
        return 0;
    const uint64_t id = NextWriteId++;
    WriteOwners()[id] = this;
    FPendingWrites[id] = TPendingWrite{row.Id, bits, uint16_t(bits ? value.toUInt() : 0)};
    TIOWriteResult result;
    result.Function = &WriteAnswer;
    result.Object = reinterpret_cast<void*>(uintptr_t(id));
    if (io->OnWrite(io, 1, value, result) != 0)
        return id;
    // Nothing was sent: an answer that may still come is dropped.
    WriteOwners().erase(id);
    FPendingWrites.erase(id);
    return 0;
}

void TfrmGridView::ValueCellReleased(int index, QPoint inCell) {
    if (index < 0 || index >= int(FRows.size()) || !TakesBitWrites(*Row(index)))
        return;
    const int bit = BitAtPoint(inCell.x(), inCell.y());
    if (bit < 0) {
        // Beside the boxes: the double click that follows opens the bit editor.
        FOpenBitEditor = true;
        FBitEditRow = Row(index)->Id;
        return;
    }
    ToggleBit(index, bit);
}

void TfrmGridView::ToggleBit(int index, int bit) {
    if (index < 0 || index >= int(FRows.size()) || bit < 0 || bit > 15)
        return;
    const TLinkIOData2& row = *Row(index);
    // Clicks that follow each other before the answers build on what the pending writes send.
    const uint16_t base =
        row.PendingBitWrites > 0 ? row.PendingBits : uint16_t(int64_t(std::trunc(row.Value)) & 0xFFFF);
    WriteBits(index, uint16_t(base ^ (1u << bit)));
}

void TfrmGridView::WriteBits(int index, uint16_t value) {
    if (index < 0 || index >= int(FRows.size()))
        return;
    TLinkIOData2& row = *Row(index);
    if (std::string range; row.IO() && !BitWordAllowed(*row.IO(), value, range)) {
        ShowWriteRefusal(Text(txOutOfRange, "The value lies outside the range of the tag:").toStdString() + " \"" +
                         std::to_string(value) + "\" (" + range + ")");
        return;
    }
    FBitEditRow = row.Id;
    row.PendingBits = value;
    ++row.PendingBitWrites;
    if (!WriteTagValue(row, QVariant::fromValue<ushort>(value), true))
        --row.PendingBitWrites;
}

void TfrmGridView::OpenBitEditor() {
    if (!FOpenBitEditor)
        return;
    FOpenBitEditor = false;
    TLinkIOData2* row = RowById(FBitEditRow);
    if (!row || !row->IO())
        return;
    const uint64_t rowId = row->Id;
    TfrmBitData editor(this);
    editor.btnOk->setText(Text(txOk, "OK"));
    editor.btnCancel->setText(Text(txCancel, "Cancel"));
    editor.SetLabels(Text(txDecLabel, "DEC"), Text(txHexLabel, "HEX"), Text(txBitTitle, "Bit Data"));
    editor.SetByteLabels(Text(txBytes, "HEX\nDATA"), Text(txLowByte, "LOW"), Text(txHighByte, "HIGH"));
    editor.RangeMessage = Text(txBitRange, "The value must lie within 0 to 65535.").toStdString();
    editor.OkCaption = Text(txOk, "OK").toStdString();
    editor.setWindowTitle(QString::fromStdString(row->IO()->TagName));
    editor.edtValue->setText(QString::number(int64_t(std::trunc(row->Value))));
    if (editor.exec() != QDialog::Accepted)
        return;
    const int32_t value = StrToIntDef(editor.edtValue->text().toStdString(), -1);
    // The row may have gone while the editor was open.
    TLinkIOData2* target = RowById(rowId);
    if (value < 0 || value > WordBitMaximum || !target)
        return;
    WriteBits(target->Node, uint16_t(value));
}

void TfrmGridView::WriteAnswered(uint64_t writeId, int result, const QVariant& value) {
    const auto it = FPendingWrites.find(writeId);
    if (it == FPendingWrites.end())
        return;
    const TPendingWrite write = it->second;
    FPendingWrites.erase(it);
    if (!write.Bits) {
        TraceSetPlace(__LINE__, "TfrmGridView::OnSetWriteResult2", __FILE_NAME__);
        TraceWriteCat(0, 2, "on write result : %d, %02X", result, unsigned(value.toUInt()));
        return;
    }
    TLinkIOData2* row = RowById(write.Row);
    if (!row)
        return; // deleted meanwhile
    if (row->PendingBitWrites > 0)
        --row->PendingBitWrites;
    if (result != 1)
        return; // a failed bit write leaves the row as it was
    row->Value = write.Value;
    row->Time = DateTimeNow();
    Rows->RowsChanged(row->Node, row->Node);
}
