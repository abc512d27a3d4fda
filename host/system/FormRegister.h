// The device library ("Support Device List"): every device definition of the program folder, the
// open project's folder and the user's work folder, grouped by vendor, with a search box, the
// selected model's details, and the hand-over of a model to the device tree.
#pragma once
#include <QWidget>
#include <memory>
#include <string>

#include "ClsLibraryPort.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTimer;
class QToolButton;
class QPushButton;
class QTreeView;
class TClsLocals;
class TDeviceLibraryModel;
class TPinzFileList;
class TPinzMgr;
class TSearchBar;
struct TLibraryNode;
struct TLinkDevice;

class TfrmRegister : public QWidget, public TLibraryPort {
    Q_OBJECT
public:
    // Entries of the "SupportDevice" texts.
    enum TText { txCaption = 0, txSearch = 7, txOk = 8, txLoading = 9 };
    static constexpr int DetailRows = 11;
    static constexpr const char* LogSource = "Device Library";

    explicit TfrmRegister(QWidget* owner = nullptr);
    ~TfrmRegister() override;

    void SetLocals(const TTList<std::string>& supportDevice, const TTList<std::string>& property);
    void SetRenewEnabled(bool enabled) override;
    void SetDAQRun(bool connected) override;

    void LoadDeviceList(const std::string& folder, bool full) override;
    void LoadFolder(const std::string& folder, const std::string& mask, bool user);
    void AddDeviceFile(const std::string& path, bool user);
    // Adds one device node; with copy false the library takes the header over.
    void AddDeviceNode(TDeviceXMLData* header, bool copy, bool user);
    void freeLinkDevice(TTList<TLinkDevice*>& list);
    void ClearTree();
    void FreeUserDevices() override;
    void ShowDetails(TLibraryNode* node);

    const TTList<TLinkDevice*>& LibraryDevices() const override { return FLibraryDevices; }
    const TTList<TLinkDevice*>& UserDevices() const override { return FUserDevices; }
    const TTList<TPropValue*>& Details() const { return FDetails; }
    TDeviceLibraryModel& Model() { return *FModel; }
    QTreeView* Tree() const { return vst; }
    QWidget* TreeWidget() const override;
    QLineEdit* SearchBox() const { return edtSearch; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    TLibraryNode* CurrentNode() const { return FCurrentNode; }
    const std::string& LastFolder() const { return FLastFolder; }
    // Hands the selected model to the add hook (double-click, menu item 1).
    void AddSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void BuildDetails();
    void SelfRegister(const TDeviceXMLData& header);
    void OnRegistered(TDeviceXMLData* header, bool copy, bool user);
    void AdoptDevice(std::unique_ptr<TDeviceXMLData> header, bool user);
    std::string Support(int entry) const;
    QString Placeholder() const;
    void SearchChanged(const QString& text);
    void SearchErased();
    void SearchKey(int key);
    void ApplyVisibility();
    void ShowAllDevices();
    void Log(const std::string& text);

    TDeviceLibraryModel* FModel = nullptr;
    QTreeView* vst = nullptr;
    QWidget* LMDPanelFill1 = nullptr;
    QPushButton* btnNew = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    TSearchBar* Panel2 = nullptr;
    QLineEdit* edtSearch = nullptr; // the search bar's box
    QMenu* FPopupMenu = nullptr;
    QAction* FItems[5] = {};
    QTimer* TimerSearch = nullptr;

    TTList<TLinkDevice*> FLibraryDevices; // owned entries
    TTList<TLinkDevice*> FUserDevices;    // owned entries
    TTList<TPropValue*> FDetails;         // owned rows
    std::string FLastFolder;
    TTList<std::string> FSupportTexts;
    TTList<std::string> FPropertyTexts;
    bool FConnected = false;
    bool FRenewEnabled = true;
    bool FCtrlHeld = false;
    TLibraryNode* FCurrentNode = nullptr;
};
