// The records and rules of the windows list: top-level nodes are the work spaces (identified by
// their scroll box), their children the analysis windows placed in them, in the order the list
// arranges and saves them. The list owns only its node records; the windows belong to the main
// window's window list and the work spaces to the work-space manager, and this unit only keeps
// their addresses. Main thread only.
#pragma once
#include <functional>
#include <vector>

#include "ClsNodeTreeModel.h"

class QScrollArea;

namespace lens {

class TFormRUI;

struct TWindowNodeData {
    QScrollArea* WorkSpace = nullptr; // the work space the node belongs to
    TFormRUI* Window = nullptr;       // none on a work-space node
    int ImageIndex = 0;               // the image of a window node
};

class TWindowTree : public TNodeTreeModel {
public:
    explicit TWindowTree(QObject* parent = nullptr);
    ~TWindowTree() override;

    static TWindowNodeData* Data(const TTreeNode* node) { return Record<TWindowNodeData>(node); }
    static bool IsWindowNode(const TTreeNode* node) { return Data(node) && Data(node)->Window; }

    // The first top-level node holding box; a new one is appended when there is none.
    TTreeNode* FindWorkSpaceNode(QScrollArea* box);
    TTreeNode* AddWorkSpace(QScrollArea* box);
    // Appends the window under its work space's node (found or made); the node to expand.
    TTreeNode* AddWindow(QScrollArea* box, TFormRUI* window, int imageIndex);
    // Deletes the first node holding the window (depth first); false when there is none.
    bool RemoveWindow(TFormRUI* window);
    // Closes the windows of a work-space node from the last to the first; close takes the
    // window's node away, so the previous sibling is taken before each close.
    void CloseWorkSpaceWindows(TTreeNode* workSpaceNode, const std::function<void(TFormRUI*)>& close);
    // Closes the work space's windows and deletes its node.
    void RemoveWorkSpace(QScrollArea* box, const std::function<void(TFormRUI*)>& close);

    // The windows of a work-space node, in list order.
    std::vector<TFormRUI*> WindowsOf(const TTreeNode* workSpaceNode) const;
    // Every window under a work-space node with its work space, work space by work space in list
    // order: the order the project file lists them.
    std::vector<std::pair<TFormRUI*, QScrollArea*>> ListedWindows() const;

    // Ctrl+Up and Ctrl+Down: the node goes before its previous or after its next sibling; false at
    // the first or the last place.
    bool MoveUp(TTreeNode* node);
    bool MoveDown(TTreeNode* node);

    // Drops the selected nodes (in tree order) on target: each window node among them joins the
    // target's work space (reparent moves the window on screen when its work space changes) and
    // goes before, into or after the target. A drop on a window node, and one above or below a
    // work-space node, goes to the end of that work space. Returns the node to expand, or null
    // when nothing moved.
    TTreeNode* Drop(const std::vector<TTreeNode*>& selected, TTreeNode* target, TDropPlace place,
                    const std::function<void(TFormRUI*, QScrollArea*)>& reparent);

    // The texts and looks: a window node shows its window's caption, a work-space node its name.
    std::function<QString(const TFormRUI*)> CaptionOf;
    std::function<QString(const QScrollArea*)> NameOf;
    // Any other role (fonts, colours, sizes, images) of a record; an empty value when not given.
    std::function<QVariant(const TWindowNodeData&, int role)> Look;

protected:
    void FreeNodeData(void* data) override;
    QVariant NodeData(const TTreeNode* node, int column, int role) const override;
    Qt::ItemFlags NodeFlags(const TTreeNode* node) const override;
};

} // namespace lens
