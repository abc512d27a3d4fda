// The controller search: the user ticks models, ports, baud rates, unit addresses and parities;
// each combination is tried through the window's own RS-232 port object with its family's
// identification request, the found units are listed, and OK adds them to the host's device tree
// with their port set up. The plug-in object is used on the main thread only; the step's wait runs
// on a worker thread, the answer comes on the port's reader thread, and both hand over by a wake-up
// and a queued call.
#pragma once
#include <QDialog>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsPropValue.h"
#include "ClsSearchAnswer.h"
#include "ClsSearchJobs.h"
#include "PinzLoader.h"
#include "QVDeviceTree.h"
#include "TTList.h"

class QAbstractItemView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class TPinzQV;

class TfrmSearch : public QDialog {
    Q_OBJECT
public:
    // The step's wait for an answer, and again for the answer to the repeat after a time-out.
    static constexpr int AnswerWaitMs = 400;
    static constexpr int NextStepMs = 1000;
    // The plug-in's rows used here.
    static constexpr int RowPort = 6, RowBaudrate = 7, RowParity = 8;

    explicit TfrmSearch(QWidget* owner = nullptr);
    ~TfrmSearch() override;

    void SetDeviceLibrary(QAbstractItemView* library) { FLibrary = library; }
    void SetAddDeviceEvent(const TAddDeviceEntry& entry) { FAddDevice = entry; }
    void setLocals(const TTList<std::string>* texts, const QString& fontName);

    void btnSearchClick();
    void TimerNextTimer();
    void btnOKClick();
    // The library entry whose name holds the family's library name (both upper-cased), or null.
    TLinkData* FindLibraryEntry(int model) const;
    // The port list's texts (the plug-in's port choices).
    std::vector<std::string> PortTexts() const;
    bool PluginLoaded() const { return FPort != nullptr; }
    bool StepRunning() const { return FStepRunning; }
    const std::vector<TVXSearchInfo>& Jobs() const { return FJobs; }
    const std::vector<int>& Results() const { return FResults; }
    TPinzQV* PortObject() const { return FPort; }

    // The five lists (models, ports, baud rates, addresses, parities) by their tags 0, 1, 2, 3, 5.
    QTreeWidget *vst, *vst2, *vst3, *vst4, *vstParity, *vstResult;
    QLabel* lbInfo;
    // The number of tries and the time they take: before the search for the ticks, while it runs
    // what is left.
    QLabel* lbEstimate;
    QProgressBar* prgSearch;
    QPushButton *btnSearch, *btnOK, *btnCancel;
    QTimer* TimerNext;
    // The wait of a step; tests lengthen it to stop or close a waiting step.
    int StepWaitMs = AnswerWaitMs;

    // Language entries of the estimate (tries and time; try, tries and time left).
    static constexpr int TextTries = 479, TextTryOf = 480;

private:
    void InitSearchLists();
    void UpdateEstimate();
    // The port list as wide as its longest port name (up to a bound; beyond it scrolls).
    void FitPortList();
    void FillLists();
    bool LoadPortPlugin(const std::string& file);
    void FreePortPlugin();
    QTreeWidget* MakeList(const char* name, const char* title, int tag);
    std::vector<QTreeWidget*> MarkLists() const;
    std::vector<int> Checked(QTreeWidget* list) const;
    void SetListsEnabled(bool enabled);
    void RepaintLists();
    void OnListChecked(QTreeWidget* list);
    void OnHeaderClick(QTreeWidget* list);
    void ShowInfo(const std::string& text, bool error = false);
    std::string Text(int n, const char* fallback) const;
    void ClearSearchLists();

    // A step: the port opened and the handler registered here, the wait on the worker, the end
    // back on the main thread.
    void StartStep();
    bool ConnectPort(const TVXSearchInfo& job, std::string& error);
    void ClosePort();
    void StepWorker(std::vector<uint8_t> request, bool ascii, unsigned generation);
    void StepEnded(unsigned generation);
    void EndStepNow();
    void Recognise(TVXSearchInfo& job);
    void OnReadEvent(void* sender, int code, int length, const void* data);
    TPropChangeResult OnPortPropChange(TPropValue* item, int index, TPropChangeType type, void* buff);
    static TPropChangeResult PortChanged(void* self, TPropValue* item, int index, TPropChangeType type,
                                         void* buff);
    void AddResultRow(int job);

    const TTList<std::string>* FTexts = nullptr;
    QAbstractItemView* FLibrary = nullptr;
    TAddDeviceEntry FAddDevice;

    void* FModule = nullptr;
    TPinzEntries FEntries;
    std::string FPinFile;
    TPinzQV* FPort = nullptr;
    std::vector<std::string> FPorts; // the port rows' texts, as listed when the window was made

    std::vector<TVXSearchInfo> FJobs;
    std::vector<int> FResults; // job indexes, in result order
    std::vector<TSupportDeviceModel> FModels;
    int FProgress = 0;
    int FCurrent = -1;
    int FRepeat = 0;

    // Shared with the worker and the reader: the answer and the wake-up, under FLock.
    std::mutex FLock;
    std::condition_variable FWake;
    bool FSignalled = false;
    bool FStopStep = false;
    TSearchAnswer FAnswer;
    std::thread FWorker;
    std::atomic<bool> FStepRunning{false};
    unsigned FGeneration = 0;
    std::string FStepError; // main thread: why the step sent nothing or lost its port
    bool FClosing = false;
};
