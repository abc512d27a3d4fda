// The log-data window: holds the channel list the plug-ins fill for a comma-separated log and the
// table built from it, writes the CSV log and offers a save-as menu (csv, txt, html, rtf). The tag
// list creates it once; it is shown only on demand.
#pragma once
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <string>

#include "ClsCSVRule.h"
#include "LogRecords.h"

class QMenu;
class QAction;
class QTableView;
class QToolButton;
class TLogDataTable;
struct TProjectInfo;

class TfrmLogData : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLogData(QWidget* owner = nullptr);
    ~TfrmLogData() override;

    // Empties the table and frees every channel record, collected or built.
    void ClearLogData();
    // Takes the collected records into the table, laid out with the project's texts and the rule.
    void BuildTable();
    // Writes the table as a CSV file; false with the reason (the table stays for the save-as menu).
    bool WriteCsv(const std::string& path, std::string* error = nullptr);
    // The save-as menu: 0 txt, 1 csv, 2 html, 3 rtf.
    void c1Click(int tag);
    TLogDataTable* Table() const { return FTable; }

    // The list the plug-ins append to (its address goes into the log command record).
    TTList<TLogDataList*> List;
    TProjectInfo* ProjectInfo = nullptr; // set by the tag list before building
    const TQVCSVRule* CSVRule = nullptr; // the tag list's rule record
    std::function<QDateTime()> Clock;    // the build time; QDateTime::currentDateTime

    QToolButton* LMDSpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* c1 = nullptr;
    QAction* txt1 = nullptr;
    QAction* html1 = nullptr;
    QAction* rtf1 = nullptr;
    QTableView* vst = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FreeList();
    TLogDataTable* FTable = nullptr;
};
