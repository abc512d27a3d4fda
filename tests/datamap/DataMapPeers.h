// What the data-map tests run against: maps this process writes and the reader program qvmapdump in
// a process of its own.
#pragma once
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../common/TestPeer.h"
#include "ClsDaqMM.h"
#include "ClsSharedMem.h"
#include "DAQData.h"

// Ends a process this test started, by its id.
inline void KillPeer(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

inline bool ReadableWithin(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// The value record the tests write: value n, one decimal, text "r<n>".
inline TDAQData TestRecord(int n) {
    TDAQData record;
    record.Value = n;
    record.Decimals = 1;
    record.SetText("r" + std::to_string(n));
    return record;
}

// One record line of qvmapdump.
struct TRecordLine {
    double Time = 0;
    double Value = 0;
    int Decimals = 0;
    unsigned State = 0;
    std::string Text;
};

// A data map made and written by this process.
class TTestMap {
public:
    explicit TTestMap(int ringSize = DAQRingNodeCell, int writerId = DAQWriterNodeCell) {
        TDAQMapHeader header = TDAQMapHeader::Make(guid, writerId, ringSize);
        made = creator.MakeMapFile(header, false, "", true) && writer.SetOpenMemory(true, guid);
    }
    ~TTestMap() {
        writer.CloseMap();
        creator.CloseMapFile();
        // Names a killed peer may have left behind.
        shm_unlink(TfisSharedMemory::PosixName(Name()).c_str());
        shm_unlink(TfisSharedMemory::PosixName(Name() + TfisSharedMemory::MutexSuffix).c_str());
    }

    std::string Name() const { return GuidToText(guid); }

    // Writes the records first, first + 1, ... (count of them).
    bool Write(int first, int count) {
        for (int n = first; n < first + count; ++n) {
            const TDAQData record = TestRecord(n);
            if (!writer.SetData(sizeof record, &record))
                return false;
        }
        return true;
    }

    GUID guid = NewGuid();
    TSharedMem creator;
    TClsDaqMM writer;
    bool made = false;
};

// The reader program bin/qvmapdump (or another program that answers the same way: lines, each
// answer ended by the line "end"), answering one command at a time through pipes.
class TMapDump {
public:
    explicit TMapDump(const std::vector<std::string>& args,
                      const std::string& program = std::string(QV_BIN_DIR) + "/qvmapdump") {
        int toPeer[2], fromPeer[2];
        if (pipe(toPeer) != 0 || pipe(fromPeer) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toPeer[0], STDIN_FILENO);
            dup2(fromPeer[1], STDOUT_FILENO);
            close(toPeer[0]);
            close(toPeer[1]);
            close(fromPeer[0]);
            close(fromPeer[1]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        out_ = toPeer[1];
        in_ = fromPeer[0];
        greeting = Answer();
    }
    ~TMapDump() {
        KillPeer(pid_);
        close(in_);
        close(out_);
    }

    // The lines of the answer to one command, without the closing "end"; "timeout" when none came.
    std::vector<std::string> Command(const std::string& line) {
        const std::string text = line + "\n";
        if (write(out_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return {"write failed"};
        return Answer();
    }

    // The "len" of a read and its records.
    int Read(int index, std::vector<TRecordLine>& records) {
        const std::vector<std::string> lines = Command("read " + std::to_string(index));
        records = Records(lines);
        return Number(lines, "len");
    }

    // The number after word in the first line that starts with it; -1 when there is none.
    static int Number(const std::vector<std::string>& lines, const std::string& word) {
        for (const std::string& line : lines)
            if (line.rfind(word + " ", 0) == 0)
                return std::stoi(line.substr(word.size() + 1));
        return -1;
    }

    static std::vector<TRecordLine> Records(const std::vector<std::string>& lines) {
        std::vector<TRecordLine> records;
        for (const std::string& line : lines) {
            if (line.rfind("rec ", 0) != 0)
                continue;
            std::istringstream in(line.substr(4));
            TRecordLine r;
            in >> r.Time >> r.Value >> r.Decimals >> r.State;
            std::getline(in >> std::ws, r.Text);
            records.push_back(r);
        }
        return records;
    }

    pid_t& Pid() { return pid_; }

    std::vector<std::string> greeting;

private:
    std::vector<std::string> Answer() {
        std::vector<std::string> lines;
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line == "end")
                    return lines;
                lines.push_back(line);
                continue;
            }
            char buffer[4096];
            const ssize_t got = ReadableWithin(in_, PeerWaitMs) ? read(in_, buffer, sizeof buffer) : -1;
            if (got <= 0)
                return {"timeout"};
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
};
