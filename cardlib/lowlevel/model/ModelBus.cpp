/*
 * Serves register accesses of opened boards from in-memory card models and hands the models'
 * interrupt events to waiting threads. An access takes the bus lock, lets Board bring the model up
 * to the current model time, touches the registers and is logged. Interrupt threads sleep in
 * WaitInterrupt on the condition variable; writes, signal changes, clock changes and stops wake
 * them. A device comes from DeviceOpen and gives its board back through Closed, because the open
 * count is what keeps SetBoards from replacing a board in use.
 */
#include "ModelBus.h"

#include <cerrno>
#include <chrono>

#include "../InterruptThread.h"

namespace ktr4q::model {

namespace {

constexpr uint32_t kRegisterSpace = 32; // ports 0-15 and the board number at 16
constexpr size_t kLogLimit = 1000000;
constexpr auto kPollWhileDriving = std::chrono::milliseconds(1);

int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// One open board of the model.
class TModelDevice : public TCardDevice {
public:
    TModelDevice(TModelBus& bus, int board) : bus(bus), board(board) {}
    ~TModelDevice() override {
        // The interrupt is stopped before Closed, since once the open count drops SetBoards may
        // replace the model that the interrupt thread waits on.
        StopInterrupt();
        bus.Closed(board);
    }
    uint32_t Read(TSpace space, uint32_t offset, unsigned width) override {
        return bus.Read(board, space, offset, width);
    }
    void Write(TSpace space, uint32_t offset, unsigned width, uint32_t value) override {
        bus.Write(board, space, offset, width, value);
    }
    bool HasInterrupt() const override { return bus.HasInterrupt(board); }
    uint32_t StartInterrupt(TInterruptHandler handler, std::string& error) override {
        // Both callbacks below share ownership of the cursor, so it lives as long as either of
        // them is held.
        auto cursor = std::make_shared<TIrqCursor>();
        // Set before the thread starts, so that events already counted on the board do not produce
        // a record.
        bus.StartCursor(board, *cursor);
        TModelBus* b = &bus;
        const int n = board;
        if (!irq.Start(
                [b, n, cursor](KTR4Q_INT_RESULT& record) { return b->WaitInterrupt(n, *cursor, record); },
                [b, cursor] { b->StopCursor(*cursor); }, std::move(handler))) {
            error = "no thread for the interrupt";
            return uint32_t(EAGAIN);
        }
        return KTR4Q_STATUS_OK;
    }
    void StopInterrupt() override { irq.Stop(); }

private:
    TModelBus& bus;
    int board;
    TInterruptThread irq;
};

} // namespace

TModelBus::TModelBus(const std::vector<TModelBoard>& list) {
    // Model time starts at about 0: with the steady clock at 7000000 us the offset becomes
    // -7000000.
    steadyOffset = -SteadyUs();
    MakeBoards(list);
}

TModelBus::~TModelBus() = default;

// Discards the old models and their open counts, so callers must know that no board is open. The
// caller also holds the lock, except in the constructor.
void TModelBus::MakeBoards(const std::vector<TModelBoard>& list) {
    boards.clear();
    for (const TModelBoard& b : list) {
        TBoard board;
        board.model = std::make_unique<TCardModel>(b.number);
        board.interrupt = b.interrupt;
        boards.push_back(std::move(board));
    }
}

int64_t TModelBus::NowLocked() const {
    return manual ? manualTime : SteadyUs() + steadyOffset;
}

TCardModel* TModelBus::Board(int board) {
    if (board < 0 || size_t(board) >= boards.size())
        return nullptr;
    TCardModel* model = boards[size_t(board)].model.get();
    // Models move only when told to, so a lookup has to catch up first; otherwise a drive that
    // should have ended by now would still appear to run.
    model->AdvanceTo(NowLocked());
    return model;
}

void TModelBus::Log(int board, uint8_t kind, TSpace space, unsigned width, uint32_t offset, uint32_t value) {
    if (!logging)
        return;
    // A full log keeps its oldest entries and only counts the newer ones, so indexes already
    // handed out stay valid.
    if (log.size() >= kLogLimit) {
        ++dropped;
        return;
    }
    KTR4QMODEL_ACCESS entry{};
    entry.timeUs = uint64_t(NowLocked());
    entry.board = uint16_t(board);
    entry.kind = kind;
    entry.space = uint8_t(space);
    entry.width = uint8_t(width);
    entry.offset = offset;
    entry.value = value;
    log.push_back(entry);
}

// ---- the bus ----

int TModelBus::CountCards() {
    std::lock_guard<std::mutex> guard(lock);
    return int(boards.size());
}

std::unique_ptr<TCardDevice> TModelBus::DeviceOpen(int index) {
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || size_t(index) >= boards.size())
        return nullptr;
    // Balanced by the Closed call in the device's destructor.
    ++boards[size_t(index)].open;
    Log(index, KTR4QMODEL_LOG_OPEN, TSpace::Registers, 0, 0, 0);
    return std::make_unique<TModelDevice>(*this, index);
}

void TModelBus::Closed(int board) {
    std::lock_guard<std::mutex> guard(lock);
    --boards[size_t(board)].open;
    Log(board, KTR4QMODEL_LOG_CLOSE, TSpace::Registers, 0, 0, 0);
}

// Takes no lock: the entry cannot be replaced while the asking device keeps its board open.
bool TModelBus::HasInterrupt(int board) const {
    return boards[size_t(board)].interrupt;
}

uint32_t TModelBus::Read(int board, TSpace space, uint32_t offset, unsigned width) {
    std::lock_guard<std::mutex> guard(lock);
    TCardModel* model = Board(board);
    uint32_t value = 0;
    // Only 16-bit accesses at even offsets below 32 in register space reach the model; others read
    // as 0 but are logged all the same.
    if (space == TSpace::Registers && width == 2 && offset % 2 == 0 && offset < kRegisterSpace) {
        const uint32_t before = model->Events();
        value = model->Read(offset);
        if (model->Events() != before)
            changed.notify_all();
    }
    // Logged after the access because the value is not known earlier.
    Log(board, KTR4QMODEL_LOG_READ, space, width, offset, value);
    return value;
}

void TModelBus::Write(int board, TSpace space, uint32_t offset, unsigned width, uint32_t value) {
    std::lock_guard<std::mutex> guard(lock);
    TCardModel* model = Board(board);
    // Logs the full value before the model acts on it; the model itself gets the low 16 bits.
    Log(board, KTR4QMODEL_LOG_WRITE, space, width, offset, value);
    if (space == TSpace::Registers && width == 2 && offset % 2 == 0 && offset < kRegisterSpace)
        model->Write(offset, uint16_t(value));
    changed.notify_all(); // a drive may have started: the interrupt threads poll while it runs
}

// ---- interrupts ----

void TModelBus::StartCursor(int board, TIrqCursor& cursor) {
    std::lock_guard<std::mutex> guard(lock);
    cursor.stop = false;
    cursor.base = cursor.delivered = Board(board)->Events();
}

void TModelBus::StopCursor(TIrqCursor& cursor) {
    {
        // The flag changes under the lock, so a waiter cannot miss it between testing stop and
        // going to sleep.
        std::lock_guard<std::mutex> guard(lock);
        cursor.stop = true;
    }
    changed.notify_all();
}

// Blocks until the board has events beyond the cursor or the cursor is stopped; false means
// stopped. Several events that came in since the last record are merged into one.
bool TModelBus::WaitInterrupt(int board, TIrqCursor& cursor, KTR4Q_INT_RESULT& record) {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (cursor.stop)
            return false;
        TCardModel* model = Board(board);
        const uint32_t events = model->Events();
        // Without moving the cursor back, new events would stay hidden until the counter passed
        // its old value.
        if (events < cursor.delivered) // the board was reset
            cursor.base = cursor.delivered = events;
        if (events > cursor.delivered) {
            // With base 10, delivered 12 and events now 15, count is 5 and lost is 2: one record
            // stands for three events.
            record.count = events - cursor.base;
            record.lost = events - cursor.delivered - 1;
            record.stopped = 0;
            record.type = KTR4Q_INT_TYPE_INTX;
            record.lastMessage = 0;
            cursor.delivered = events;
            return true;
        }
        // On the steady clock nobody signals that a running drive has progressed, so the wait
        // times out after 1 ms and Board advances the model. On the manual clock time moves only
        // through Advance, which notifies.
        if (!manual && model->Busy())
            changed.wait_for(guard, kPollWhileDriving);
        else
            changed.wait(guard);
    }
}

// ---- test controls ----

int TModelBus::BoardCount() {
    // CountCards takes the lock itself; the mutex is not recursive, so it must not be held here.
    return CountCards();
}

int TModelBus::BoardNumber(int board) {
    std::lock_guard<std::mutex> guard(lock);
    TCardModel* model = Board(board);
    return model ? model->Number() : -1;
}

// Both checks come before MakeBoards, so a refused call leaves the present boards untouched.
int TModelBus::SetBoards(const std::vector<TModelBoard>& list) {
    std::lock_guard<std::mutex> guard(lock);
    for (const TBoard& b : boards)
        if (b.open > 0)
            return -1;
    for (const TModelBoard& b : list)
        if (b.number > 15)
            return -1;
    MakeBoards(list);
    // New models begin at time 0 and are brought to the bus time while still idle.
    for (TBoard& b : boards)
        b.model->AdvanceTo(NowLocked());
    return 0;
}

// Puts the boards into their power-on state and returns to the steady clock with logging off. The
// board list and the open counts stay, so open devices keep working.
int TModelBus::Reset() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (manual) {
            // Model time continues from the manual value: at manualTime 5000 and steady time
            // 1000000 the offset is -995000, which gives 5000 again.
            steadyOffset = manualTime - SteadyUs();
            manual = false;
        }
        for (TBoard& b : boards) {
            b.model->AdvanceTo(NowLocked());
            b.model->PowerOn();
        }
        logging = false;
        log.clear();
        log.shrink_to_fit();
        dropped = 0;
    }
    changed.notify_all();
    return 0;
}

int TModelBus::SetManualClock(bool on) {
    std::lock_guard<std::mutex> guard(lock);
    if (on == manual)
        return 0;
    const int64_t now = NowLocked();
    // Time up to the switch is simulated on the old clock before the source changes.
    for (TBoard& b : boards)
        b.model->AdvanceTo(now);
    // Either way the time does not jump: the manual clock takes over the present time, and the
    // steady clock gets an offset that resumes from the manual one.
    if (on)
        manualTime = now;
    else
        steadyOffset = manualTime - SteadyUs();
    manual = on;
    changed.notify_all();
    return 0;
}

int TModelBus::Advance(uint64_t microseconds) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Time can be pushed only on the manual clock; on the steady clock the call is refused.
        if (!manual)
            return -1;
        manualTime += int64_t(microseconds);
        for (TBoard& b : boards)
            b.model->AdvanceTo(manualTime);
    }
    changed.notify_all();
    return 0;
}

uint64_t TModelBus::Time() {
    std::lock_guard<std::mutex> guard(lock);
    return uint64_t(NowLocked());
}

int TModelBus::SetSignal(int board, int axis, int signal, bool on) {
    {
        std::lock_guard<std::mutex> guard(lock);
        TCardModel* model = Board(board);
        if (!model || axis < 0 || axis > 3 || signal < 0 || signal > KTR4QMODEL_LIMIT_MINUS)
            return -1;
        model->SetSignal(axis, signal, on);
    }
    changed.notify_all();
    return 0;
}

int TModelBus::SetEmergency(int board, bool on) {
    {
        std::lock_guard<std::mutex> guard(lock);
        TCardModel* model = Board(board);
        if (!model)
            return -1;
        model->SetEmergency(on);
    }
    changed.notify_all();
    return 0;
}

int TModelBus::SetSlip(int board, int axis, double fraction) {
    std::lock_guard<std::mutex> guard(lock);
    TCardModel* model = Board(board);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!model || axis < 0 || axis > 3 || !(fraction >= 0 && fraction <= 1))
        return -1;
    model->SetSlip(axis, fraction);
    return 0;
}

int TModelBus::AxisState(int board, int axis, KTR4QMODEL_AXIS& state) {
    std::lock_guard<std::mutex> guard(lock);
    TCardModel* model = Board(board);
    if (!model || axis < 0 || axis > 3)
        return -1;
    state = model->State(axis);
    return 0;
}

// An unknown board gives 0, the same as a board without events.
uint32_t TModelBus::InterruptEvents(int board) {
    std::lock_guard<std::mutex> guard(lock);
    TCardModel* model = Board(board);
    return model ? model->Events() : 0;
}

int TModelBus::LogEnable(bool on) {
    std::lock_guard<std::mutex> guard(lock);
    logging = on;
    return 0;
}

int TModelBus::LogClear() {
    std::lock_guard<std::mutex> guard(lock);
    log.clear();
    dropped = 0;
    return 0;
}

uint32_t TModelBus::LogCount() {
    std::lock_guard<std::mutex> guard(lock);
    return uint32_t(log.size());
}

uint32_t TModelBus::LogDropped() {
    std::lock_guard<std::mutex> guard(lock);
    return dropped;
}

int TModelBus::LogEntry(uint32_t index, KTR4QMODEL_ACCESS& entry) {
    std::lock_guard<std::mutex> guard(lock);
    // Entries are only appended until LogClear or Reset, so an index below LogCount stays readable
    // until then.
    if (index >= log.size())
        return -1;
    entry = log[index];
    return 0;
}

} // namespace ktr4q::model
