// Code 79: the parameter-change notice a node plug-in gives the device that registered it for its
// node (index of the node's property row, phase). Phase 0 asks before a write (the serial units:
// 0 refuses it, 1 lets it go with its range check, 3 without); afterwards the plug-in tells 1 when
// the write failed and 2 when it was taken, and the answer is not read. The card plug-in tells only
// 2 (taken) or 0 (refused) after an edit. One type for every plug-in and the motion module.
// Code 80: the notice a Modbus unit gives before it applies a fresh read to its rows (its groups).
#pragma once
#include <cstdint>

#include "QVClosure.h"

using TParamChangeEvent = TClosure<int(int index, int phase)>;
using TRowsRefreshedEvent = TClosure<void(void* groups)>;

// A plug-in that keeps a registered closure (codes 79 and 80) answers the registration with its
// keeper's life in Param2 (a const TKeeperLife*): the registrant watches it and takes the closure
// back only while it lives. A registration with Value ClosureRelease takes back: the keeper drops
// its closure when it is the one given (a later registrant's stays).
inline constexpr int32_t ClosureRelease = 1;

// Plain shared state without code of the keeper's library, which may be unloaded before a watcher
// lets go (so no std::shared_ptr, whose control block would call into it). Main thread.
class TKeeperLife {
    struct TState {
        int Refs = 1;
        bool Alive = true;
    };
    static void Drop(TState*& s) {
        if (s && --s->Refs == 0)
            delete s;
        s = nullptr;
    }

public:
    class TWatch {
    public:
        TWatch() = default;
        TWatch(TWatch&& other) noexcept : F(other.F) { other.F = nullptr; }
        TWatch& operator=(TWatch&& other) noexcept {
            if (this != &other) {
                Drop(F);
                F = other.F;
                other.F = nullptr;
            }
            return *this;
        }
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;
        ~TWatch() { Drop(F); }
        bool Alive() const { return F && F->Alive; }
        void Reset() { Drop(F); }

    private:
        friend class TKeeperLife;
        explicit TWatch(TState* s) : F(s) { ++F->Refs; }
        TState* F = nullptr;
    };

    TKeeperLife() : F(new TState) {}
    ~TKeeperLife() {
        F->Alive = false;
        Drop(F);
    }
    TKeeperLife(const TKeeperLife&) = delete;
    TKeeperLife& operator=(const TKeeperLife&) = delete;
    TWatch Watch() const { return TWatch(F); }

private:
    TState* F;
};

// Keeps or drops a closure as the registration command asks, and answers the keeper's life.
template <typename Closure, typename Command>
void KeepClosure(Closure& kept, const Closure& given, Command& command, const TKeeperLife& life) {
    if (command.Value == ClosureRelease) {
        if (kept == given)
            kept = {};
        return;
    }
    kept = given;
    command.Param2 = const_cast<TKeeperLife*>(&life);
}
