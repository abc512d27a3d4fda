// The log schedule editor: the project's schedule entries, one drawn row each, and the controls of
// the selected entry (start, stop, split, weekdays, file-name prefix). It edits a copy: OK puts the
// entries into the schedule, Cancel leaves the schedule as it was.
#pragma once
#include <QDialog>
#include <string>

#include "TTList.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeView;
class QToolButton;
class TQVLogSchedule;
class TScheduleEntryModel;
struct TQVLogScheduleInfo;

class TfrmSceduleLog : public QDialog {
    Q_OBJECT
public:
    // Entries of the "Schedule" text list.
    enum TText : int {
        txCaption = 0,
        txAdd = 2,
        txActive = 4,
        txInactive = 5,
        txStart = 6,
        txStop = 7,
        txWeekdays = 8,
        txSunday = 14, // 14 to 20: Sunday to Saturday
        txSave = 21,
        txDelete = 22,
        txOk = 23,
        txCancel = 24,
        txDeleteQuestion = 25,
        txSplit = 26,
        txPrefixHint = 27, // the hint of the file-name prefix box
    };
    static constexpr int RowHeight = 80;

    explicit TfrmSceduleLog(QWidget* owner = nullptr);
    ~TfrmSceduleLog() override;

    // Applies the "Schedule" texts (kept, not owned).
    void SetLocals(const TTList<std::string>* texts);
    // Copies the schedule's entries into the list; OK puts them back.
    void SetSchedule(TQVLogSchedule* schedule);
    std::string Text(int entry) const;

    // Handlers of the controls.
    void LMDSpeedButton1Click(); // add
    void btnAddClick();          // save
    void btnDelClick();          // delete
    void LMDSpeedButton2Click(); // all weekdays
    void CheckBox1Change();
    void CheckBox2Change();
    // Shows the entry of a row in the controls; -1 shows none and disables them.
    void ShowEntry(int row);
    int SelectedRow() const;
    TScheduleEntryModel* Entries() const { return FModel; }

    void accept() override;

    QToolButton* LMDSpeedButton1 = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QTreeView* vst = nullptr;
    QLabel* lbSelLog = nullptr;
    QLineEdit* edtTagName = nullptr;
    QLabel* lbStart = nullptr;
    QLabel* lbStop = nullptr;
    QLabel* lbSplit = nullptr;
    QLabel* lbWeek = nullptr;
    QSpinBox* LMDSpinEdit1 = nullptr; // start hour
    QSpinBox* LMDSpinEdit2 = nullptr; // start minute
    QCheckBox* CheckBox1 = nullptr;   // stop used
    QSpinBox* LMDSpinEdit3 = nullptr; // stop hour
    QSpinBox* LMDSpinEdit4 = nullptr; // stop minute
    QCheckBox* CheckBox2 = nullptr;   // split used
    QSpinBox* LMDSpinEdit5 = nullptr; // split hours
    QSpinBox* LMDSpinEdit6 = nullptr; // split minutes
    QCheckBox* LMDCheckBox[7] = {};   // LMDCheckBox1 (Sunday) to LMDCheckBox7 (Saturday)
    QToolButton* LMDSpeedButton2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QCheckBox* cbxActive = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void EnableEditor(bool on);
    void ColourSpins(QSpinBox* a, QSpinBox* b, bool on);

    const TTList<std::string>* FLocals = nullptr;
    TQVLogSchedule* FSchedule = nullptr;
    TScheduleEntryModel* FModel = nullptr;
};
