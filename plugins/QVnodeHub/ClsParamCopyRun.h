// The run of a parameter copy: the copy's values go into each target unit, one unit after the
// other, through the write-items script of the unit's model. The script names each step's request;
// the request is built from the copy's flat value list and queued on the unit's write thread; the
// outcome goes back to the script, which answers with the next step, the end or a failure. Every
// step has three tries; a unit ends done only when its script reported the end of its sequence.
// Main thread only.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TTList.h"

class QTimer;
class QVariant;
class QVLua_Runner;
class TDeviceBase;
class TDeviceUnit;
class TParamValue;

// Copies every field of a value record but the parameter it belongs to.
void CopyParamValue(TParamValue& to, const TParamValue& from);

class TParamCopyRun : public QObject {
public:
    enum TResult { rsNone = 0, rsDone = 1, rsFailed = 2 };
    static constexpr int Attempts = 3;
    static constexpr int DeferMs = 10;
    static constexpr int WaitNextMs = 10000; // after a unit's sequence ended, before the next unit
    static constexpr int TimeoutMs = 2000;

    struct TTarget {
        TDeviceUnit* Unit = nullptr;
        int Row = -1; // the unit's row in the form's list
    };
    // What the form shows of the run.
    struct THooks {
        std::function<void(bool shown, int value, int maximum, const std::string& text)> UnitBar;
        std::function<void(int value, int maximum, const std::string& text)> OverallBar;
        std::function<void(int row)> UnitStarted;
        std::function<void(int row, int result)> RowResult;
        std::function<void(bool shown)> WaitNotice; // the unit's sequence ended
        std::function<void(const std::string& reason)> StepRefused;
        std::function<void(bool lastDone)> Finished;
    };

    // Its timers (TimerWaitNext and the one-shot step timer) are children of owner, which owns the run.
    explicit TParamCopyRun(QObject* owner);
    ~TParamCopyRun() override;
    TParamCopyRun(const TParamCopyRun&) = delete;
    TParamCopyRun& operator=(const TParamCopyRun&) = delete;

    // The copy's values (flat list, in the order of the source model's parameters), the user-group
    // list that the user-group step writes, and the model the values belong to.
    void SetSource(TTList<TParamValue*>* values, const std::vector<int32_t>* userGroups, TDeviceBase* model);
    // Starts over the targets (in list order); false when there is none.
    bool Start(std::vector<TTarget> targets);
    bool Busy() const { return FBusy; }
    TDeviceUnit* Current() const;
    int Step() const { return FStep; }

    THooks Hooks;
    QTimer* TimerWaitNext = nullptr;

    // The script runner's events (public for the runner's closures).
    void OnWriteItemsNext(int step, int function, int address, int size, int* positions, int dataCount,
                          int* data, int positionCount);
    void OnWriteItemsOk(int next, int status);
    void OnWriteItemsFail();

private:
    void Defer(std::function<void()> call);
    void SetWriteItemsStart();
    void CallNext(bool retry);
    void OnStepWritten(int length, int flag, const QVariant& bytes);
    void SetWriteItemsCompleted();
    void SetWriteItemsFailCompleted();
    void NextUnit(bool done);
    void CloseScript();
    void PutUnitValues(TDeviceUnit& unit);
    std::string BarText(int step) const;
    QVLua_Runner* Runner() const;

    TTList<TParamValue*>* FValues = nullptr;
    const std::vector<int32_t>* FUserGroups = nullptr;
    TDeviceBase* FModel = nullptr;
    std::vector<TTarget> FTargets;
    size_t FCurrent = 0;
    int FDone = 0;
    int FStep = 0;
    int FRetries = 0;
    int FSteps = 0;
    bool FBusy = false;
    bool FOpen = false;     // the current unit's script is open
    bool FAnswered = false; // the script answered the call in progress
    TDeviceBase* FOpenModel = nullptr;
    QTimer* FDeferTimer = nullptr;
    std::function<void()> FDeferred;
};
