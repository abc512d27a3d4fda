// The model back end: boards of the software card model in bus order, one clock (the steady clock
// or a manual one), a log of every access and the test controls. One lock guards all of it; an
// open board's interrupt thread waits on it for the board's interrupt events.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "../CardBus.h"
#include "../CardConfig.h"
#include "CardModel.h"

namespace ktr4q::model {

// Progress of one interrupt thread through a board's events.
struct TIrqCursor {
    bool stop = false;
    uint32_t base = 0;      // events before the interrupt was enabled
    uint32_t delivered = 0; // events up to the last one handed on
};

class TModelBus : public TCardBus {
public:
    explicit TModelBus(const std::vector<TModelBoard>& boards);
    ~TModelBus() override;

    int CountCards() override;
    std::unique_ptr<TCardDevice> DeviceOpen(int index) override;

    // Register and control space of a board (the devices call these).
    uint32_t Read(int board, TSpace space, uint32_t offset, unsigned width);
    void Write(int board, TSpace space, uint32_t offset, unsigned width, uint32_t value);
    void Closed(int board);
    bool HasInterrupt(int board) const;
    void StartCursor(int board, TIrqCursor& cursor);
    bool WaitInterrupt(int board, TIrqCursor& cursor, KTR4Q_INT_RESULT& record);
    void StopCursor(TIrqCursor& cursor);

    // Test controls; -1 for a bad board, axis or value.
    int BoardCount();
    int BoardNumber(int board);
    int SetBoards(const std::vector<TModelBoard>& boards);
    int Reset();
    int SetManualClock(bool manual);
    int Advance(uint64_t microseconds);
    uint64_t Time();
    int SetSignal(int board, int axis, int signal, bool on);
    int SetEmergency(int board, bool on);
    int SetSlip(int board, int axis, double fraction);
    int AxisState(int board, int axis, KTR4QMODEL_AXIS& state);
    uint32_t InterruptEvents(int board);
    int LogEnable(bool on);
    int LogClear();
    uint32_t LogCount();
    uint32_t LogDropped();
    int LogEntry(uint32_t index, KTR4QMODEL_ACCESS& entry);

private:
    struct TBoard {
        std::unique_ptr<TCardModel> model;
        bool interrupt = true;
        int open = 0;
    };

    int64_t NowLocked() const;
    TCardModel* Board(int board); // advanced to now; null for a bad index (lock held)
    void Log(int board, uint8_t kind, TSpace space, unsigned width, uint32_t offset, uint32_t value);
    void MakeBoards(const std::vector<TModelBoard>& boards);

    std::mutex lock;
    std::condition_variable changed;
    std::vector<TBoard> boards;
    bool manual = false;
    int64_t manualTime = 0;
    int64_t steadyOffset = 0; // model time = steady time + offset
    bool logging = false;
    std::vector<KTR4QMODEL_ACCESS> log;
    uint32_t dropped = 0;
};

} // namespace ktr4q::model
