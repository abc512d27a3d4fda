// "I/O 리스트": every channel of every device of the project, grouped by device, and the place
// where channels are picked for the tag list. The device tree and the tool host report channels
// through UpdateIOList; a double-click, Enter in the search box or the add command hands channels to
// the tag list. Channels already listed are drawn grey and can be hidden. Main thread only.
#pragma once
#include <QPixmap>
#include <QWidget>
#include <string>
#include <vector>

#include "ClsIOListPort.h"
#include "ClsPropListEntry.h"
#include "QVClosure.h"
#include "QVDeviceTree.h"
#include "QVSortCycle.h"
#include "TTList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

class QAction;
class QLineEdit;
class QMenu;
class QTreeView;
class TIOListModel;
class TSearchBar;
struct TIOChannelRow;
struct TIODeviceRow;

class TfrmIOList : public QWidget, public TIOListPort {
    Q_OBJECT
public:
    static constexpr int PermissionAdd = 5;
    // UpdateIOList's modes.
    enum TMode : int { umList = 0, umRemoveDevice = 1, umAddOne = 2, umRemoveOne = 3, umReAddOne = 4 };

    explicit TfrmIOList(QWidget* owner = nullptr);
    ~TfrmIOList() override;

    // The one entry point for channel changes (see TMode); list: a TTList<TIOList*> for mode 0, the
    // TIOList itself for modes 2 to 4.
    void UpdateIOList(TLinkData* device, int mode, void* list);
    void SetConnect(bool connected) override;
    void SetDAQRun(bool running) override;
    void Clear() override;
    // The tag list's OnTagsChanged: applies the only-usable filter when it is on; repaints.
    void RefreshFilter(void* sender = nullptr) override;
    void SetLocals(const TTList<std::string>& texts);

    void vstDblClick();
    // The add command on the selection.
    void AddSelected();
    void SetOnlyUsable(bool on);

    TTagListEvent UpdateEntry() override;
    QWidget* TreeWidget() const override;
    TClosure<void(void*)> RefreshEntry();

    // Hands the channel's details to OnShowPropertyList; none empties the panel.
    void ShowChannelProperties(TIOChannelRow* channel);
    const TPropList& ChannelRows() const { return FChannelRows; }

    TIOListModel& Model() { return *FModel; }
    bool Connected() const { return FConnected; }
    bool Running() const { return FRunning; }
    const std::vector<QPixmap>& Images() const { return ImageList32; }

    QTreeView* vst = nullptr;
    TSearchBar* Panel2 = nullptr;
    QLineEdit* edtSearch = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miAdd = nullptr;
    QAction* miExpand = nullptr;
    QAction* miCollapse = nullptr;
    QAction* miOnlyUsable = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    QString Text(int entry, const char* designed) const;
    TIODeviceRow* DeviceRow(TLinkData* device, bool create);
    void AddChannelRow(TIODeviceRow* device, TIOList* io);
    void RemoveDevice(TLinkData* device);
    // One channel to the tag list; true when it was added.
    bool AddChannel(TIOChannelRow* channel);
    bool FilterOn() const;
    void ApplyFilter();
    void HideWhenFiltered(TIOChannelRow* channel);
    void edtSearchChange(const QString& text);
    void ShowAll();
    void vstHeaderClick(int column);
    void ShowMenu(const QPoint& at);
    int AddIcon(const std::string& base64);

    TIOListModel* FModel = nullptr;
    std::vector<QPixmap> ImageList32;
    TTList<std::string> FTexts;
    bool FConnected = false;
    bool FRunning = false;
    TSortCycle FSort;
    TPropList FChannelRows; // the details of the channel shown last; owned
};
