// The step editor: the selected step as rows of the Program window's property grid (four fixed
// rows, then one row per field of the step's command), the level choices with the drive's level
// value shown greyed below them, and every accepted edit handed on to be written at once.
#pragma once
#include <functional>
#include <string>

#include "ClsPropValue.h"
#include "ClsStepImage.h"

class QLabel;
class TClsValueList;

class TStepEditor {
public:
    explicit TStepEditor(TPropList& rows) : FRows(rows) {}

    // ---- what the device hands it
    TClsValueList* Grid = nullptr;
    const TProgTypes* Types = nullptr;
    QLabel* RangeLabel = nullptr;
    // Added to the drive property rows of the level tables (the A variant's rows are one lower).
    int LevelShift = 0;
    std::function<bool()> Connected;
    std::function<bool()> Busy;                   // a transfer or program read runs
    std::function<std::string(int row)> DriveRow; // value text of the node plug-in's row
    std::function<std::string(int entry)> Text;
    std::function<bool()> ListHasFocus;
    std::function<void(int step)> WriteStep; // the edited step to the drive
    std::function<void()> RepaintList;

    // The four fixed rows (once).
    void BuildStepPropList();
    // Row 2's choices: the mnemonics of the table.
    void FillCommandChoices();
    // Loads step node (its record) into the rows.
    void Show(int node, TProgData* step);
    void BuildStepRows(int command);
    void FillStepRows(const TProgData& step);
    void ClearStepFieldRows();
    // Forgets the step (its record is freed).
    void Forget();
    TPropChangeResult OnChangeProp(TPropValue* row, int index, TPropChangeType type, void* buffer);
    void OnEnterIndex(TPropValue* row, int index);

    int EditNode() const { return FEditNode; }
    TProgData* EditStep() const { return FEditStep; }

    // The drive property row of level (1-5) of a level field's caption; -1 for another caption.
    int LevelRow(const std::string& caption, int level) const;

private:
    TPropValue* Row(int i) const { return i >= 0 && i < FRows.count ? FRows[i] : nullptr; }
    static bool IsLevelRow(const TPropValue& row);
    // The row after a level row shows the level's value (greyed) or the step's own (level 6).
    void ShowLevelValue(int levelRow, int choice, const std::string& ownValue);
    void CompareModeRows(int modeRow, int choice);
    void Attach(bool on);
    void Refresh();

    TPropList& FRows;
    int FEditNode = -1;
    TProgData* FEditStep = nullptr;
};
