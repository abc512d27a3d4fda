// The script state of a runner's step-by-step sequences, and the runner's lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ClsLuaBind.h"
#include "TTList.h"

class TLuaProc {
public:
    TLuaProc() = default;
    TLuaProc(const TLuaProc&) = delete;
    TLuaProc& operator=(const TLuaProc&) = delete;
    virtual ~TLuaProc();

    // Opening builds a fresh state for Script (closing an older one first); closing closes it.
    void SetOpen(bool open);
    // Runs a protected body in the open state; fails when no state is open.
    bool Run(int (*body)(lua_State*), LuaBind::TCall& call);

    LuaBind::TStatePtr L;
    bool FromFile = false;
    std::string Script;
    TTList<int> Params;
    int32_t State = 0; // 0 closed, 1 opening, 2 open

    std::string OpenError;           // why the last opening left no state
    TTList<int>* IOParams = nullptr; // the grouped-read parameter list of this state's thread
    bool Answered = false;           // the script handed out a request or an outcome in this operation
};

inline void AssignList(TTList<int>& to, const TTList<int>& from) {
    to.Clear();
    for (int value : from)
        to.Add(value);
}

// The runner's lock and the grouped-read states of the threads that call it: each acquisition
// thread steps through its own grouped reads, so one unit's step never closes another's state.
class TLuaProcs {
public:
    // The calling thread's holder; a new one starts with the script last given to a grouped read.
    TLuaProc& OfThisThread();
    TLuaProc* FindOfThisThread();
    void CloseAll();

    std::mutex Lock;
    std::atomic<std::thread::id> Owner{};
    bool LastFromFile = false;
    std::string LastScript;

private:
    std::map<std::thread::id, std::unique_ptr<TLuaProc>> FByThread;
};

// Holds the runner's lock for one operation. A call made from inside one of the runner's own
// callbacks on the same thread is refused with a trace line: it would close the state in use.
class TStepLock {
public:
    TStepLock(TLuaProcs& procs, const char* method);
    ~TStepLock();
    TStepLock(const TStepLock&) = delete;
    TStepLock& operator=(const TStepLock&) = delete;
    explicit operator bool() const { return FHeld; }

private:
    TLuaProcs& FProcs;
    bool FHeld = false;
};
