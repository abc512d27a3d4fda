// The channel list: every loaded data source with its channels in one tree of 13 columns, the
// place channels are dragged from into the analysis windows. Each node carries one TDAQData_Info;
// a host channel's node object is a copy of the channel (header copied, records shared), a
// recorder's node objects live as long as the list's content, an H4LS node points at the loaded
// file itself. Main thread only.
#pragma once
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ClsDataSources.h"
#include "ClsNodeTreeModel.h"

namespace lens {

class TLensTreeView;

class TDAQListModel : public TNodeTreeModel {
public:
    explicit TDAQListModel(QObject* parent = nullptr);
    ~TDAQListModel() override;
    bool HoldsChannelEntries() const override { return true; }

protected:
    void FreeNodeData(void* data) override;
    QVariant NodeData(const TTreeNode* node, int column, int role) const override;
    Qt::ItemFlags NodeFlags(const TTreeNode* node) const override;
};

class TfrmDAQList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDAQList(QWidget* owner = nullptr);
    ~TfrmDAQList() override;

    // Adds the sources of the list that are not shown yet, and marks them shown.
    void SetDataList(const TTList<TDAQData_List>& sources);
    // Removes every node.
    void ClearList();
    void SetLocals(const TTList<std::string>& section);
    void CopyToClipboard();
    std::string ClipboardText() const;

    TLensTreeView* vst = nullptr;
    TDAQListModel* Model = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename TData>
    void AddRecorder(TLpxDataFile<TData>& file, TSourceType type,
                     std::vector<std::unique_ptr<TLpxDataList<TData>>>& objects);

    std::vector<std::unique_ptr<TLPX160DataList>> FLpx160Nodes;
    std::vector<std::unique_ptr<TLPX1600DataList>> FLpx1600Nodes;
};

// The channel records of a drag from a channel list, in tree order: the channel nodes of its
// selection, file nodes left out.
std::vector<TDAQData_Info*> DraggedChannels(const TLensTreeView* source);

} // namespace lens
