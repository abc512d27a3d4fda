// The device tree's model: one node per tree row, each holding one node record (TLinkData). Node
// handles (TSystemNode*) are what plug-ins receive as tree nodes; they stay distinct from records.
#pragma once
#include <QAbstractItemModel>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ClsNodeLook.h"

class TPinzQV;
struct TLinkData;
namespace pugi {
class xml_document;
}

struct TSystemNode {
    TSystemNode();
    ~TSystemNode();
    TSystemNode(const TSystemNode&) = delete;
    TSystemNode& operator=(const TSystemNode&) = delete;

    int Row() const;
    int Level() const; // 0 for a root node

    TSystemNode* Parent = nullptr; // null for the invisible root and for a detached node
    std::vector<std::unique_ptr<TSystemNode>> Children;
    TLinkData* Data = nullptr;      // the node's record
    std::unique_ptr<TLinkData> Own; // the record when the tree made it (a plug-in may keep its own)
    Qt::CheckState Check = Qt::Checked;
    // A saved Node element that did not load (kind not served, ID or DID no number): written back as
    // it was read.
    std::unique_ptr<pugi::xml_document> Kept;
    std::string KeptId; // its ID text
};

class TSystemTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum { ColumnCount = 3 };

    explicit TSystemTreeModel(QObject* parent = nullptr);
    ~TSystemTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    TSystemNode* Root() const { return FRoot.get(); }
    // The node of an index; the invisible root for an invalid one.
    TSystemNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TSystemNode* node, int column = 0) const;
    // Whether a handle names a node of this tree that is not yet freed.
    bool Contains(const void* node) const;
    static TSystemNode* Handle(void* node) { return static_cast<TSystemNode*>(node); }

    // Appends a node below parent (the root when null) holding data, or own when data is null.
    TSystemNode* AddNode(TSystemNode* parent, TLinkData* data, std::unique_ptr<TLinkData> own, bool checked);
    // Takes the node out of the tree, then frees it and everything below it, children before their
    // parent; OnFreeNode sees every node before it goes.
    void DeleteNode(TSystemNode* node);
    // Frees every node.
    void ClearAll();
    // Moves a node to another position among its siblings.
    bool MoveNode(TSystemNode* node, int row);
    void SetCheck(TSystemNode* node, Qt::CheckState state);
    // Sorts the root nodes by the displayed texts of a column; -1 keeps their order.
    void SortRoots(int column, Qt::SortOrder order);
    int NodeCount() const;
    // Every node depth first: each node before its children.
    std::vector<TSystemNode*> AllNodes() const;
    // Whether another node than except (in the tree or still waiting to be freed) stands for object.
    bool ObjectInUse(const TPinzQV* object, const TSystemNode* except) const;
    // Tells the views that every cell may show something new (live values, texts, show mode).
    void Refresh();

    TNodeFacts Facts(const TSystemNode* node) const;
    const TNodeLook& Look() const { return FLook; }
    void SetTexts(const TTList<std::string>* texts);
    void SetHeaderTexts(const QStringList& titles);
    // Images shown in the Name column (null: none) and the show mode deciding row heights.
    void SetImages(const std::vector<QPixmap>* images, int showMode);
    int ShowMode() const { return FShowMode; }
    int RowHeight(const TSystemNode* node) const;

    std::function<void(TSystemNode*)> OnFreeNode;
    // A check box was clicked; the handler decides and sets the states itself.
    std::function<void(TSystemNode*, Qt::CheckState)> OnCheck;

private:
    void FreeSubtree(TSystemNode* node);
    void Forget(TSystemNode* node);
    QVariant CellData(const TSystemNode* node, int column, int role) const;

    std::unique_ptr<TSystemNode> FRoot;
    std::unordered_set<const void*> FLive;
    std::vector<std::unique_ptr<TSystemNode>> FFreeing; // taken out, being freed
    const TTList<std::string>* FTexts = nullptr;
    TNodeLook FLook{nullptr};
    const std::vector<QPixmap>* FImages = nullptr;
    int FShowMode = 1;
    QStringList FTitles{"Name", "Address", "Status"};
};
