// The field picker of the database chart's settings: the database list's sources with only the
// fields that can be a time axis (String, Date, Time, DateTime), one of which the user picks. OK
// (the button, Enter or a double click) closes only on a field row; Esc closes without a choice.
// A header click sorts the rows under each parent by that column's text, a second click on it
// reverses. The picker never owns the node records it shows. Main thread only.
#pragma once
#include <QDialog>
#include <string>

#include "ClsDataSources.h"
#include "ClsNodeTreeModel.h"

class QPushButton;

namespace lens {

class TLensTreeView;

class TDBTagListModel : public TNodeTreeModel {
public:
    explicit TDBTagListModel(QObject* parent = nullptr);
    ~TDBTagListModel() override;

protected:
    void FreeNodeData(void*) override {}
    QVariant NodeData(const TTreeNode* node, int column, int role) const override;
};

class TfrmDBTagList : public QDialog {
    Q_OBJECT
public:
    // The fill colour of source rows and of every second row under a parent.
    static constexpr QRgb RowFill = 0xF4F3EA; // red 244, green 243, blue 234

    explicit TfrmDBTagList(QWidget* owner = nullptr);
    ~TfrmDBTagList() override;

    // The DBGraph texts: 63 the caption, 64 to 72 the column headers, 28 OK, 29 Cancel.
    void setLocals(const TTList<std::string>& texts);
    // One row per source row of the database list's tree, holding the same node record, with the
    // time-axis fields under it; every source expanded.
    void FillFrom(const TNodeTreeModel& databaseList);
    // The field of the first selected row, or null when that is no field row.
    TDAQData_Info* SelectedField() const;

    void btnOkClick();
    void vstHeaderClick(int column);

    TLensTreeView* vst = nullptr;
    TDBTagListModel* Model = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    int SortColumn = -1;
    Qt::SortOrder SortDirection = Qt::AscendingOrder;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace lens
