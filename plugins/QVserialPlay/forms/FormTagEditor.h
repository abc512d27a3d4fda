// The design both tag editors share: one tag's names, access, parameter type, byte order, unit,
// decimals, description and, for list-type tags, its named values. The manual editor
// (FormManualTag) and the PLC editor (FormPLCTag, with station, device and address) derive from it.
// The editor works on copies: the tag changes only in GetTagData, which the manager calls after OK.
#pragma once
#include <QDialog>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "ClsByteOrderList.h"
#include "ClsTagTypeFile.h"
#include "QVListValue.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QVBoxLayout;
struct TPLCTagData;

class TfrmTagEditor : public QDialog {
    Q_OBJECT
public:
    // plc: the PLC editor's access list (no ReadContinue) and its PLC group.
    TfrmTagEditor(QWidget* owner, bool plc);

    void SetLanguage(const std::vector<std::string>* texts);
    // Replaces the device choices (the PLC editor's).
    void SetDeviceList(const std::vector<std::string>& devices, bool selectFirst);
    // Fills the controls from the record and its tag.
    void SetTagData(const TPLCTagData& record);
    // Stores the controls into the record and its tag; a list goes into the tag's own list.
    void GetTagData(TPLCTagData& record, const TOwnValueList& ownList) const;
    // Enables the controls and rebuilds the byte-order row for a parameter type.
    void SetParamType(int paramType);
    void btnOkClick();
    // Ctrl+Left/Right on the byte-order row: false when the exchange is refused.
    bool ExchangeColumn(int column, bool toRight);

    const TByteOrderList& ByteOrder() const { return FByteOrder; }
    const std::vector<TListTypeValue>& ListValues() const { return FListValues; }
    // Adds a list value as the popup's OK does (value text read as a decimal number, 0 if none).
    void AddListValue(const QString& name, const QString& value);
    void DeleteListValue(int row);
    void ClearListValues();

    QLineEdit* edtSource = nullptr;
    QLineEdit* edtTagName = nullptr;
    QComboBox* cbxRWType = nullptr;
    QComboBox* cbxParamType = nullptr;
    QComboBox* cbxParamValueCal = nullptr;
    QTableWidget* vst = nullptr;
    QLineEdit* edtParamUnit = nullptr;
    QLineEdit* edtParamDecimal = nullptr;
    QLineEdit* edtParamDescript = nullptr;
    QTreeWidget* vstParamList = nullptr;
    QPushButton* btnParamListAdd = nullptr;
    QPushButton* btnParamListDel = nullptr;
    QPushButton* btnParamListClear = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;
    QGroupBox* grpTag = nullptr;
    // The PLC editor's; null in the manual editor.
    QGroupBox* grpPLC = nullptr;
    QComboBox* cbxStation = nullptr;
    QComboBox* cbxDevice = nullptr;
    QLineEdit* edtAddress = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter in Name: the PLC editor copies it into an empty Tag Name.
    virtual void SourceEnter() {}

private:
    void BuildPLCGroup(QVBoxLayout* layout);
    void BuildTagGroup(QVBoxLayout* layout);
    void ShowByteOrder();
    void ShowListValues();
    void OnListAdd();
    QLabel* Label(const char* name, const QString& text);

    bool FPLC;
    TByteOrderList FByteOrder;
    std::vector<TListTypeValue> FListValues;
    QLabel* lbOrderNote = nullptr;                   // the byte orders' note
    const std::vector<std::string>* FTexts = nullptr; // the language's, for the list value popup
    std::vector<std::pair<QWidget*, int>> FCaptions; // controls and the text index of each caption
    QLabel* lbUnit = nullptr;
    QLabel* lbDecimal = nullptr;
};

// Paints the byte-order cells: grey with grey text for unused columns, yellow under Customize.
class TByteOrderDelegate : public QStyledItemDelegate {
public:
    TByteOrderDelegate(const TByteOrderList& order, QObject* parent)
        : QStyledItemDelegate(parent), FOrder(order) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TByteOrderList& FOrder;
};
