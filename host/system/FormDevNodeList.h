// The add-units dialog: on the left every address a device model allows, on the right the units in
// use (those the device has and those added here). The device tree reads the right list after OK
// (add mode) or the chosen left row (address mode, a new address for one unit); the dialog never
// talks to a plug-in.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "QVDeviceTree.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDeviceXMLData;

class TfrmDevNodeList : public QDialog {
    Q_OBJECT
public:
    // Entries of the "AddUnit" texts.
    enum TText {
        txCaption = 0,
        txUseAll = 1,
        txClearAll = 2,
        txMaxLabel = 3,
        txLeftTitle = 4,
        txRightTitle = 5,
        txOk = 6,
        txCancel = 7,
        txAddressCaption = 8,
        txModelTitle = 9
    };

    explicit TfrmDevNodeList(QWidget* owner = nullptr);
    ~TfrmDevNodeList() override;

    void SetLocals(const TTList<std::string>& texts);
    // Fills both lists for the device of a node record; existing lists the units the device has
    // (the list must outlive the dialog).
    void Init(TLinkData* device, TTList<TDAQUseUnit>& existing);
    void SetAddressMode(const std::string& current);

    // The right list's rows (name, model index), in list order.
    std::vector<TDAQUseUnit> InUse() const;
    // Address mode: the record of the chosen left row, when it names a free address.
    const TLinkData* SelectedAddress() const;
    bool AddressMode() const { return FAddressMode; }
    int ChosenModel() const { return FModelIndex; }

    // Buttons and keys (also the tests' way in).
    void btnRightClick();
    void btnLeftClick();
    void btnAllUseClick();
    void btnAllClearClick();

    const TTList<std::string>* ModelList = nullptr; // the device plug-in's model names (code 26)
    QLabel* lbMaxAddress = nullptr;
    QTreeWidget* vst1 = nullptr;
    QTreeWidget* vst2 = nullptr;
    QLineEdit* edtNum = nullptr;
    QPushButton* btnAllUse = nullptr;
    QPushButton* btnAllClear = nullptr;
    QPushButton* btnLeft = nullptr;
    QPushButton* btnRight = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string Text(int entry, const char* designed) const;
    bool OnRight(const std::string& name) const;
    bool IsExisting(const std::string& name) const;
    bool FreeAddress(const std::string& name) const;
    std::string NameOf(const QTreeWidgetItem* item) const;
    const TLinkData* RecordOf(const QTreeWidgetItem* item) const;
    void AddRight(const std::string& name, int32_t modelIndex, bool existing);
    bool AskModel(int32_t& modelIndex);
    bool LookUpTyped(bool addressMode);
    void EditEnter(bool control);
    void SortRight();
    void Recolour();
    void LeftClicked();
    void LeftDoubleClicked();

    TTList<std::string> FTexts;
    TDeviceXMLData* FHeader = nullptr;
    TTList<TDAQUseUnit*> FExisting; // into the caller's list
    bool FAddressMode = false;
    std::string FCurrentName;
    int32_t FModelIndex = -1;
};
