// The parameter value table of one unit (opened from the unit menu): the values the unit holds,
// shown as a printable table and saved as text, CSV, HTML or RTF or copied to the clipboard.
// Reads nothing from the device; the table is built when the form opens. Main thread.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "ClsValueTable.h"
#include "TTList.h"

class QAction;
class QMenu;
class QToolButton;
class QTreeView;
class TDeviceUnit;

namespace NodeHub {
class TValueTableModel;
}

class TfrmParamUnitValue : public QDialog {
    Q_OBJECT
public:
    enum TExport { exText = 0, exCsv = 1, exHtml = 2, exRtf = 3 };

    explicit TfrmParamUnitValue(QWidget* owner = nullptr);
    ~TfrmParamUnitValue() override;

    // Caption 31, Save as 9, Close 12.
    void SetLocals(TTList<std::string>* texts);
    void SetUnitValue(TDeviceUnit* unit);
    void InitTable();

    const std::vector<TValueTableRow>& Rows() const { return FRows; }
    // The rows an export writes, and the export itself to a file (false with the reason).
    std::vector<TValueTableRow> ExportRows(int tag) const;
    std::string ExportText(int tag) const;
    bool SaveAs(int tag, const std::string& path, std::string* error = nullptr) const;
    // The text export of all rows, or of the selected ones, onto the clipboard.
    void CopyToClipboard(bool selectedOnly);

    QTreeView* vst = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr; // save as, with its menu
    QToolButton* LMDSpeedButton2 = nullptr; // close
    QMenu* PopupMenu1 = nullptr;
    QAction* txt1 = nullptr;
    QAction* c1 = nullptr;
    QAction* html1 = nullptr;
    QAction* rtf1 = nullptr;
    QAction* Clipboard1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void txt1Click(int tag);

    TTList<std::string>* FTexts = nullptr;
    TDeviceUnit* FUnit = nullptr;
    std::vector<TValueTableRow> FRows;
    NodeHub::TValueTableModel* FModel = nullptr; // child
};
