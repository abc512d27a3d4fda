/*
 * Keeps a two-level tree of work spaces and their windows, with one heap record per node. A
 * window's record repeats the work space of its parent node, and Drop keeps the two in step when a
 * window changes its work space. Closing and moving windows on screen is left to callbacks, and so
 * are the texts and looks, so the tree itself never calls into a window.
 */
#include "ClsWindowTree.h"

namespace lens {

TWindowTree::TWindowTree(QObject* parent) : TNodeTreeModel(1, parent) {}

TWindowTree::~TWindowTree() {
    // Clearing has to happen here: once the base destructor runs, a virtual call no longer reaches
    // this class's FreeNodeData.
    Clear();
}

void TWindowTree::FreeNodeData(void* data) {
    // The cast gives delete the type that AddWorkSpace and AddWindow created with new; the tree
    // holds the record only as an untyped pointer.
    delete static_cast<TWindowNodeData*>(data);
}

TTreeNode* TWindowTree::FindWorkSpaceNode(QScrollArea* box) {
    for (const auto& node : TopLevel())
        if (Data(node.get())->WorkSpace == box)
            return node.get();
    return AddWorkSpace(box);
}

// Does not look for an existing node. If a box is added twice, FindWorkSpaceNode and
// RemoveWorkSpace take the first one.
TTreeNode* TWindowTree::AddWorkSpace(QScrollArea* box) {
    return AddChild(nullptr, new TWindowNodeData{box, nullptr, 0});
}

TTreeNode* TWindowTree::AddWindow(QScrollArea* box, TFormRUI* window, int imageIndex) {
    TTreeNode* workSpace = FindWorkSpaceNode(box);
    AddChild(workSpace, new TWindowNodeData{box, window, imageIndex});
    return workSpace;
}

// The window must not be null: work-space nodes hold a null Window and would match.
bool TWindowTree::RemoveWindow(TFormRUI* window) {
    for (TTreeNode* node : InTreeOrder())
        if (Data(node)->Window == window) {
            DeleteNode(node);
            return true;
        }
    return false;
}

// With windows A, B and C the order is C, B, A. The callback may remove the node of the window it
// is given but not the one before it, whose address is already held for the next step.
void TWindowTree::CloseWorkSpaceWindows(TTreeNode* workSpaceNode,
                                        const std::function<void(TFormRUI*)>& close) {
    if (!workSpaceNode || workSpaceNode->Children.empty())
        return;
    TTreeNode* node = workSpaceNode->Children.back().get();
    while (node) {
        TTreeNode* previous = PreviousSibling(node);
        if (TFormRUI* window = Data(node)->Window)
            close(window);
        node = previous;
    }
}

void TWindowTree::RemoveWorkSpace(QScrollArea* box, const std::function<void(TFormRUI*)>& close) {
    for (const auto& node : TopLevel())
        if (Data(node.get())->WorkSpace == box) {
            // The plain pointer is taken first because node refers to an entry of the list that
            // DeleteNode changes; for the same reason the loop is left straight after.
            TTreeNode* workSpace = node.get();
            CloseWorkSpaceWindows(workSpace, close);
            DeleteNode(workSpace);
            return;
        }
}

std::vector<TFormRUI*> TWindowTree::WindowsOf(const TTreeNode* workSpaceNode) const {
    std::vector<TFormRUI*> windows;
    if (workSpaceNode)
        for (const auto& child : workSpaceNode->Children)
            if (TFormRUI* window = Data(child.get())->Window)
                windows.push_back(window);
    return windows;
}

std::vector<std::pair<TFormRUI*, QScrollArea*>> TWindowTree::ListedWindows() const {
    std::vector<std::pair<TFormRUI*, QScrollArea*>> listed;
    for (const auto& workSpace : TopLevel())
        for (TFormRUI* window : WindowsOf(workSpace.get()))
            listed.emplace_back(window, Data(workSpace.get())->WorkSpace);
    return listed;
}

bool TWindowTree::MoveUp(TTreeNode* node) {
    TTreeNode* previous = PreviousSibling(node);
    return previous && MoveTo(node, previous, TAttachMode::InsertBefore);
}

bool TWindowTree::MoveDown(TTreeNode* node) {
    TTreeNode* next = NextSibling(node);
    return next && MoveTo(node, next, TAttachMode::InsertAfter);
}

// The target is settled first, then each window is moved to it. Dropping on window W turns into
// adding at the end of W's work space, while dropping above W keeps W as the target and inserts
// before it.
TTreeNode* TWindowTree::Drop(const std::vector<TTreeNode*>& selected, TTreeNode* target, TDropPlace place,
                             const std::function<void(TFormRUI*, QScrollArea*)>& reparent) {
    if (!target || place == TDropPlace::None)
        return nullptr;
    TAttachMode mode = place == TDropPlace::Above   ? TAttachMode::InsertBefore
                       : place == TDropPlace::Below ? TAttachMode::InsertAfter
                                                    : TAttachMode::AddChildLast;
    if (IsWindowNode(target) && mode == TAttachMode::AddChildLast)
        target = target->Parent;
    else if (!IsWindowNode(target))
        mode = TAttachMode::AddChildLast; // a work space takes the windows at its end
    if (!target)
        return nullptr;
    // Window and work-space records both carry the work space, so this holds for either kind of
    // target.
    QScrollArea* workSpace = Data(target)->WorkSpace;
    for (TTreeNode* node : selected) {
        TWindowNodeData* record = Data(node);
        // Work-space nodes in the selection are passed over, and the target cannot be moved
        // relative to itself.
        if (!record || !record->Window || node == target)
            continue;
        if (record->WorkSpace != workSpace) {
            record->WorkSpace = workSpace;
            if (reparent)
                reparent(record->Window, workSpace);
        }
        MoveTo(node, target, mode);
    }
    return target;
}

// Display text of column 0 is answered here; anything else goes to Look, which is not told the
// column. An unset callback gives an empty value.
QVariant TWindowTree::NodeData(const TTreeNode* node, int column, int role) const {
    const TWindowNodeData& record = *Data(node);
    if (role == Qt::DisplayRole && column == 0) {
        if (record.Window)
            return CaptionOf ? CaptionOf(record.Window) : QString();
        return NameOf ? NameOf(record.WorkSpace) : QString();
    }
    return Look ? Look(record, role) : QVariant();
}

// Only window nodes can be dragged, so work spaces stay at the top level.
Qt::ItemFlags TWindowTree::NodeFlags(const TTreeNode* node) const {
    Qt::ItemFlags flags = TNodeTreeModel::NodeFlags(node);
    if (IsWindowNode(node))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

} // namespace lens
