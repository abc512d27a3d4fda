// The message window: the host's event log. Every record "level|tag|text|" that the host, its
// plug-ins and tools send through the message-log sender lands in the daily message log on disk and
// in a list with a level filter, a search, warning and error counts, text export and copy.
// Records may come from any thread; they are handled on the main thread in arrival order.
#pragma once
#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ClsDailyMessageLog.h"
#include "ClsMessageListModel.h"
#include "ClsQzTrace.h"
#include "TTList.h"

class QAction;
class QTimer;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;
class QTreeView;
class TCheckListCombo;
class TMessageFilterModel;
class TMessageListModel;

class TfrmMessages : public QWidget, public TqzTraceReceiver {
    Q_OBJECT
public:
    // Entries of the "Message" text list.
    enum TText : int {
        txCaption = 0,
        txColumnMessage = 2,
        txColumnTime = 3,
        txClearAll = 12,
        txClearQuestion = 13,
        txClearOk = 14,
        txClearCancel = 15,
        txFirstLevel = 16, // 16 to 21: all, debug, info, warn, error, alarm
        txColumnLevel = 22,
        txColumnTag = 23,
        txHintLineNumber = 24, // 24 to 29: the hints of the top bar's buttons
        txHintExport = 25,
        txHintClear = 26,
        txHintHold = 27,
        txHintFolder = 28,
        txHintLogManager = 29,
        txCopy = 30, // the list's copy command (Ctrl+C)
        txColumnNo = 31,
    };
    static constexpr int WideWindow = 877;
    static constexpr int FixedColumnsWidth = 377;
    static constexpr const char* LogManager = "Logsteward.exe";
    static constexpr int FlushMs = 30; // a burst of lines repaints the list once

    explicit TfrmMessages(QWidget* owner = nullptr);
    ~TfrmMessages() override;

    // The host's run mode (owned by the main window); computes the message folder.
    void SetRunModePtr(const int32_t* runMode);
    void setTempDir();
    // Applies the "Message" texts (kept, not owned).
    void SetLocals(const TTList<std::string>* texts);

    // A record of the message-log sender, from any thread; the record is read by its length. The
    // line is appended to the daily file at once; the list takes the lines that came at most
    // FlushMs later, all in one update.
    void ReceiveRecord(std::string_view record) override;
    // Puts the lines waiting for the list into it now (main thread).
    void ProcessPending();

    void ClearMessages();
    // Every row (hidden ones too), cells separated by tabs, lines by CR LF, the column titles first.
    QString ExportText() const;
    bool SaveToTextFile(const QString& path, QString* error = nullptr) const;
    // The selected rows in list order, one line each (No, level, time, tag, text), CR LF after each.
    QString SelectedText() const;

    // Handlers of the controls.
    void cbxLevelChange(int index);
    void Edit1Change();
    void btnLineNumberClick();
    void btnClearClick();
    void SaveClipboard1Click();
    void LMDSpeedButton1Click();
    void LMDSpeedButton2Click();
    void LMDSpeedButton3Click();
    void btnAddFilterClick();
    void btnFilterEditClick();
    void btnFilterDelClick();
    void lbxFiltersChange();

    int WarningCount() const { return FWarnings; }
    int ErrorCount() const { return FErrors; }
    const std::string& MessageFolder() const { return FDaily.Folder(); }
    bool ScrolledAway() const { return FScrolledAway; }
    TMessageListModel* Model() const { return FModel; }
    TMessageFilterModel* Shown() const { return FShown; }

    // The clock of receipt (and of the daily files); QDateTime::currentDateTime by default.
    std::function<QDateTime()> Clock;

    QWidget* pnlTop = nullptr;
    QLineEdit* Edit1 = nullptr;
    TCheckListCombo* cbxLevel = nullptr;
    QLabel* lbWarn = nullptr;
    QLabel* lbErr = nullptr;
    QToolButton* btnLineNumber = nullptr;
    QToolButton* LMDSpeedButton2 = nullptr;
    QToolButton* btnClear = nullptr;
    QToolButton* btnHold = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    QToolButton* LMDSpeedButton3 = nullptr;
    QToolButton* btnViewFilters = nullptr;
    QTreeView* vst = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* ClearAll1 = nullptr;
    QAction* SaveClipboard1 = nullptr;
    QWidget* pnlFilters = nullptr;
    QListWidget* lbxFilters = nullptr;
    QToolButton* btnAddFilter = nullptr;
    QToolButton* btnFilterDel = nullptr;
    QToolButton* btnFilterEdit = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    std::string Text(int entry) const;
    bool LevelShown(int32_t level) const;
    void ShowCounts();
    void ApplyLevelFilter();
    void BuildTopBar();
    void BuildFilterPanel();
    void InitState();

    const TTList<std::string>* FLocals = nullptr;
    const int32_t* FRunMode = nullptr;
    TMessageListModel* FModel = nullptr;
    TMessageFilterModel* FShown = nullptr;
    int FWarnings = 0;
    int FErrors = 0;
    bool FScrolledAway = false;
    QTimer* FFlushTimer = nullptr;

    // Used by the senders' threads, under the lock.
    std::mutex FPendingLock;
    TDailyMessageLog FDaily;
    bool FDailyFailed = false;
    std::vector<TLinkMsg> FPending;
    bool FFlushPosted = false;
};
