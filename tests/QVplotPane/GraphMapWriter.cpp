// graph_map_writer: a second process that makes data maps and writes chosen value records into
// them with the map writer, one command per line on standard input; every answer ends with "end".
//
//   make GUID [RINGSIZE]                     creates the map of the GUID: "ok" or "fail"
//   rec GUID TIME VALUE DECIMALS STATE [TEXT] one value record (TIME a day-based date-time)
//   feed HZ GUID...                          a record a tick (time now, a moving value) to every map
//   stop                                     ends the feed: "records N"
//   close GUID / quit
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

#include "ClsDaqMM.h"
#include "ClsSharedMem.h"
#include "DAQData.h"
#include "QVDateTime.h"
#include "QVGuid.h"

namespace {

struct TMap {
    TSharedMem Creator;
    TClsDaqMM Writer;
    std::string Name;
    ~TMap() {
        Writer.CloseMap();
        Creator.CloseMapFile();
        shm_unlink(TfisSharedMemory::PosixName(Name).c_str());
        shm_unlink(TfisSharedMemory::PosixName(Name + TfisSharedMemory::MutexSuffix).c_str());
    }
};

std::map<std::string, std::unique_ptr<TMap>> Maps;
std::thread Feeder;
std::atomic<bool> Feeding{false};
std::atomic<long> Fed{0};

void Answer(const std::string& line) {
    std::cout << line << "\nend" << std::endl;
}

TMap* Find(const std::string& name) {
    auto it = Maps.find(name);
    return it == Maps.end() ? nullptr : it->second.get();
}

void StopFeed() {
    Feeding = false;
    if (Feeder.joinable())
        Feeder.join();
}

void StartFeed(int hz, std::vector<TMap*> maps) {
    StopFeed();
    Fed = 0;
    Feeding = true;
    // Each map gets a record a tick; the maps are written in Slices groups spread over the tick, as
    // answers of many devices arrive, so a reader meets the same load whenever it reads.
    Feeder = std::thread([hz, maps] {
        constexpr size_t Slices = 10;
        const auto tick = std::chrono::nanoseconds(1000000000LL / std::max(1, hz));
        auto next = std::chrono::steady_clock::now();
        for (long n = 0; Feeding; ++n) {
            for (size_t slice = 0; slice < Slices && Feeding; ++slice) {
                for (size_t i = slice * maps.size() / Slices; i < (slice + 1) * maps.size() / Slices; ++i) {
                    TDAQData record;
                    record.Value = 50 + 40 * std::sin(double(n) / 20 + double(i));
                    record.Decimals = 2;
                    maps[i]->Writer.SetData(sizeof record, &record);
                    ++Fed;
                }
                next += tick / Slices;
                std::this_thread::sleep_until(next);
            }
        }
    });
}

void Run(const std::string& line) {
    std::istringstream in(line);
    std::string command, name;
    in >> command >> name;
    if (command == "make") {
        int ring = DAQRingNodeCell;
        in >> ring;
        GUID guid;
        if (!GuidFromText(name, guid) || Find(name)) {
            Answer("fail");
            return;
        }
        auto map = std::make_unique<TMap>();
        map->Name = name;
        TDAQMapHeader header = TDAQMapHeader::Make(guid, DAQWriterNodeCell, ring);
        if (!map->Creator.MakeMapFile(header, false, "", true) || !map->Writer.SetOpenMemory(true, guid)) {
            Answer("fail");
            return;
        }
        Maps[name] = std::move(map);
        Answer("ok");
    } else if (command == "rec") {
        TMap* map = Find(name);
        TDAQData record;
        int state = 1;
        in >> record.Time >> record.Value >> record.Decimals >> state;
        std::string text;
        std::getline(in >> std::ws, text);
        record.State = uint8_t(state);
        record.SetText(text);
        Answer(map && map->Writer.SetData(sizeof record, &record) ? "ok" : "fail");
    } else if (command == "feed") {
        const int hz = std::stoi(name.empty() ? "10" : name);
        std::vector<TMap*> maps;
        for (std::string guid; in >> guid;)
            if (TMap* map = Find(guid))
                maps.push_back(map);
        StartFeed(hz, maps);
        Answer("ok");
    } else if (command == "stop") {
        StopFeed();
        Answer("records " + std::to_string(Fed.load()));
    } else if (command == "close") {
        StopFeed();
        Maps.erase(name);
        Answer("ok");
    } else {
        Answer("unknown");
    }
}

} // namespace

int main() {
    Answer("ready");
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit")
            break;
        Run(line);
    }
    StopFeed();
    Maps.clear();
    std::cout << "end" << std::endl;
    return 0;
}
