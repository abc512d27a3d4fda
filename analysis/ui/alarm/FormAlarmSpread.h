// The alarm list: the alarm events of the host and recorder channels dropped on it, one row per
// event (channel title, the time it began, its state, its duration), kept in time order. It
// exports its rows in four formats, prints them through the grid report and keeps its place,
// font, columns and channels in the project (ID "2"). Main thread only.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsAlarmEvents.h"
#include "ClsTableExport.h"
#include "FormRUI.h"

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace lens {

class TAlarmModel;
class TLensTreeView;

class TfrmAlarmSpread : public TFormRUI {
    Q_OBJECT
public:
    static constexpr const char* WindowId = "2";
    static constexpr const char* SaveDialogName = "SaveDialog1";
    static constexpr const char* ProgressName = "dlgAlarmEvents";
    // An extraction over more records than this shows its progress with Cancel.
    static constexpr int64_t ProgressRecords = 200000;
    static constexpr int DefaultTimeFormat = 6;
    // The time formats of cbxType by index.
    static const char* const TimeFormats[7];

    explicit TfrmAlarmSpread(QScrollArea* owner);
    ~TfrmAlarmSpread() override;

    // AlarmSpread texts: 0 caption, 1 the time label and column 1, 2 Save as, 3 Clear all,
    // 4 Delete channel, 5, 11, 6 to 10 the time formats, 12 to 14 columns 0, 2, 3, 15 Print.
    void setLocals(const TTList<std::string>& texts) override;

    // Whether a drag from the tree is taken.
    bool AcceptsDrag(TLensTreeView* source) const;
    // Lists the tree's selected channels and their events; false when cancelled (nothing added).
    bool DropChannels(TLensTreeView* source);
    // Lists channels and their events, as a drop does.
    bool AddChannels(const std::vector<TDAQData_Info*>& channels);

    const std::vector<TDAQData_Info*>& Channels() const { return FChannels; }
    const std::vector<TAlarmRow>& Rows() const { return FRows; }
    QString CellText(int row, int column) const;
    QString TimePattern() const;
    // The rows with the column titles first, as the export and the print take them.
    std::vector<QStringList> TableRows() const;

    void SaveLayout(pugi::xml_node ui) override;
    void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) override;

    // Writes the rows in a format; reports a failure through ShowMessage.
    TExportOutcome SaveRows(const QString& path, TTableFormat format);

    // ---- handlers
    void txt1Click(int tag);
    void btnPrintClick();
    void LMDSpeedButton2Click();
    void cbxTypeChange();
    void CopyToClipboard();

    int Tag = 0;
    std::function<void(const std::string&)> ShowMessage;
    // The last extraction was cancelled through its progress dialog.
    bool LastExtractionCancelled = false;

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbxType = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    QToolButton* LMDSpeedButton2 = nullptr;
    QToolButton* btnDelCh = nullptr;
    QToolButton* btnPrint = nullptr;
    QMenu* PopupMenu1 = nullptr;
    TLensTreeView* vst = nullptr;
    TAlarmModel* Model = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Modified();
    void Refill();

    std::vector<TDAQData_Info*> FChannels; // the channel list's records, never this window's
    std::vector<TAlarmRow> FRows;          // sorted
    const TTList<std::string>* FTexts = nullptr;
};

} // namespace lens
