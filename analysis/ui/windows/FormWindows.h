// The windows list: the work spaces of the main window and, below each, the analysis windows
// placed in it. From it the user brings a window or a work space to the front, changes the order
// of the entries, moves windows to another work space by drag and drop, and arranges the windows
// of the showing work space; it writes the windows part of the project file. The records and
// rules are the window tree's; this form shows them. Main thread only.
#pragma once
#include <QWidget>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "ClsWindowTree.h"
#include "TTList.h"

class QScrollArea;
class QToolButton;
class TWorkSpaceManager;

namespace lens {

class TFormRUI;
class TLensTreeView;

class TfrmWindows : public QWidget {
    Q_OBJECT
public:
    static constexpr int WindowNodeHeight = 34;
    static constexpr int WorkSpaceNodeHeight = 20;

    explicit TfrmWindows(QWidget* owner = nullptr);
    ~TfrmWindows() override;

    // Main text 31 is the column's caption.
    void SetLocals(const TTList<std::string>& main);
    // Keeps the manager and adds its active work space's node.
    void SetWorkSpaceManager(TWorkSpaceManager* manager);
    void AddWorkSpace(QScrollArea* box);
    void AddWindow(QScrollArea* box, TFormRUI* window, int imageIndex);
    void RemoveWindow(TFormRUI* window);
    // Closes the work space's windows and removes its node.
    void RemoveWorkSpace(QScrollArea* box);
    void ClearList();
    // Side by side, one above the other, cascaded: the windows of the showing work space.
    void TileVertical();
    void TileHorizontal();
    void Cascade();
    // One "UI" element per window, work space by work space, with its work space's TabIndex.
    void SaveUIList(pugi::xml_node uiList);
    // The texts again (after a work space was renamed).
    void RepaintList();

    // ---- tree events
    void vstDblClick();
    // Ctrl+Up and Ctrl+Down; true when the key was taken.
    bool vstKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void vstDragDrop(TLensTreeView* source, TTreeNode* target, TDropPlace place);
    void LMDSpeedButton2Click();

    TWindowTree* Tree() const { return FTree.get(); }
    TLensTreeView* vst = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* LMDSpeedButton2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Arrange> void ArrangeShowing(Arrange arrange);
    QVariant Look(const TWindowNodeData& record, int role) const;

    std::unique_ptr<TWindowTree> FTree;
    TWorkSpaceManager* FWorkSpaces = nullptr;
};

} // namespace lens
