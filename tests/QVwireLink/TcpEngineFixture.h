// An engine wired to recorders: states with reasons, pass-through actions, message-log texts, bytes.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "ClsQzTrace.h"
#include "ClsTCP.h"
#include "TcpRecorder.h"

using TStatus = std::pair<int, std::string>;

class TcpEngineTest : public ::testing::Test {
protected:
    TcpEngineTest() : engine(std::make_unique<TClsTCP>()) {
        // The engine's records go through trace into log, where the tests wait for their texts.
        engine->SetMessageLog(&trace);
        engine->SetStatusCallback([this](int state, const std::string& reason) {
            states.Add({state, reason});
        });
        engine->SetPinsCallback([this](TTcpPins action) { pins.Add(action); });
        engine->SetClientReceive(
            [this](const std::uint8_t* data, int length) { received.Add(data, length); });
    }

    // A client of 127.0.0.1:port with the given reconnect settings.
    void UseClient(int port, bool autoReconnect, int retryCount = -1, int intervalMs = 10) {
        engine->SetSocketType(1);
        engine->SetAddress("127.0.0.1");
        // A failed assertion returns from this helper alone: the settings below are skipped and
        // the calling test goes on.
        ASSERT_TRUE(engine->SetPort(port));
        engine->SetAutoReconnect(autoReconnect);
        engine->SetRetryCount(retryCount);
        engine->SetReconnectInterval(intervalMs);
        engine->SetConnectTimeout(1000);
    }

    bool WaitForState(int state) {
        // The newest state alone counts. An older match does not satisfy the wait, and a state
        // quickly followed by another can be missed.
        return states.WaitFor([&](const auto& all) { return !all.empty() && all.back().first == state; });
    }
    bool WaitForLastPins(TTcpPins action) {
        return pins.WaitFor([&](const auto& all) { return !all.empty() && all.back() == action; });
    }
    // Connect must return 2 here, and the connection counts as up once the status callback has
    // reported state 1.
    bool ConnectAndWait() { return engine->Connect(1000) == 2 && WaitForState(1); }
    std::string Endpoint(int port, const char* separator = ", ") const {
        return "127.0.0.1" + std::string(separator) + std::to_string(port);
    }

    TMessageLog log;
    // It takes the address of log, so it is declared after it.
    TqzTrace trace{&log};
    TRecorder<TStatus> states;
    TRecorder<TTcpPins> pins;
    TByteSink received;
    // Declared last and therefore destroyed first, so the recorders its callbacks write to are
    // still alive while the engine shuts down.
    std::unique_ptr<TClsTCP> engine;
};
