// A port's byte traces and the requests whose data are secret (a device's access code): the master
// marks each such request for the length of its exchange, and the port traces what passes it
// meanwhile (the request and its reply) by the length only. The mark stays until the master sends a
// request that is not secret, so that a reply that comes after its wait ended is not dumped either.
// A port with byte traces answers the command pcmSecretTrace with the address of its object in the
// third parameter; the object lives as long as the port object.
#pragma once
#include <atomic>

class TSecretTrace {
public:
    // A secret request goes out, and its wait ends.
    void Begin() {
        FOpen.fetch_add(1);
        FLast.store(true);
    }
    void End() { FOpen.fetch_sub(1); }
    // A request that is not secret goes out.
    void Plain() { FLast.store(false); }
    // Bytes passing now are traced by their length only.
    bool Secret() const { return FOpen.load() > 0 || FLast.load(); }

private:
    std::atomic<int> FOpen{0};
    std::atomic<bool> FLast{false};
};

// One request's exchange on a port's trace (none: nothing to mark): secret from construction to
// destruction, or the mark cleared for a request that is not secret.
class TSecretExchange {
public:
    TSecretExchange(TSecretTrace* trace, bool secret) : FTrace(secret ? trace : nullptr) {
        if (FTrace)
            FTrace->Begin();
        else if (trace)
            trace->Plain();
    }
    ~TSecretExchange() {
        if (FTrace)
            FTrace->End();
    }
    TSecretExchange(const TSecretExchange&) = delete;
    TSecretExchange& operator=(const TSecretExchange&) = delete;

private:
    TSecretTrace* FTrace;
};
