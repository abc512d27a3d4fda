// The program transfer engine of the drives that keep 256 steps of ten registers from register 50:
// the step records, the whole-program image, the reading of the program in 32 blocks of eight
// steps, and the chains of retried step and block writes. Each completion only counts or repeats
// its request and arms the 1 ms step timer; the next write, the end and the views' refresh run in
// the timer's handlers on the main thread. A watchdog ends a transfer whose request never finishes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "ClsStepImage.h"
#include "ClsStepImageClMt.h"

class QTimer;
class QVariant;
class TDriveBase;

// The wait box's texts and the rules that differ between the drive variants.
struct TTransferStyle {
    bool VariantA = false; // its TOQ step, one program read without retries, empty writes ignored
    int ReadText = 272;
    int PasteText = 273;
    int ClearText = 275;
    int DeleteText = 277;
    int OpenText = 296;
    int InsertText = 287;
    int DeleteStepText = 288;
    // The series' step image (nullptr: the base drive's 20 bytes), its block ids and its retries:
    // ReadRetries repeats of a failed block read (-1: m_RetryLimit), WriteRetries of a failed write.
    const TStepFormat* Format = nullptr;
    int ClearIdBase = 300, ImageIdBase = 450;
    int ReadRetries = -1, WriteRetries = -1;
    const char* ReadFailSource = "Nuv Series Program, GetReadFail [Buff : %s]";
};

class TProgramTransfer : public QObject {
public:
    static constexpr int Steps = 256;
    static constexpr int Blocks = 64;        // four steps, 40 registers
    static constexpr int ReadSteps = 8;      // steps of one block read (80 registers)
    static constexpr int FirstRegister = 50; // step n at 50 + 10n
    static constexpr int TimeoutMs = 2000;   // of every program write
    static constexpr int ClearIds = 300, ImageIds = 450;

    // Transfer modes.
    enum : int {
        tmStep = 0,
        tmPaste = 1,
        tmClear = 2,
        tmDelete = 3,
        tmOpen = 4,
        tmInsert = 7,
        tmDeleteStep = 8
    };

    struct TPasteData {
        int32_t Command = 0;
        std::array<int32_t, 12> Value{};
    };

    TProgramTransfer(TDriveBase& device, const TTransferStyle& style);
    ~TProgramTransfer() override;

    // ---- starters; each refuses (false) while a transfer or program read runs
    void ReadProgram();
    // One step written as the step editor's edit (mode 0, wait text of a paste).
    bool WriteEditedStep(int n);
    // The whole program cleared (64 blocks of FF).
    bool ClearProgram();
    // The listed steps cleared one after another; three or more pause the manager's polling.
    bool DeleteSteps(const std::vector<int>& steps);
    // The k steps from s shifted (tmInsert: k empty steps put ahead of s; tmDeleteStep: steps s to
    // s + k - 1 removed), the whole image written back in 64 blocks. The records keep the program
    // until the transfer ends, when they take the blocks written.
    bool ShiftSteps(int mode, int s, int k);
    // The clipboard filled from the rows (marked; a cut flags them); refused while a transfer runs.
    bool CopyRows(const std::vector<int>& rows, bool cut);
    enum TPasteResult : int { prNothing, prStarted, prEmpty, prCutDoesNotFit };
    // The clipboard pasted at the target row, its rows keeping their distances; a cut empties its
    // rows first. A cut whose rows would land past the last step is refused whole.
    TPasteResult PasteAt(int target);
    // A whole program (up to 256 steps, the rest empty) encoded in the series' format and written in
    // 64 blocks (mode tmOpen, with Cancel); the records take the blocks written when it ends.
    bool DownloadProgram(const std::vector<TPasteData>& program);
    // The wait box's Cancel: no further request; the one on its way is still counted.
    void Cancel();

    bool Running() const;
    // Steps are created by ReadProgram (and by the device's first ModelChange).
    void CreateSteps();
    void ClearSteps();
    // The drive erased its program: every step empty, the clipboard dropped (a running transfer
    // keeps the steps of its writes).
    void EmptySteps();
    TProgData* Step(int n) const {
        return n >= 0 && n < int(FSteps.size()) ? FSteps[size_t(n)].get() : nullptr;
    }
    int StepCount() const { return int(FSteps.size()); }
    // The image of a step as it would be written (a code outside the table empties the record).
    TStepImage Image(TProgData& step) const;

    // Told after a transfer or program read ended and the records changed (the views refresh).
    std::function<void()> OnEnded;
    // Told before the step records are freed (nothing may point at them afterwards).
    std::function<void()> OnStepsFreed;
    // Told when a transfer or program read starts (true) and when it has ended (false).
    std::function<void(bool running)> OnRunning;
    // Told when a program read ended: whether every step came.
    std::function<void(bool whole)> OnReadDone;

    // ---- state, as the chain and its tests see it
    int m_TransferMode = 0;
    int m_TransferPos = 0;
    int m_RetryLimit = 3;
    int m_ErrCnt = 0; // failures of one program read
    int m_PasteSource = 0, m_PasteTarget = 0;
    std::vector<int> m_EditNodes; // step numbers of the transfer's writes
    std::vector<TPasteData> m_PasteList;
    std::array<uint8_t, Steps * StepImageSize> m_BlockImage{};
    std::vector<int> m_RetryList; // one counter per request id
    // What the last failure reported (empty when none): its message.
    std::string m_LastFailure;

private:
    void OnProgWriteResult(int length, int id, const QVariant& answer);
    void OnProgReadOk(int length, const uint8_t* data);
    void GetReadFail(int length, const uint8_t* data);
    void OnTransferNext();
    void OnTransferEnd();
    void OnReadEnd();
    void OnWatchdog();
    // Arms the step timer with the handler.
    void After(void (TProgramTransfer::*handler)());
    bool Begin(int mode, std::vector<int> nodes, int text, int layout);
    void WriteStep(int n, TProgData& step);
    // m_BlockImage from the records: record i at step i, empty where none.
    void EncodeImage(const std::vector<TPasteData>& records);
    // The image's 64 blocks written in the mode (block 0 now, the rest from the step timer).
    bool WriteImage(int mode, int layout);
    void WriteBytes(int address, const uint8_t* data, int length, int id);
    void ReadBlock();
    void ShowProgress(int position, int text, bool cancel);
    int ModeText(int mode) const;
    // Ends the transfer as failed: the step timer runs the end, which reports it.
    void Fail(const std::string& where);
    // The failure message, then the program read again (when the link is up).
    void ReportFailure();

    TDriveBase& FDevice;
    TTransferStyle FStyle;
    std::vector<std::unique_ptr<TProgData>> FSteps;
    QTimer* FWatchdog = nullptr;
    QTimer* FStepTimer = nullptr;
    void (TProgramTransfer::*FNext)() = nullptr;
    // The series' image of a step: its size, encoding (false: no step of the table) and decoding.
    int StepBytes() const { return FStyle.Format ? FStyle.Format->Bytes : StepImageSize; }
    bool EncodeStep(int32_t command, const std::array<int32_t, 12>& values, uint8_t* image) const;
    void DecodeStep(const uint8_t* image, TProgData& step) const;
    int ReadRetries() const { return FStyle.ReadRetries < 0 ? m_RetryLimit : FStyle.ReadRetries; }
    int WriteRetries() const { return FStyle.WriteRetries < 0 ? m_RetryLimit : FStyle.WriteRetries; }
    bool FReading = false;
    bool FInFlight = false;   // a request of the chain has no outcome yet
    bool FCancelled = false;  // Cancel came while a request was on its way
    bool FFailed = false;     // the chain ended by a failure: reported at its end
    bool FReadFailed = false; // the program read gave up
    bool FPolling = false;    // the manager's polling was paused for this transfer
};
