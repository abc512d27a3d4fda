// The statistics window: channels dropped from the channel list, handed over by a chart or the
// spreadsheet (Data Calculate) or found again from the project, with each channel's minimum,
// maximum, peak-to-peak and average over a typed record range. Its save menu captures the
// window as a bitmap file or for the clipboard, or its table as text. Layout ID "5". Main
// thread only.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormRUI.h"

class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;

namespace lens {

class TStatisticModel;
class TLensTreeView;

class TfrmStatistic : public TFormRUI {
    Q_OBJECT
public:
    static constexpr const char* WindowId = "5";
    static constexpr const char* SaveDialogName = "SaveDialog1";
    static constexpr const char* ProgressName = "dlgCalculate";
    static constexpr int CaptureDelayMs = 1000;
    // A run over more records than this shows its progress with Cancel.
    static constexpr int64_t ProgressRecords = 200000;

    explicit TfrmStatistic(QScrollArea* owner);
    ~TfrmStatistic() override;

    // Calculate texts: 0 caption, 1 Run, 2 Save, 3 Clear all, 4 Delete channel, 5 to 7 the save
    // items, 8 to 12 the column titles, 13 the range label, 14 the message of a refused range.
    void setLocals(const TTList<std::string>& texts) override;
    void TakeServices(const TWindowServices& services) override;

    // One row for a channel entry of another list (file nodes and other types add nothing).
    void AddChannel(const TDAQData_Info& entry);
    // AddChannel for the tree's selected nodes, then the modified notification.
    void AddSelectedChannels(TLensTreeView* tree);
    // Data Calculate: the range first + 1 ~ last + 1 (0-based indices) into the edits, the
    // channels added below the rows there are, then the run.
    void RunCalculate(const TTList<TDAQData_Info*>* list, int first, int last);
    // The entries in row order.
    const std::vector<TDAQData_Info*>& DataInfoList() const { return FEntries; }
    // The text of a cell as the list shows it.
    QString CellText(int row, int column) const;

    void SaveLayout(pugi::xml_node ui) override;
    void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) override;

    // ---- handlers
    void btnRunClick();
    void btnDelChClick();
    void btnClearClick();
    void ClearChannels();
    void miSaveRunClick(int tag);
    void TimerCaptureTimer();
    // The report: the picker, then the report with the chosen chart's picture in the preview.
    void N1Click();

    int CaptureMode = 0;
    TTList<TFormRUI*>* WindowList = nullptr;
    std::string ReportTitle = "Record Graph";
    std::string GridTitle = "Calculated Data";
    int Tag = 0;
    // The message of a refused range; the common message box by default.
    std::function<void(const std::string&)> ShowMessage;
    // The last run was cancelled through its progress dialog.
    bool LastRunCancelled = false;

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtStart = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtEnd = nullptr;
    QWidget* Panel2 = nullptr;
    QToolButton* btnRun = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnDelCh = nullptr;
    QToolButton* btnClear = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* miSaveRun = nullptr;
    QAction* miBitmap1 = nullptr;
    QAction* miMetaFile1 = nullptr;
    QAction* miSaveClipboardText = nullptr;
    QAction* N1 = nullptr;
    TLensTreeView* vst = nullptr;
    TStatisticModel* Model = nullptr;
    QTimer* TimerCapture = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Modified();

    std::vector<TDAQData_Info*> FEntries;
    bool FRunning = false;
    const TTList<std::string>* FTexts = nullptr;
};

} // namespace lens
