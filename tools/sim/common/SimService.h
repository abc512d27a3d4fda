// What a simulator puts behind the shared serving loop: its model (the simulated devices, their
// clock, state and signals) and its service (how requests of its protocol are read, logged,
// carried out and answered).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimFraming.h"
#include "SimOptions.h"

class TSimModel {
public:
    virtual ~TSimModel() = default;
    // One millisecond of the simulator's clock passes.
    virtual void Tick() = 0;
    // Whether a tick would change anything (the real clock then ticks; idle it sleeps).
    virtual bool Moving() const = 0;
    // The control socket's "state": one JSON object on one line.
    virtual std::string StateJson() const = 0;
    // The control socket's "set" with the words after it: empty when done, else the error.
    virtual std::string Set(const std::vector<std::string>& words) = 0;
    // A control command of the simulator's own (the words after it): its answer line, or nothing
    // when the simulator has no such command.
    virtual std::optional<std::string> Command(const std::string& command,
                                               const std::vector<std::string>& words) {
        return std::nullopt;
    }
};

class TSimService {
public:
    struct TDescribed {
        std::string Log;         // the request as the log shows it
        bool Answerable = false; // the line answers it (only these are subject to faults)
    };
    virtual ~TSimService() = default;
    // The framing of one connection on the line the options name.
    virtual std::unique_ptr<TSimCodec> NewCodec(const TSimOptions& options) const = 0;
    virtual TDescribed Describe(const TSimFrame& frame) const = 0;
    // Carries the request out: the reply body, or nothing when it goes unanswered.
    virtual std::optional<std::vector<uint8_t>> Serve(const TSimFrame& frame) = 0;
    // The error reply of the fault "exception" (the request is not carried out).
    virtual std::vector<uint8_t> ExceptionReply(const TSimFrame& frame) const = 0;
    // The reply of the fault "garble": wrong content, correctly framed.
    virtual std::vector<uint8_t> Garbled(const TSimFrame& frame, std::vector<uint8_t> body) const = 0;
};
