// The I/O status grid: the attached device lays its signals out as rows of point cells; the window
// draws each cell from the device's records (a picture, or a short text) and switches outputs by
// double-click or its ON/OFF menu.
#pragma once
#include <QPointer>

#include "../device/ClsMotionBase.h"
#include "FormVXFunc.h"

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class TIOStatusTree;
class TSpinEdit;
struct TStat;

class TfrmIOStatus : public TFormVXFunc {
public:
    explicit TfrmIOStatus(QWidget* parent = nullptr);
    ~TfrmIOStatus() override;
    void setMotionBase(TMotionBase* device) override;
    void activate(bool active) override;
    void show(bool visible) override { SetEnabled(visible); }
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void Update() override;
    // Enables the switch menu's items only; the window itself stays enabled.
    void SetEnabled(bool enabled);
    void ClearDevice();
    // Device controls of the window, enabled or not for the device.
    void EnableDeviceControls(TMotionBase* device, bool enabled) {}
    // Takes the attached device off line.
    void SetOffline();

    // The text of a cell as the grid shows it.
    QString CellText(const QModelIndex& index) const;
    // The signal of a cell, or null.
    const TStat* CellItem(const QModelIndex& index) const;
    // The signal's number in its row's list for a cell column.
    int CellIndex(const QModelIndex& index) const;
    bool Active() const { return FActive; }
    // The points show live states: the window is active and the device's values are current.
    bool Live() const { return FActive && FLinkMark.isEmpty(); }
    int ColumnCount() const { return FColumns; }
    // The switch menu, when the focused cell offers it.
    QMenu* Popup() const { return FPopup; }
    void edtColChange();
    void SwitchMenuClick(QAction* item);

    TIOStatusTree* vst = nullptr;
    QLabel* pnlCol = nullptr;
    QLabel* pnlWidth = nullptr;
    TSpinEdit* edtCol = nullptr;
    TSpinEdit* edtWidth = nullptr;
    QMenu* SwitchMenu = nullptr;

    // Widens the point columns that are narrower than their longest label: the width setting is the
    // least width of a column.
    void FitColumns();

private:
    void CellDoubleClick(const QModelIndex& index);
    void FocusChanged(const QModelIndex& index);
    void Rebuild();
    // The device's link mark taken; the grid repainted when it changed.
    void ShowLink();
    const TTList<std::string>* FTexts = nullptr;
    bool FActive = false;
    QString FLinkMark; // why the device's values are not current, empty while they are
    bool FFitPending = false;
    int FColumns = 15;
    QMenu* FPopup = nullptr;
    // The device whose records the tree shows (kept while no device is attached).
    QPointer<TMotionBase> FTreeOwner;
    void ReleaseTree();
};
