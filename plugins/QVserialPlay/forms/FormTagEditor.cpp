/*
 * Shows one tag record in a dialog and writes the edited fields back on request. The constructor
 * builds the groups and collects their captions for SetLanguage. SetTagData fills the controls and
 * GetTagData stores them; in between, list values live in FListValues and the byte order in
 * FByteOrder, so a cancelled edit leaves the tag alone. A change of type or Value Cal runs
 * SetParamType, which switches controls on or off, rebuilds the byte order and redraws its row.
 * SetDeviceList belongs before SetTagData, because it empties the device box.
 */
#include "FormTagEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClsTagTypeManager.h"
#include "FormListValue.h"
#include "SerialPlayConst.h"

namespace {

// The position is the stored value: item i stands for access i + 1, so Read/Write at index 2 is
// stored as 3. Reordering either access list would change the meaning of saved tags. The PLC list
// lacks the fourth entry.
const char* const ManualAccess[] = {"Write", "Read", "Read/Write", "ReadContinue"};
const char* const PLCAccess[] = {"Write", "Read", "Read/Write"};
// The index is cast directly to TParamType when the tag is stored, so the rows must keep the order
// of that enum.
const char* const ParamTypes[] = {"List",
                                  "SInt8(-128~127)",
                                  "UInt8(0~256)",
                                  "SInt16(-32,768~32,767)",
                                  "UInt16(0~65,535)",
                                  "SInt32(-2,147,483,647~)",
                                  "UInt32(0~4,294,967,295)",
                                  "Float",
                                  "String",
                                  "Bool",
                                  "Bit"};
// The index is stored as the tag's ByteOrder, 0 to 2.
const char* const ValueCals[] = {"Normal", "Inverse", "Customize"};
// Offered until SetDeviceList replaces them.
const char* const DesignedDevices[] = {"P", "M", "K", "F", "L", "T", "C", "D", "R", "N", "ZR", "UW"};

// Must equal the number of rows in ParamTypes; SetTagData shows a type outside 0 to 10 as no
// selection.
constexpr int ParamTypeCount = 11;

// Falls back to the designed text for a null list, an index outside it or an empty entry. Passing
// an empty designed text lets the caller detect that no translation exists.
QString Text(const std::vector<std::string>* texts, int index, const QString& designed) {
    if (!texts || index < 0 || index >= int(texts->size()) || (*texts)[std::size_t(index)].empty())
        return designed;
    return QString::fromStdString((*texts)[std::size_t(index)]);
}

// Tries the three control kinds that carry captions here; a control of another kind is left
// unchanged without notice.
void SetCaption(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
}

void SetBoxColour(QLineEdit* box, QLabel* label, bool enabled) {
    box->setEnabled(enabled);
    box->setStyleSheet(enabled ? "background: white" : "background: silver");
    if (label)
        label->setStyleSheet(enabled ? "color: black" : "color: silver");
}

} // namespace

// Draws the whole cell itself instead of calling the base class: first the fill chosen by FOrder,
// then the text, then the focus frame. The order matters, since a later fill would cover the text.
void TByteOrderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    switch (FOrder.Fill(index.column())) {
    case TByteOrderList::bfGrey:
        // Text and fill share the same grey, so the entry of such a column cannot be read.
        painter->fillRect(o.rect, Qt::gray);
        o.palette.setColor(QPalette::Text, Qt::gray);
        o.palette.setColor(QPalette::HighlightedText, Qt::gray);
        break;
    case TByteOrderList::bfYellow:
        painter->fillRect(o.rect, Qt::yellow);
        break;
    default:
        break;
    }
    o.backgroundBrush = Qt::NoBrush;
    o.state &= ~QStyle::State_Selected;
    o.displayAlignment = Qt::AlignCenter;
    painter->setPen(o.palette.color(QPalette::Text));
    painter->drawText(o.rect, Qt::AlignCenter, o.text);
    // The table has selection turned off, so this dotted frame is what shows which column
    // Ctrl+Left or Ctrl+Right will move.
    if (o.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(QColor(0, 0, 128), 1, Qt::DotLine));
        painter->drawRect(o.rect.adjusted(1, 1, -2, -2));
    }
}

TfrmTagEditor::TfrmTagEditor(QWidget* owner, bool plc) : QDialog(owner), FPLC(plc) {
    setWindowTitle("Tag");
    auto* layout = new QVBoxLayout(this);
    if (plc)
        BuildPLCGroup(layout);
    BuildTagGroup(layout);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QString::fromUtf8("확인"), this);
    btnOk->setObjectName("btnOk");
    LMDButton2 = new QPushButton(QString::fromUtf8("취소"), this);
    LMDButton2->setObjectName("LMDButton2");
    for (QPushButton* b : {btnOk, LMDButton2}) {
        // QDialog lets Enter press an auto-default button; with this off, Enter typed in a field
        // does not close the dialog through OK or Cancel.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(btnOk, &QPushButton::clicked, this, &TfrmTagEditor::btnOkClick);
    connect(LMDButton2, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    FCaptions.insert(FCaptions.end(), {{btnOk, 27}, {LMDButton2, 28}});
    // The starting indexes were set before the combo boxes were connected, so no signal has run
    // this yet. Without the call the byte order row would stay blank and the enabled states would
    // not match the type.
    SetParamType(cbxParamType->currentIndex());
    resize(520, plc ? 600 : 520);
}

// The label starts as a child of the dialog; adding it to a group box's grid moves it under that
// box.
QLabel* TfrmTagEditor::Label(const char* name, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    return label;
}

void TfrmTagEditor::BuildPLCGroup(QVBoxLayout* layout) {
    grpPLC = new QGroupBox("PLC Information", this);
    grpPLC->setObjectName("grpPLC");
    auto* grid = new QGridLayout(grpPLC);
    cbxStation = new QComboBox(grpPLC);
    cbxStation->setObjectName("cbxStation");
    // Editable, because the text and not the index is what counts: SetTagData writes the station
    // and device with setEditText and GetTagData reads currentText. A station of 40 can therefore
    // be shown and stored although the list ends at 31.
    cbxStation->setEditable(true);
    for (int i = 0; i < 32; ++i)
        cbxStation->addItem(QString::number(i));
    cbxStation->setCurrentIndex(0);
    cbxDevice = new QComboBox(grpPLC);
    cbxDevice->setObjectName("cbxDevice");
    cbxDevice->setEditable(true);
    cbxDevice->setMaxVisibleItems(20);
    for (const char* device : DesignedDevices)
        cbxDevice->addItem(device);
    edtAddress = new QLineEdit("0", grpPLC);
    edtAddress->setObjectName("edtAddress");
    QLabel* station = Label("lbStation", "Station");
    QLabel* device = Label("lbDevice", "Device");
    QLabel* address = Label("lbAddress", "Address");
    grid->addWidget(station, 0, 0);
    grid->addWidget(cbxStation, 0, 1);
    grid->addWidget(device, 0, 2);
    grid->addWidget(cbxDevice, 0, 3);
    grid->addWidget(address, 0, 4);
    grid->addWidget(edtAddress, 0, 5);
    layout->addWidget(grpPLC);
    // Each pair joins a control with the index of its language text. A new captioned control needs
    // an entry here or in the other two lists, or SetLanguage will not translate it.
    FCaptions.insert(FCaptions.end(), {{grpPLC, 16}, {station, 9}, {device, 10}, {address, 11}});
}

void TfrmTagEditor::BuildTagGroup(QVBoxLayout* layout) {
    grpTag = new QGroupBox("Tag Information", this);
    grpTag->setObjectName("grpTag");
    auto* grid = new QGridLayout(grpTag);
    edtSource = new QLineEdit(grpTag);
    edtSource->setObjectName("edtSource");
    edtSource->installEventFilter(this);
    edtTagName = new QLineEdit(grpTag);
    edtTagName->setObjectName("edtTagName");
    cbxRWType = new QComboBox(grpTag);
    cbxRWType->setObjectName("cbxRWType");
    if (FPLC)
        for (const char* item : PLCAccess)
            cbxRWType->addItem(item);
    else
        for (const char* item : ManualAccess)
            cbxRWType->addItem(item);
    cbxRWType->setCurrentIndex(cbxRWType->count() - 1); // ReadContinue or Read/Write
    cbxParamType = new QComboBox(grpTag);
    cbxParamType->setObjectName("cbxParamType");
    cbxParamType->setMaxVisibleItems(15);
    for (const char* item : ParamTypes)
        cbxParamType->addItem(item);
    cbxParamType->setCurrentIndex(3);
    cbxParamValueCal = new QComboBox(grpTag);
    cbxParamValueCal->setObjectName("cbxParamValueCal");
    for (const char* item : ValueCals)
        cbxParamValueCal->addItem(item);
    cbxParamValueCal->setCurrentIndex(0);
    lbOrderNote = new QLabel("1. Normal  : Byte1<<8 * Byte2\n2. Inverse : Byte1 *  Byte1<<8", grpTag);
    QLabel* note = lbOrderNote;
    vst = new QTableWidget(1, TByteOrderList::Columns, grpTag);
    vst->setObjectName("vst");
    vst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vst->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vst->verticalHeader()->hide();
    vst->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->setSelectionMode(QAbstractItemView::NoSelection);
    vst->setItemDelegate(new TByteOrderDelegate(FByteOrder, vst));
    // Exactly the header and the single row, plus a small margin. Both scroll bars are off, so a
    // smaller height would hide part of the row with no way to reach it.
    vst->setFixedHeight(vst->horizontalHeader()->sizeHint().height() + vst->rowHeight(0) + 4);
    vst->installEventFilter(this);
    // ShowByteOrder uses the header item and the cell item of every column without a null check,
    // so both have to exist before it first runs.
    for (int c = 0; c < TByteOrderList::Columns; ++c) {
        vst->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::number(c)));
        vst->setItem(0, c, new QTableWidgetItem());
    }
    edtParamUnit = new QLineEdit(grpTag);
    edtParamUnit->setObjectName("edtParamUnit");
    edtParamDecimal = new QLineEdit("0", grpTag);
    edtParamDecimal->setObjectName("edtParamDecimal");
    edtParamDescript = new QLineEdit(grpTag);
    edtParamDescript->setObjectName("edtParamDescript");
    vstParamList = new QTreeWidget(grpTag);
    vstParamList->setObjectName("vstParamList");
    vstParamList->setHeaderLabels({"Name", "Value"});
    vstParamList->setRootIsDecorated(false);
    btnParamListAdd = new QPushButton(QString::fromUtf8("추가"), grpTag);
    btnParamListAdd->setObjectName("btnParamListAdd");
    btnParamListDel = new QPushButton(QString::fromUtf8("삭제"), grpTag);
    btnParamListDel->setObjectName("btnParamListDel");
    btnParamListClear = new QPushButton(QString::fromUtf8("모두삭제"), grpTag);
    btnParamListClear->setObjectName("btnParamListClear");

    QLabel* name = Label("lbSource", "Name");
    QLabel* tagName = Label("lbTagName", "Tag Name");
    QLabel* rw = Label("lbRWType", "RW Type");
    QLabel* type = Label("lbParamType", "Parameter Type");
    QLabel* cal = Label("lbValueCal", "Value Cal");
    QLabel* order = Label("lbByteOrder", "Byte Order");
    lbUnit = Label("lbUnit", "Unit");
    lbDecimal = Label("lbDecimal", "Decimal");
    QLabel* description = Label("lbDescription", "Description");
    QLabel* list = Label("lbListValue", "List Value");
    int row = 0;
    // Places a label in column 0 and its control from column 1 on, then moves to the next row.
    // Rows with extra parts, such as Value Cal with its note, are placed by hand and must advance
    // the row themselves.
    const auto add = [&](QLabel* label, QWidget* control, int span = 3) {
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1, 1, span);
    };
    add(name, edtSource);
    add(tagName, edtTagName);
    add(rw, cbxRWType);
    add(type, cbxParamType);
    grid->addWidget(cal, row, 0);
    grid->addWidget(cbxParamValueCal, row, 1);
    grid->addWidget(note, row++, 2, 1, 2);
    add(order, vst);
    add(lbUnit, edtParamUnit);
    add(lbDecimal, edtParamDecimal);
    add(description, edtParamDescript);
    grid->addWidget(list, row, 0, Qt::AlignTop);
    // Spans three rows so that the Add, Delete and Clear buttons can stand beside it, one to a
    // row.
    grid->addWidget(vstParamList, row, 1, 3, 2);
    grid->addWidget(btnParamListAdd, row, 3);
    grid->addWidget(btnParamListDel, row + 1, 3);
    grid->addWidget(btnParamListClear, row + 2, 3);
    layout->addWidget(grpTag);
    FCaptions.insert(FCaptions.end(),
                     {{grpTag, 17}, {name, 18}, {tagName, 7}, {rw, 19}, {type, 20}, {cal, 21}, {order, 22},
                      {lbUnit, 23}, {lbDecimal, 24}, {description, 14}, {list, 25}, {btnParamListAdd, 4},
                      {btnParamListDel, 5}, {btnParamListClear, 26}});

    connect(cbxParamType, &QComboBox::currentIndexChanged, this, [this](int index) { SetParamType(index); });
    // The byte order depends on both boxes, so a new Value Cal reruns the same step with the
    // current type.
    connect(cbxParamValueCal, &QComboBox::currentIndexChanged, this,
            [this] { SetParamType(cbxParamType->currentIndex()); });
    connect(btnParamListAdd, &QPushButton::clicked, this, &TfrmTagEditor::OnListAdd);
    connect(btnParamListDel, &QPushButton::clicked, this, [this] {
        // With no current item there is nothing to delete. The item's position serves as the index
        // into FListValues, because ShowListValues adds the rows in that order.
        if (QTreeWidgetItem* item = vstParamList->currentItem())
            DeleteListValue(vstParamList->indexOfTopLevelItem(item));
    });
    connect(btnParamListClear, &QPushButton::clicked, this, &TfrmTagEditor::ClearListValues);
}

// Keeps the pointer, not a copy, because OnListAdd passes it on to the value popup. The list has
// to stay alive as long as the editor can open that popup.
void TfrmTagEditor::SetLanguage(const std::vector<std::string>* texts) {
    FTexts = texts;
    // Captions without a text keep their designed form.
    for (const auto& [control, index] : FCaptions)
        if (const QString text = Text(texts, index, {}); !text.isEmpty())
            SetCaption(control, text);
    using namespace SerialPlay;
    // Renames an item in place, so the selection and the index that gets stored do not change. An
    // item the box does not have is skipped.
    const auto entry = [&](QComboBox* box, int item, int index) {
        if (const QString text = Text(texts, index, {}); item < box->count() && !text.isEmpty())
            box->setItemText(item, text);
    };
    // Item i takes text 40 + i: a manual editor uses 40 to 43, a PLC editor with its three items
    // stops at 42.
    for (int i = 0; i < cbxRWType->count(); ++i)
        entry(cbxRWType, i, txFirstAccess + i);
    entry(cbxParamType, 0, txListType);
    for (int i = 0; i < cbxParamValueCal->count(); ++i)
        entry(cbxParamValueCal, i, txFirstValueCal + i);
    // The note repeats the names of the first two Value Cal items, so it is rebuilt from the same
    // texts and falls back to the designed names.
    const QString normal = Text(texts, txFirstValueCal, "Normal");
    const QString inverse = Text(texts, txFirstValueCal + 1, "Inverse");
    lbOrderNote->setText("1. " + normal + "  : Byte1<<8 * Byte2\n2. " + inverse + " : Byte1 *  Byte1<<8");
    if (const QString text = Text(texts, 18, {}); !text.isEmpty())
        vstParamList->headerItem()->setText(0, text);
    if (const QString text = Text(texts, txValue, {}); !text.isEmpty())
        vstParamList->headerItem()->setText(1, text);
}

void TfrmTagEditor::SetDeviceList(const std::vector<std::string>& devices, bool selectFirst) {
    // An editor without the PLC group has no device box, which makes the call harmless there.
    if (!cbxDevice)
        return;
    cbxDevice->clear();
    for (const std::string& device : devices)
        cbxDevice->addItem(QString::fromStdString(device));
    // Qt selects the first item added to an empty combo box, so index -1 has to be set after
    // filling when nothing should be chosen.
    cbxDevice->setCurrentIndex(selectFirst && !devices.empty() ? 0 : -1);
    if (!selectFirst)
        cbxDevice->setEditText(QString());
}

// Loads the controls from the record; without a tag the editor keeps what it shows, PLC fields
// included.
void TfrmTagEditor::SetTagData(const TPLCTagData& record) {
    const TIOList* tag = record.Tag;
    if (!tag)
        return;
    edtSource->setText(QString::fromStdString(tag->SourceName));
    edtTagName->setText(QString::fromStdString(tag->TagName));
    // Stored access counts from 1, the items from 0. Access 4 gives index 3, which selects
    // ReadContinue in a manual editor but lies outside the three PLC items and so selects nothing.
    const int access = tag->Access - 1;
    cbxRWType->setCurrentIndex(access >= 0 && access < cbxRWType->count() ? access : -1);
    const int type = tag->ParamType;
    // Blocked while both boxes change; otherwise the first change would run SetParamType with the
    // new type and the old byte order. The call at the end does that work once, with both values
    // in place.
    cbxParamType->blockSignals(true);
    cbxParamValueCal->blockSignals(true);
    cbxParamType->setCurrentIndex(type >= 0 && type < ParamTypeCount ? type : -1);
    cbxParamValueCal->setCurrentIndex(tag->ByteOrder >= 0 && tag->ByteOrder < 3 ? tag->ByteOrder : -1);
    cbxParamType->blockSignals(false);
    cbxParamValueCal->blockSignals(false);
    edtParamUnit->setText(QString::fromStdString(tag->Unit));
    edtParamDecimal->setText(QString::number(tag->Decimals));
    edtParamDescript->setText(QString::fromStdString(tag->Description));
    if (FPLC) {
        cbxStation->setEditText(QString::number(record.Station));
        cbxDevice->setEditText(QString::fromStdString(record.Device));
        edtAddress->setText(QString::number(record.Address));
    }
    // Emptied first, so values of a previously loaded tag do not remain when this one has no list.
    // The copies are what the buttons edit; the tag's own list stays as it is until GetTagData.
    FListValues.clear();
    if ((type == patList || type == patBit) && tag->ValueList)
        for (const TListTypeValue& value : *tag->ValueList)
            FListValues.push_back(TListTypeValue{nullptr, value.Name, value.Value});
    ShowListValues();
    SetParamType(cbxParamType->currentIndex());
}

// Stores the controls into the record. A missing tag ends it before anything is written, station,
// device and address included.
void TfrmTagEditor::GetTagData(TPLCTagData& record, const TOwnValueList& ownList) const {
    TIOList* tag = record.Tag;
    if (!tag)
        return;
    if (FPLC) {
        record.Station = TagTypeNumber(cbxStation->currentText().toStdString());
        record.Device = cbxDevice->currentText().toStdString();
        record.Address = TagTypeNumber(edtAddress->text().toStdString());
    }
    tag->SourceName = edtSource->text().toStdString();
    tag->TagName = edtTagName->text().toStdString();
    // A tag whose access, type or byte order has no item keeps it unless the user picks one.
    if (cbxRWType->currentIndex() >= 0)
        tag->Access = static_cast<TSourceRWType>(cbxRWType->currentIndex() + 1);
    if (cbxParamType->currentIndex() >= 0)
        tag->ParamType = static_cast<TParamType>(cbxParamType->currentIndex());
    if (cbxParamValueCal->currentIndex() >= 0)
        tag->ByteOrder = cbxParamValueCal->currentIndex();
    tag->Unit = edtParamUnit->text().toStdString();
    tag->Decimals = TagTypeNumber(edtParamDecimal->text().toStdString());
    tag->Description = edtParamDescript->text().toStdString();
    // Values are written for the list type alone, the same type for which SetParamType enables the
    // list buttons. An absent ownList, or one that returns null, leaves the tag's values as they
    // were.
    if (cbxParamType->currentIndex() == patList) {
        if (TTList<TListTypeValue>* list = ownList ? ownList(*tag) : nullptr) {
            // The edited list replaces the old one completely; without clearing, every stored edit
            // would append the values again.
            list->Clear();
            for (const TListTypeValue& value : FListValues)
                list->Add(TListTypeValue{nullptr, value.Name, value.Value});
        }
    }
    // Choosing Bit also sets the signal type; the other types leave it as the tag had it.
    if (cbxParamType->currentIndex() == patBit)
        tag->SignalType = stAnalog;
}

// Brings the dependent controls in line with a type. Lists have no byte order choice, unit or
// decimals, while the list buttons work for them alone.
void TfrmTagEditor::SetParamType(int paramType) {
    const bool list = paramType == patList;
    cbxParamValueCal->setEnabled(!list);
    SetBoxColour(edtParamUnit, lbUnit, !list);
    SetBoxColour(edtParamDecimal, lbDecimal, !list);
    for (QPushButton* button : {btnParamListAdd, btnParamListDel, btnParamListClear})
        button->setEnabled(list);
    FByteOrder.Build(paramType, cbxParamValueCal->currentIndex());
    // Has to follow the general enabling above: a type that uses a single column has no order to
    // choose, so Value Cal is switched off again.
    if (TByteOrderList::UsedColumns(paramType) == 1)
        cbxParamValueCal->setEnabled(false);
    ShowByteOrder();
}

void TfrmTagEditor::ShowByteOrder() {
    for (int c = 0; c < TByteOrderList::Columns; ++c) {
        vst->horizontalHeaderItem(c)->setText(QString::fromStdString(FByteOrder.Caption(c)));
        vst->item(0, c)->setText(QString::fromStdString(FByteOrder.Entry(c)));
    }
    // The fills come from FByteOrder and not from the table items, so a repaint is requested
    // explicitly.
    vst->viewport()->update();
}

// Swaps an entry with its neighbour and lets the current cell follow it, so repeated presses carry
// the same entry along: from column 1 to the right, the current cell becomes 2. A refused exchange
// leaves the current cell where it was.
bool TfrmTagEditor::ExchangeColumn(int column, bool toRight) {
    const bool exchanged = FByteOrder.Exchange(column, toRight);
    if (exchanged)
        vst->setCurrentCell(0, toRight ? column + 1 : column - 1);
    ShowByteOrder();
    return exchanged;
}

void TfrmTagEditor::btnOkClick() {
    // Tag Name is the one field that must be filled; the others are accepted as they stand.
    if (edtTagName->text().isEmpty()) {
        edtTagName->setFocus();
        return;
    }
    accept();
}

bool TfrmTagEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == vst && (key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            // The key is consumed even when the exchange is refused, so the table does not also
            // move its current cell.
            ExchangeColumn(vst->currentColumn(), key->key() == Qt::Key_Right);
            return true;
        }
        // Consumed here, so Enter in Name goes to SourceEnter and does not travel on to the
        // dialog's own Enter handling.
        if (watched == edtSource && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            SourceEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The popup lives on the stack, so its fields can still be read after exec returns; a cancelled
// popup adds nothing.
void TfrmTagEditor::OnListAdd() {
    TfrmListValue popup(this);
    popup.SetLanguage(FTexts);
    if (popup.exec() == QDialog::Accepted)
        AddListValue(popup.edtName->text(), popup.edtValue->text());
}

// Appends without looking for an equal name or value, so duplicates are kept.
void TfrmTagEditor::AddListValue(const QString& name, const QString& value) {
    FListValues.push_back(TListTypeValue{nullptr, name.toStdString(), TagTypeNumber(value.toStdString())});
    ShowListValues();
}

void TfrmTagEditor::DeleteListValue(int row) {
    // With three values, rows 0 to 2 are accepted; -1 or 3 changes nothing.
    if (row < 0 || row >= int(FListValues.size()))
        return;
    FListValues.erase(FListValues.begin() + row);
    ShowListValues();
}

void TfrmTagEditor::ClearListValues() {
    FListValues.clear();
    ShowListValues();
}

// Rebuilds the rows from FListValues after each change, which keeps row numbers and vector indexes
// equal. Clearing deletes the old items, so a pointer to one must not be kept across a change.
void TfrmTagEditor::ShowListValues() {
    vstParamList->clear();
    for (const TListTypeValue& value : FListValues)
        vstParamList->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(value.Name), QString::number(value.Value)}));
}
