// What ties a device's closures to its life. A closure a plug-in keeps or calls later (a parameter
// notice, a write's completion) carries the device's life number, not its address: once the device
// has gone the number finds nothing and the call is dropped; numbers are never given twice. A
// closure a plug-in keeps for the device's node is registered through a TNodeHook, which takes it
// back when the hook ends or registers anew, unless the plug-in keeping it went first.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "QVParamChange.h"

class TMotionBase;
class TPinzQV;
struct TLinkData;

class TDeviceLife {
public:
    explicit TDeviceLife(TMotionBase* device);
    ~TDeviceLife();
    TDeviceLife(const TDeviceLife&) = delete;
    TDeviceLife& operator=(const TDeviceLife&) = delete;

    // The device of a closure's object while it lives, else null.
    static TMotionBase* Find(void* key);

    // Method of the device (a class derived from TMotionBase) as a closure that calls it while the
    // device lives; afterwards the call answers Gone (or R{}) and does nothing.
    //   m_Life.Bind<TIOWriteResult, &TVX_DeviceNuv_MT::OnResetResult>()
    template <typename Closure, auto Method, auto... Gone> Closure Bind() const;

private:
    uintptr_t FKey;
};

namespace DeviceLifeDetail {
template <typename M> struct TOwner;
template <typename C, typename R, typename... A> struct TOwner<R (C::*)(A...)> { using Type = C; };
template <typename Closure, auto Method, auto... Gone, typename R, typename... A>
Closure Bind(void* key, R (*)(void*, A...)) {
    Closure closure;
    closure.Function = [](void* k, A... args) -> R {
        using C = typename TOwner<decltype(Method)>::Type;
        if (TMotionBase* device = TDeviceLife::Find(k))
            return (static_cast<C*>(device)->*Method)(args...);
        if constexpr (sizeof...(Gone) > 0)
            return R(Gone...);
        else
            return R();
    };
    closure.Object = key;
    return closure;
}
} // namespace DeviceLifeDetail

template <typename Closure, auto Method, auto... Gone> Closure TDeviceLife::Bind() const {
    return DeviceLifeDetail::Bind<Closure, Method, Gone...>(reinterpret_cast<void*>(FKey),
                                                            static_cast<typename Closure::Fn>(nullptr));
}

// The registration itself, by closure layout ({function, object} for every closure type).
class TNodeHookBase {
protected:
    TNodeHookBase() = default;
    ~TNodeHookBase() = default;
    // Sends the registration (or its release) of closure to the plug-in of the node it was made for.
    void Register(TLinkData* node, int code, const std::string& text, void* closure);
    void Release(void* closure);

private:
    TPinzQV* FPinz = nullptr;
    void* FNode = nullptr;
    int FCode = 0;
    TKeeperLife::TWatch FKeeper; // the life the plug-in answered; none: nothing is kept
};

template <typename Closure> class TNodeHook : TNodeHookBase {
public:
    TNodeHook() = default;
    ~TNodeHook() { Release(); }
    TNodeHook(const TNodeHook&) = delete;
    TNodeHook& operator=(const TNodeHook&) = delete;

    // Registers closure for the node under code (the one registered before taken back first).
    void Register(TLinkData* node, int code, Closure closure, const std::string& text = {}) {
        Release();
        FClosure = closure;
        TNodeHookBase::Register(node, code, text, &FClosure);
    }
    void Release() {
        if (FClosure)
            TNodeHookBase::Release(&FClosure);
        FClosure = {};
    }
    const Closure& Kept() const { return FClosure; }

private:
    Closure FClosure;
};
