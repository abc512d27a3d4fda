// A tag's settings in the property grid: fifteen rows, owned here and refilled for each tag. Edits
// change the tag's I/O record in place (name, decimals, unit, script variable, description, the
// read and write expressions); the last row writes a value to the device through the I/O's write
// closure, and entering it shows the value range in the status line.
#pragma once
#include <QVariant>
#include <functional>
#include <memory>
#include <string>

#include "ClsPropValue.h"
#include "QVIOList.h"

class QLabel;
class QLineEdit;
class QWidget;
class TClsValueList;
struct TTagRow;

class TTagProperties {
public:
    enum TRow : int {
        rowGeneral = 0,
        rowDevice,
        rowAddress,
        rowSource,
        rowTagName,
        rowDecimals,
        rowUnit,
        rowScriptName,
        rowDescription,
        rowCalculation,
        rowExpression,
        rowTrigger,
        rowCondition,
        rowWrite,
        rowValue,
        RowCount
    };

    TTagProperties();
    ~TTagProperties();
    TTagProperties(const TTagProperties&) = delete;
    TTagProperties& operator=(const TTagProperties&) = delete;

    // Row names from the tag list's texts (rows 0 to 14 take the entries given by the window).
    void SetRowNames(const std::string names[RowCount]);
    void SetRangeCaption(const std::string& caption) { FRangeCaption = caption; }
    // The message box's texts of a refused write: no number, outside the tag's range, no entry of
    // its list.
    void SetRefusalTexts(const std::string& notNumber, const std::string& outOfRange, const std::string& notInList) {
        FNotNumber = notNumber;
        FOutOfRange = outOfRange;
        FNotInList = notInList;
    }
    void SetRunMode(const int32_t* runMode) { FRunMode = runMode; }

    // The grid, the main window's caption edit and its status panel (any of them may be null).
    void SetGrid(TClsValueList* grid, QLineEdit* caption, QWidget* statusPanel);
    // Shows a tag, or a group's caption (row null), or nothing (both null).
    void Show(TTagRow* row, const std::string& groupCaption);
    TTagRow* Shown() const { return FRow; }

    // The grid's callbacks.
    TPropChangeResult OnChangeProp(TPropValue* item, int index, TPropChangeType type, void* buff);
    void OnEnterPropIndex(int index);
    // Calls the I/O's write closure; false when it has none or refuses.
    static bool WriteIOValue(TIOList* io, TIOWriteResult result, const QVariant& value);
    void OnSetWriteResult(int code, int reserved, const QVariant& value);
    // The value the value row writes for an I/O, by its data type; false: nothing is to be written.
    static bool WriteValueOf(const TIOList& io, const TPropValue& row, QVariant& value);
    // A row text read as a number the way the value row reads it: an optional sign, then at least one
    // digit; what follows the digits is ignored. False for any other text and outside int32.
    static bool LeadingInteger(const std::string& text, int32_t& value);

    TPropValue* Row(int index) const { return FRows[index]; }
    TPropList& Rows() { return FRows; }
    QLabel* StatusLine() const { return FStatusLine; }

    // Hooks of the window.
    std::function<bool()> IsConnected;
    std::function<bool(const std::string& name)> ScriptNameTaken;
    std::function<void(TTagRow* row, const std::string& name)> SetScriptName;
    // A setting of the tag changed: repaint (when asked) and report the change.
    std::function<void(TTagRow* row, bool repaint)> TagEdited;
    // Opens the expression dialog for the I/O; true after OK.
    std::function<bool(TIOList& io)> EditExpressions;

private:
    void Attach(bool attach);
    bool GridShowsRows() const;
    void LetGoOfGrid();
    void FillWriteRow(const TTagRow& row);
    TPropChangeResult WriteRowValue(TPropValue* item, TPropChangeType type);
    void SetStatusText(const QString& text);
    static std::string ExpressionText(const TIOList& io);

    TPropList FRows;
    TTagRow* FRow = nullptr;
    TClsValueList* FGrid = nullptr;
    QLineEdit* FCaption = nullptr;
    QWidget* FStatusPanel = nullptr;
    QLabel* FStatusLine = nullptr; // the range text, a child of the status panel
    const int32_t* FRunMode = nullptr;
    std::string FRangeCaption = "Range";
    std::string FNotNumber = "The value is not a number:";
    std::string FOutOfRange = "The value lies outside the range of the tag:";
    std::string FNotInList = "The value is none of the tag's choices:";
    // Says why a typed value is not written (a message box).
    void ShowRefusal(const std::string& why, const std::string& text, const std::string& range);
};
