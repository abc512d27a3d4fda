// The project tree's model: the project, its work spaces with their views, the project tools and
// two hidden groups, one node per row, each owning its TProjectInfo record. Columns "Type",
// "Status" and "File"; tools have a check box. What a row shows (texts, pictures, bold, colours,
// the status fill and heights) is decided here; the window only paints.
#pragma once
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsTreeModelBase.h"
#include "QVProject.h"

struct TProjectNode {
    TProjectNode();
    ~TProjectNode();
    TProjectNode(const TProjectNode&) = delete;
    TProjectNode& operator=(const TProjectNode&) = delete;

    int Row() const { return NodeRow(this); }
    int32_t Kind() const { return Data ? Data->Kind : -1; }

    TProjectNode* Parent = nullptr;
    std::vector<std::unique_ptr<TProjectNode>> Children;
    std::unique_ptr<TProjectInfo> Data;
    bool Checkable = false; // tools
    Qt::CheckState Check = Qt::Unchecked;
};

class TProjectTreeModel : public TTreeModelBase<TProjectNode, 3> {
    Q_OBJECT
public:
    enum TColumn { colType = 0, colStatus = 1, colFile = 2, ColumnCount = 3 };
    // The fill of a tool's status cell (a QColor), painted 3 pixels inside the cell.
    static constexpr int StatusFillRole = Qt::UserRole + 1;
    // Whether a view's Type cell carries the mark of a view with its own menu (bool).
    static constexpr int MenuMarkRole = Qt::UserRole + 2;
    static constexpr int DefaultHeight = 20;

    explicit TProjectTreeModel(QObject* parent = nullptr);
    ~TProjectTreeModel() override;

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    bool Contains(const TProjectNode* node) const;

    // Appends a node below parent (the root when null).
    TProjectNode* AddNode(TProjectNode* parent, std::unique_ptr<TProjectInfo> data);
    // Frees the node and everything below it, children first; OnFreeNode sees each before it goes.
    void DeleteNode(TProjectNode* node);
    void Clear();
    // The first node whose record's plug-in object is object.
    TProjectNode* FindObject(const TPinzQV* object) const;
    void Refresh(const TProjectNode* node);
    void RefreshAll();

    // What the rows show: the Project texts, the pictures of the show mode (0 none, 1 small,
    // 2 large), and whether the project is connected (tools' boxes do not change then).
    void SetTexts(const TTList<std::string>* texts) { FTexts = texts; }
    void SetHeaderTexts(const QStringList& titles);
    void SetImages(const std::vector<QPixmap>* images, int pictureHeight);
    int RowHeight(const TProjectNode* node) const;

    std::function<void(TProjectNode*)> OnFreeNode;
    // A tool's box was clicked: whether it may change; the handler writes the status word.
    std::function<bool(TProjectNode*, bool checked)> OnChecking;

private:
    std::string Text(int entry) const;
    std::string StatusText(const TProjectNode* node) const;
    QVariant Cell(const TProjectNode* node, int column, int role) const;
    void FreeSubtree(std::unique_ptr<TProjectNode> node);

    const TTList<std::string>* FTexts = nullptr;
    const std::vector<QPixmap>* FImages = nullptr;
    int FPictureHeight = 0;
    QStringList FTitles{"Type", "Status", "File"};
};
