// The database list: every loaded database source as a row with its fields under it, in nine
// columns. The user renames a field in place (its alias, column 6), which the alias closure reports,
// and drags fields onto the database windows. A source row carries a header record of the list's
// own; a field row carries the source's field record, which lives as long as the source. Main
// thread only.
#pragma once
#include <QWidget>
#include <functional>
#include <string>

#include "ClsDataSources.h"
#include "ClsNodeTreeModel.h"

namespace lens {

class TLensTreeView;
class TfrmDBList;

class TDBListModel : public TNodeTreeModel {
public:
    explicit TDBListModel(QObject* parent = nullptr);
    ~TDBListModel() override;

    std::function<void()> OnAliasEdited;

protected:
    void FreeNodeData(void* data) override;
    QVariant NodeData(const TTreeNode* node, int column, int role) const override;
    Qt::ItemFlags NodeFlags(const TTreeNode* node) const override;
    Qt::ItemFlags CellFlags(const TTreeNode* node, int column) const override;
    bool SetNodeText(TTreeNode* node, int column, const QString& text) override;
};

// The database record of a node of the list or the picker, or null.
TDBData_Info* DBRecordOf(const TTreeNode* node);
// The designed headers of the nine columns (the list's and the picker's).
QString DBListHeader(int column);

class TfrmDBList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDBList(QWidget* owner = nullptr);
    ~TfrmDBList() override;

    // The DBList texts: 0 the caption, 1 to 8 the headers of columns 0 to 7, 9 that of column 8.
    void SetLocals(const TTList<std::string>& section);
    // Adds the database sources of the list that are not shown yet, and marks them shown.
    void SetDataList(const TTList<TDAQData_List>& sources);
    // Removes every row.
    void ClearList();
    bool HasRows() const;

    // After an alias was edited (the main window marks the project modified).
    std::function<void(TfrmDBList*)> OnAliasChanged;

    TLensTreeView* vst = nullptr;
    TDBListModel* Model = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace lens
