// The parameter mask and user group form of a unit (unit menu "Parameter Mask..." and "User
// Group..."): two pages, the mask words as a grid of the model's mask groups and the user-group
// list beside a grid of the model's user-group items; both read from the unit at opening, edited,
// written back behind the device's access code (TMaskExchange), reset to the factory state and
// kept in .msk and .pau files. Main thread.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "ClsMaskModel.h"
#include "TTList.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeView;
class TDeviceBase;
class TDeviceUnit;
class TDeviceXML;
class TMaskExchange;
struct TMaskFileHead;

namespace NodeHub {
class TMaskGridModel;
class TUserGridModel;
class TUserListModel;
} // namespace NodeHub

class TfrmUserGroup : public QDialog {
    Q_OBJECT
public:
    struct TCell {
        int Group = -1;
        int Row = -1;
    };

    explicit TfrmUserGroup(QWidget* owner = nullptr);
    ~TfrmUserGroup() override;

    void SetDevice(TDeviceXML* device) { FDevice = device; }
    // The unit whose mask and user group are edited; its model gives the entries.
    void SetUnit(TDeviceUnit* unit);
    void SetParaMask(TTList<TMBParaMaskList>* entries);
    void SetUserGroup(TTList<TMBUserGroupList>* entries);
    void SelectPage(int page);
    void SetLocals(TTList<std::string>* texts);

    // Mask page.
    void PressMask(int group, int row);
    void LMDButton1Click(); // write the mask words
    void LMDButton5Click(); // factory reset of the mask
    bool SaveMask(const std::string& path, std::string* error = nullptr);
    bool OpenMask(const std::string& path, std::string* error = nullptr);
    // User-group page.
    bool AddUserItem(int group, int row);
    bool RemoveUserItem(int pos);
    void MoveUserItem(bool up);
    void btnWriteConfigClick();
    void ResetUserGroup();
    bool SaveUserGroup(const std::string& path, std::string* error = nullptr);
    bool OpenUserGroup(const std::string& path, std::string* error = nullptr);

    TMaskModel& Mask() { return FMask; }
    TUserGroupModel& Users() { return FUsers; }
    TMaskExchange* Exchange() const { return FExchange.get(); }
    // The change marks show: the form rests after a completed exchange.
    bool Resting() const;
    const TCell& PressedMask() const { return FPressedMask; }
    const TCell& PressedUser() const { return FPressedUser; }
    int PressedList() const { return FPressedList; }
    QString SegmentFamily() const { return FSegmentFamily; }

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QTreeView* vstMask = nullptr;
    QTreeView* vstUser = nullptr;
    QTreeView* vstUserGroup = nullptr;
    QLabel* lbUserGroup = nullptr;
    QLabel* lbProblem = nullptr;
    QPushButton* LMDButton1 = nullptr;
    QPushButton* LMDButton3 = nullptr;
    QPushButton* LMDButton4 = nullptr;
    QPushButton* LMDButton5 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnWriteConfig = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* LMDButton10 = nullptr;
    QPushButton* LMDButton11 = nullptr;
    QPushButton* LMDButton6 = nullptr;
    QPushButton* LMDButton12 = nullptr;
    QPushButton* LMDButton13 = nullptr;
    QPushButton* LMDButton14 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* InfoPanel(QWidget* parent, int page);
    void ShowInfo();
    void MakeExchange();
    void StartMaskRead();
    void StartUserRead();
    void Repaint();
    bool AskOtherModel(const TMaskFileHead& head);
    void ShowProblem(const std::string& text);
    std::string Text(int index, const char* fallback) const;
    void LMDButton4Click();
    void LMDButton3Click();
    void btnSaveClick();
    void LMDButton10Click();
    TMaskFileHead UnitHead() const;

    TTList<std::string>* FTexts = nullptr;
    TDeviceXML* FDevice = nullptr;
    TDeviceUnit* FUnit = nullptr;
    TDeviceBase* FModel = nullptr;
    TMaskModel FMask;
    TUserGroupModel FUsers;
    bool FMaskUsable = false;
    bool FUserUsable = false;
    int FPage = 0;
    TCell FPressedMask;
    TCell FPressedUser;
    int FPressedList = -1;
    int FSegmentFont = -1;
    QString FSegmentFamily;
    QLabel* FInfo[2][5] = {};
    QLabel* FInfoCaption[2][5] = {};
    NodeHub::TMaskGridModel* FMaskGrid = nullptr;
    NodeHub::TUserGridModel* FUserGrid = nullptr;
    NodeHub::TUserListModel* FUserList = nullptr;
    std::unique_ptr<TMaskExchange> FExchange; // last: it goes first
};
