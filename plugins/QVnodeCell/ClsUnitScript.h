// The device script's part in the acquisition of one unit: the request groups it forms, its
// decoding of group answers and of block answers. The model's runner is found again for every
// call; without one nothing runs.
//
// Threads: Open, Close and DecodeBlock run on the main thread, which binds and releases the
// runner; Next, DecodeGroup and Ok run on the acquisition thread while it holds Hold(), so that
// a stop can wait until the thread has left the runner before the runner is released.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QVLuaRunner.h"

class TDeviceBase;
class QVLua_Runner;

class TUnitScript {
public:
    // The model of a new run; false when the acquisition thread did not leave the runner.
    bool SetModel(TDeviceBase* model);
    // The script decodes group answers.
    bool DecodesGroups() const;
    // The script decodes block answers.
    bool DecodesBlocks() const;

    // Binds the runner and hands the script the start addresses of the I/Os to read; the number
    // of groups it announces (0 without a runner). A new run starts with its first call.
    int Open(const std::vector<int>& addresses);
    // Releases the runner (kept while the model holds it for others).
    void Close();

    // The acquisition thread's use of the runner.
    std::unique_lock<std::timed_mutex> Hold() { return std::unique_lock(FLock); }
    // Waits until the acquisition thread has left the runner; false when it did not within ms.
    bool WaitIdle(int ms);

    // The request of the next group; false without a runner or on a script error.
    bool Next(TIODataInfoLua& request);
    // The script's values of a group answer, whose bytes it may rewrite; false when it failed.
    bool DecodeGroup(std::vector<uint8_t>& bytes, std::vector<TDAQDataLua>& values);
    // A group request ended, by its answer or by a failure.
    void Ok(std::vector<uint8_t>& bytes);
    // After the last group of a cycle.
    void EndCycle() { FFirst = false; }

    // The script's values of a block answer; false without a runner.
    bool DecodeBlock(const std::string& text, const uint8_t* data, int count,
                     std::vector<TDAQDataLua>& values);

    // The unit text of a script value for an I/O without one: "%C%" and "%F%" name the degree
    // units; none for a text with "%!%".
    static std::optional<std::string> UnitText(std::string_view unit);

private:
    QVLua_Runner* Runner() const;
    bool FromFile() const;
    const char* Source() const;

    TDeviceBase* FModel = nullptr;
    std::timed_mutex FLock;
    TTList<int> FAddresses;
    TTList<int> FIOList; // the script's own list, kept from request to request
    int FIndex = 0;      // the I/O index the script hands itself from request to request
    bool FFirst = true;
};
