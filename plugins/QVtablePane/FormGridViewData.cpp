// The grid window's data path: run and stop, the worker's passes applied on the main thread, the
// link state of the rows, the alarm blink and the update highlight.
#include <QAction>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "ClsGridPass.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "ClsViewRows.h"
#include "ClsViewWorker.h"
#include "FormGridView.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVMainThread.h"
#include "_HPinDevice.h"

using namespace TablePane;

void TfrmGridView::SetConnected() {
    // A connect while running stops the run first: the worker reads the list that is cleared.
    DAQStop();
    SetDeleteItemsEnabled(true);
    FMapReader->Clear();
    FConnected = true;
}

void TfrmGridView::StopAndDisconnect() {
    DAQStop();
    FConnected = false;
}

void TfrmGridView::SetDeleteItemsEnabled(bool on) {
    IO1->setEnabled(on);
    IO2->setEnabled(on);
}

int64_t TfrmGridView::Passes() const {
    return FWorker ? FWorker->Passes() : 0;
}

std::vector<TViewPassTime> TfrmGridView::PassTimes() const {
    return FWorker ? FWorker->PassTimes() : std::vector<TViewPassTime>{};
}

bool TfrmGridView::DAQRun() {
    if (FLook.Running)
        return true;
    if (FRows.empty()) {
        FLook.Running = true;
        return true;
    }
    FMapReader->Clear();
    // A run shows only what it reads: the samples of an earlier run go first, also when the
    // maps do not open.
    for (const auto& row : FRows) {
        row->ReaderIndex = FMapReader->Add(row->IO());
        row->ResetStatistics();
        row->ClearSample();
        row->CachedActive = row->Active() ? 1 : 0;
    }
    Rows->AllChanged();
    QV_TRACE(0, "TfrmGridView::DAQRun", "open grid viewer readmap");
    // Maps that are not there yet (a device that comes late) are read from when they come.
    if (FMapReader->Open(true) == 0)
        QV_TRACE(2, "TfrmGridView::DAQRun", "grid ReadMap fail! (read once the maps are there)");
    SetDeleteItemsEnabled(false);
    TimerAlarm->start();
    TimerUpdate->start();
    FLook.Running = true;
    Rows->AllChanged();
    StartWorker();
    return true;
}

void TfrmGridView::DAQStop() {
    if (!FLook.Running)
        return;
    TimerAlarm->stop();
    TimerUpdate->stop();
    FLook.Running = false;
    StopWorker();
    FMapReader->Close();
    SetDeleteItemsEnabled(true);
    FLook.Blink = false;
    for (const auto& row : FRows)
        row->Updated = false;
    Rows->AllChanged();
}

void TfrmGridView::StartWorker() {
    FRunRows.clear();
    std::vector<TGridRowRead> reads;
    for (const auto& row : FRows) {
        TGridRowRead read;
        read.Slot = int(FRunRows.size());
        read.ReaderIndex = row->ReaderIndex;
        read.IO = row->IO();
        read.Active = read.IO ? read.IO->Active : nullptr;
        const TLinkData* device = row->Source ? row->Source->Device : nullptr;
        read.CommState = device ? device->ConnectState : nullptr;
        read.Signal = read.IO ? read.IO->SignalType : stAnalog;
        reads.push_back(read);
        FRunRows.push_back(row.get());
    }
    const uint64_t generation = ++FGeneration;
    QPointer<TfrmGridView> self(this);
    TReadMapFile* reader = FMapReader.get();
    // One batch serves every pass of the run: the worker refills it only after the main thread
    // has applied it (TViewWorker waits for Applied), so a large grid allocates nothing per pass.
    auto batch = std::make_shared<TGridBatch>();
    batch->Generation = generation;
    batch->Rows.reserve(reads.size());
    FWorker->Start(&FUpdateInterval, [self, reader, reads = std::move(reads), batch] {
        batch->Rows.clear();
        TGridPass::Read(*reader, reads, GridTickNow(), batch->Rows);
        PostToMainThread([self, batch] {
            if (self)
                self->ApplyBatch(*batch);
        });
        return true;
    });
}

void TfrmGridView::StopWorker() {
    FWorker->Stop();
    ++FGeneration; // batches still queued are dropped
    FRunRows.clear();
}

void TfrmGridView::ApplyBatch(TGridBatch& batch) {
    if (batch.Generation != FGeneration.load() || !FLook.Running)
        return;
    const bool showUpdate = ShowUpdate();
    // A pass changes the cells from the time to the statistics; a change of the link state
    // greys or lights the whole row.
    int first = int(FRows.size()), last = -1;
    int linkFirst = first, linkLast = -1;
    for (const TGridRowUpdate& update : batch.Rows) {
        if (update.Slot < 0 || update.Slot >= int(FRunRows.size()))
            continue;
        TLinkIOData2& row = *FRunRows[size_t(update.Slot)];
        try {
            if (ApplyGridUpdate(row, update, showUpdate)) {
                first = std::min(first, row.Node);
                last = std::max(last, row.Node);
            }
            if (SyncLinkState(row)) {
                linkFirst = std::min(linkFirst, row.Node);
                linkLast = std::max(linkLast, row.Node);
            }
        } catch (const std::exception& e) {
            QV_TRACE(2, "TfrmGridView::updateDAQData", "Grid Convert Error %d : %s", row.Node, e.what());
        }
    }
    FWorker->Applied();
    Rows->RowsChanged(first, last, colTime, colPeakToPeak);
    Rows->RowsChanged(linkFirst, linkLast);
}

bool TfrmGridView::SyncLinkState(TLinkIOData2& row) {
    const TLinkData* device = row.Source ? row.Source->Device : nullptr;
    if (!device)
        return false;
    const int32_t before = row.LinkState;
    const int32_t state = ReadShared(device->ConnectState);
    if (state != 1)
        row.LinkState = state;
    if (const TPinzQV* root = RootPlugin(device->Pinz)) {
        const int32_t connected = ReadShared(&root->Connected);
        if (connected != row.LinkState)
            row.LinkState = connected;
    }
    // Text of a row whose link is down is grey: its highlight goes with it.
    if (FLook.Running && row.LinkState != 1)
        row.Updated = false;
    return row.LinkState != before;
}

void TfrmGridView::TimerAlarmTimer() {
    if (!FLook.Running) {
        TimerAlarm->stop();
        FLook.Blink = false;
        Rows->AllChanged();
        return;
    }
    FLook.Blink = !FLook.Blink;
    // The value cells blink; one whose alarm ends here loses its blink colour.
    int first = int(FRows.size()), last = -1;
    for (const auto& row : FRows) {
        const bool cleared = row->Alarm && row->LinkState != 1;
        if (cleared)
            row->Alarm = false;
        if (row->Alarm || cleared) {
            first = std::min(first, row->Node);
            last = std::max(last, row->Node);
        }
    }
    Rows->RowsChanged(first, last, colValue, colValue);
}

void TfrmGridView::TimerUpdateTimer() {
    if (!FLook.Running) {
        TimerUpdate->stop();
        return;
    }
    if (!ShowUpdate())
        return;
    const uint32_t now = GridTickNow();
    int first = int(FRows.size()), last = -1;
    for (const auto& row : FRows) {
        // The row's own fields first: a fresh highlight costs no look at its device.
        if (!row->Updated || now - row->Tick <= UpdateHighlightMs)
            continue;
        const TLinkData* device = row->Source ? row->Source->Device : nullptr;
        if (ReadShared(device ? device->ConnectState : nullptr) != 1)
            continue;
        row->Updated = false;
        first = std::min(first, row->Node);
        last = std::max(last, row->Node);
    }
    Rows->RowsChanged(first, last, colTime, colTime);
}
