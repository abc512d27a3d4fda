// The spreadsheet: the records of the host, recorder and H4LS channels dropped on it, a time and
// a value column per channel over a virtual grid (every cell computed when shown), with the time
// formats and a user format, the window's own date filter, export in four formats, Ctrl+C, print
// through the grid reports, Data Calculate over the selected rows and the project layout (ID "0").
// Main thread only.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ClsSpreadModel.h"
#include "ClsTableExport.h"
#include "FormRUI.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;

namespace lens {

class TClsLocals;

class TfrmSpread : public TFormRUI {
    Q_OBJECT
public:
    static constexpr const char* WindowId = "0";
    static constexpr const char* SaveDialogName = "SaveDialog1";
    static constexpr const char* ProgressName = "dlgSpreadProgress";
    static constexpr const char* HintName = "SpreadAlarmHint";
    // Exports and searches over more rows or records than this show their progress with Cancel.
    static constexpr int64_t ProgressRows = 20000;

    explicit TfrmSpread(QScrollArea* owner);
    ~TfrmSpread() override;

    // Spread texts: 0 caption, 1 Label1, 2 Save as, 3 Clear all, 4 Delete channel, 5, 11, 6 to 10,
    // 17, 18 the nine time formats, 12 Print (and the preview's print hint), 13 the preview's
    // caption, 14 and 15 its printer set-up and exit hints, 16 the one-time-column box.
    void setLocals(const TTList<std::string>& texts) override;
    void TakeServices(const TWindowServices& services) override;

    // Whether a drag from the tree is taken: only trees of channel entries.
    bool AcceptsDrag(QObject* source) const;
    // Adds the tree's selected channels; nodes that are no channels are skipped.
    void DropChannels(QObject* source);
    // Adds a channel's column pair, as a drop does (hideTime: in the one-time-column mode).
    bool AddChannel(TDAQData_Info* entry, bool hideTime);

    TSpreadGrid& Grid() { return FGrid; }
    const TSpreadGrid& Grid() const { return FGrid; }
    QString CellText(int64_t row, int column) const { return FGrid.CellText(row, column); }
    // The visible columns, as the exports, the copy and the print take them.
    std::vector<int> VisibleColumns() const;

    void SaveLayout(pugi::xml_node ui) override;
    void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) override;

    // Writes the grid in a format, with progress and Cancel for large grids; a failure goes to
    // ShowMessage.
    TExportOutcome SaveRows(const QString& path, TTableFormat format);
    // The clipboard text: the same bytes as the text export.
    bool CopyToClipboard();
    // The open alarm hint, or null.
    QWidget* AlarmHintWindow() const { return FHint; }
    void CloseAlarmHint();
    // The hint of a press on a cell at a viewport point (as vstMouseDown).
    void ShowAlarmHint(int64_t row, int column, const QPoint& viewportPos);

    // ---- handlers
    void cbxTypeChange();
    void btnUserFormatClick();
    void btnDateFilterClick();
    void btnFilterClick();
    void txt1Click(int tag);
    void btnPrintClick();
    void DataCalculate1Click();
    void btnDelChClick();
    void LMDSpeedButton2Click();
    void cbxShowOnlyOneTimeClick();

    int Tag = 0;
    std::function<void(const std::string&)> ShowMessage;
    bool LastExportCancelled = false;

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbxType = nullptr;
    QToolButton* btnUserFormat = nullptr;
    QToolButton* btnDateFilter = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    QToolButton* LMDSpeedButton2 = nullptr;
    QToolButton* btnDelCh = nullptr;
    QToolButton* btnPrint = nullptr;
    QCheckBox* cbxShowOnlyOneTime = nullptr;
    QWidget* pnlDateTimeFilter = nullptr;
    QDateTimeEdit* dtStart = nullptr;
    QCheckBox* dtStartChecked = nullptr;
    QDateTimeEdit* dtEnd = nullptr;
    QCheckBox* dtEndChecked = nullptr;
    QToolButton* btnFilter = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* DataCalculate1 = nullptr;
    QTableView* vst = nullptr; // the grid view (drops, presses)
    TSpreadModel* Model = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Modified();
    // The user time-format dialog; true with the pattern taken on OK.
    bool RunUserFormatDialog();
    void SetTimeFormatIndex(int index);
    void Rebuilt(); // after the grid's columns or rows changed
    void FitColumns();
    void KeepToolBarWhole();
    QString SpreadText(int index, const QString& fallback) const;

    TSpreadGrid FGrid;
    const TTList<std::string>* FTexts = nullptr;
    TClsLocals* FLocals = nullptr;
    TTList<TFormRUI*>* FWindows = nullptr;
    TDataCalculate FDataCalculate;
    QWidget* FHint = nullptr;
};

} // namespace lens
