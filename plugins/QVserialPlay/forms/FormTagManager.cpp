/*
 * Keeps a unit's tag records, its tag list and the rows of a tree widget in step while the user
 * edits them. SetInput stores what the unit hands over and fills the rows; the commands then work
 * on those same lists through pointers, so a change reaches the unit at once, not on closing. Row
 * r stands for record r, and Delete and EditRow rely on that. Open and Add both build a tag and
 * record outside the lists and pass them to Append. List changes go through Apply, host calls run
 * outside it, and objects are freed only after they have left the lists.
 */
#include "FormTagManager.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClsTagTypeFile.h"
#include "FormManualManager.h"
#include "FormMsg.h"
#include "FormPLCManager.h"
#include "FormTagEditor.h"
#include "QVQString.h"
#include "QVScriptStringList.h"
#include "SerialPlayConst.h"

namespace {

// FillRow writes its cells by position, so this order and its own must change together. Manual
// rows have nine cells, and the Offset cell is filled from the record's Station.
const char* const ManualHeaders[] = {"번호", "이름", "태그명", "Script Var", "R/W", "Offset", "타입", "단위", "설명"};
const char* const PLCHeaders[] = {"번호",    "태그명",  "Script Var", "R/W",  "Station",
                                  "Device", "Address", "타입",       "단위", "설명"};
// Header column and language text of each localised header.
constexpr std::pair<int, int> ManualHeaderTexts[] = {{0, 6}, {1, 18}, {2, 7}, {6, 12}, {7, 13}, {8, 14}};
// Each pair is a column, then a text index: {3, 8} puts text 8 over column 3, R/W. Script Var has
// no pair here because SetLanguage sets it from a named index.
constexpr std::pair<int, int> PLCHeaderTexts[] = {{0, 6}, {1, 7},  {3, 8},  {4, 9}, {5, 10},
                                                  {6, 11}, {7, 12}, {8, 13}, {9, 14}};
// Indexed by the tag's Access value, so the order is fixed. The last entry is for manual tags;
// AccessText stops one earlier for a PLC.
const char* const AccessTexts[] = {"None", "Write", "Read", "Read/Write", "ReadContinue"};
const char* const TypeTexts[] = {"List", "Int8", "UInt8", "Int16", "UInt16", "Int32",
                                 "UInt32", "Float", "String", "Bool", "Bit"};

// Gives an empty string for a null list or an index outside it, so a short language list does no
// harm: callers take empty as "keep the present caption".
QString Text(const std::vector<std::string>* texts, int index) {
    if (!texts || index < 0 || index >= int(texts->size()))
        return {};
    return QString::fromStdString((*texts)[std::size_t(index)]);
}

} // namespace

std::unique_ptr<TTagTypeManager> MakeTagTypeManager(bool plc) {
    if (plc)
        return std::make_unique<TfrmPLCType>();
    return std::make_unique<TfrmManualType>();
}

// Builds the widgets with built-in captions, which stay wherever SetLanguage finds no text. The
// header labels chosen here also fix the column count that SetTagList reads.
TfrmTagTypeManager::TfrmTagTypeManager(bool plc, QWidget* owner) : QDialog(owner), FPLC(plc) {
    auto* layout = new QVBoxLayout(this);
    lbTitle = new QLabel("Tag Manager", this);
    lbTitle->setObjectName("lbTitle");
    QFont title = lbTitle->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 2);
    lbTitle->setFont(title);
    layout->addWidget(lbTitle);
    auto* bar = new QHBoxLayout;
    // Takes the member pointer by reference and adds the button to the bar at once, so the order
    // of the calls is the order on screen. The stretch between them pushes Add and Delete to the
    // right.
    const auto button = [&](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of them,
        // New included.
        b->setAutoDefault(false);
        bar->addWidget(b);
    };
    button(btnNew, "btnNew", "새로하기");
    button(btnOpen, "btnOpen", "불러오기");
    button(btnSave, "btnSave", "저장");
    bar->addStretch(1);
    button(btnAddIO, "btnAddIO", "추가");
    button(btnItemDel, "btnItemDel", "삭제");
    layout->addLayout(bar);
    vst = new QTreeWidget(this);
    vst->setObjectName("vst");
    vst->setRootIsDecorated(false);
    vst->setAlternatingRowColors(false);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList headers;
    if (plc)
        for (const char* h : PLCHeaders)
            headers << QString::fromUtf8(h);
    else
        for (const char* h : ManualHeaders)
            headers << QString::fromUtf8(h);
    vst->setHeaderLabels(headers);
    vst->header()->setStretchLastSection(true);
    layout->addWidget(vst, 1);
    connect(btnNew, &QPushButton::clicked, this, &TfrmTagTypeManager::New);
    connect(btnOpen, &QPushButton::clicked, this, &TfrmTagTypeManager::Open);
    connect(btnSave, &QPushButton::clicked, this, &TfrmTagTypeManager::Save);
    connect(btnAddIO, &QPushButton::clicked, this, &TfrmTagTypeManager::Add);
    connect(btnItemDel, &QPushButton::clicked, this, &TfrmTagTypeManager::Delete);
    connect(vst, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditRow(vst->indexOfTopLevelItem(item)); });
    // Set as a replaceable function, so Open and Save run without a real dialog when a caller puts
    // its own here.
    ChooseFile = [this](bool save) { return DefaultChooser(save); };
    resize(plc ? 820 : 760, 420);
}

TfrmTagTypeManager::~TfrmTagTypeManager() = default;

// The file object is made just for its filter and extension; nothing is read or written here.
// Cancelling gives an empty path, on which Open and Save stop.
QString TfrmTagTypeManager::DefaultChooser(bool save) {
    const TTagTypeFile file(FPLC);
    QFileDialog dialog(this, QString(), QString(), QString::fromUtf8(file.Filter()));
    dialog.setDefaultSuffix(QString::fromUtf8(file.Extension()));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

void TfrmTagTypeManager::Edit(const TTagManagerInput& input) {
    SetInput(input);
    exec();
}

void TfrmTagTypeManager::SetInput(const TTagManagerInput& input) {
    FInput = input;
    // The language goes in before the rows are built, because FillRow takes the access text from
    // it. Calling SetLanguage later changes captions and headers but not rows already filled.
    SetLanguage(input.Texts);
    if (FPLC)
        SetDeviceList(input.Devices ? input.Devices->Items() : std::vector<std::string>{});
    SetTagList(input.Records);
}

// Keeps the pointer, not a copy, so the texts must outlive their use here; rows and the tag
// editors read them later.
void TfrmTagTypeManager::SetLanguage(const std::vector<std::string>* texts) {
    FTexts = texts;
    const std::pair<QPushButton*, int> buttons[] = {
        {btnNew, 1}, {btnOpen, 2}, {btnSave, 3}, {btnAddIO, 4}, {btnItemDel, 5}};
    for (const auto& [b, index] : buttons)
        if (const QString text = Text(texts, index); !text.isEmpty())
            b->setText(text);
    QTreeWidgetItem* header = vst->headerItem();
    const auto apply = [&](auto& table) {
        for (const auto& [column, index] : table)
            if (const QString text = Text(texts, index); !text.isEmpty())
                header->setText(column, text);
    };
    if (FPLC)
        apply(PLCHeaderTexts);
    else
        apply(ManualHeaderTexts);
    using namespace SerialPlay;
    // Script Var sits in column 2 for a PLC and 3 for manual tags. The PLC list has no Offset
    // column, and its -1 is skipped by the column test below.
    const std::pair<int, int> more[] = {{FPLC ? 2 : 3, txScriptVariable}, {FPLC ? -1 : 5, txOffset}};
    for (const auto& [column, index] : more)
        if (const QString text = Text(texts, index); column >= 0 && !text.isEmpty())
            header->setText(column, text);
    if (const QString title = Text(texts, FPLC ? txPLCTagManager : txTagManager); !title.isEmpty())
        setWindowTitle(title);
    if (const QString title = Text(texts, txTagManager); !title.isEmpty())
        lbTitle->setText(title);
}

// Rebuilds the rows in record order; a null list leaves the window empty and makes the commands
// return early.
void TfrmTagTypeManager::SetTagList(TTList<TPLCTagData*>* records) {
    FRecords = records;
    vst->setUpdatesEnabled(false);
    vst->clear();
    if (records)
        for (const TPLCTagData* record : *records)
            AddRow(*record);
    // The last column is left out because the header stretches it to the window's edge.
    for (int c = 0; c < vst->columnCount() - 1; ++c)
        vst->resizeColumnToContents(c);
    vst->setUpdatesEnabled(true);
}

QString TfrmTagTypeManager::AccessText(int access, bool plc) {
    const int last = plc ? 3 : 4;
    return access >= 0 && access <= last ? QString(AccessTexts[access]) : QString::number(access);
}

// Kind 3 reads text txFirstAccess + 2. Kind 0, a kind out of range or a missing text falls back to
// AccessText, so a PLC record with access 4 shows "4".
QString TfrmTagTypeManager::ShownAccess(int access) const {
    // Kinds 1 to 4 (write to read continuously) in the language, when it has them.
    if (access >= 1 && access <= (FPLC ? 3 : 4))
        if (const QString text = Text(FTexts, SerialPlay::txFirstAccess + access - 1); !text.isEmpty())
            return text;
    return AccessText(access, FPLC);
}

// The table covers 0 to 10; a type of 11 is shown as "11".
QString TfrmTagTypeManager::TypeText(int paramType) {
    return paramType >= 0 && paramType < int(std::size(TypeTexts)) ? QString(TypeTexts[paramType])
                                                                    : QString::number(paramType);
}

// Position counts from 0 and is shown from 1. A record without a tag still gets a full row, with
// access 0 as "None" and type 0 as "List". The empty cell holds the place of Script Var, so later
// cells stay under their headers.
void TfrmTagTypeManager::FillRow(QTreeWidgetItem& item, const TPLCTagData& record, int position) const {
    const TIOList* tag = record.Tag;
    QStringList cells;
    cells << QString::number(position + 1);
    if (!FPLC)
        cells << Q(tag ? tag->SourceName : std::string());
    cells << Q(tag ? tag->TagName : std::string()) << QString() << ShownAccess(tag ? tag->Access : 0)
          << QString::number(record.Station);
    if (FPLC)
        cells << Q(record.Device) << QString::number(record.Address);
    cells << TypeText(tag ? tag->ParamType : 0) << Q(tag ? tag->Unit : std::string())
          << Q(tag ? tag->Description : std::string());
    for (int c = 0; c < cells.size(); ++c) {
        item.setText(c, cells[c]);
        item.setForeground(c, QColor(0, 0, 128)); // navy
    }
}

// The new row's number comes from the rows already there, so records must be added in list order.
void TfrmTagTypeManager::AddRow(const TPLCTagData& record) {
    auto* item = new QTreeWidgetItem();
    FillRow(*item, record, vst->topLevelItemCount());
    vst->addTopLevelItem(item);
}

void TfrmTagTypeManager::Renumber() {
    for (int r = 0; r < vst->topLevelItemCount(); ++r)
        vst->topLevelItem(r)->setText(0, QString::number(r + 1));
}

// Callers pass lambdas that capture locals by reference and use the results straight after, so the
// change has to be finished when this returns. Without a unit Apply it runs directly.
void TfrmTagTypeManager::Apply(const std::function<void()>& change) {
    if (FInput.Apply)
        FInput.Apply(change);
    else
        change();
}

// Code 2 goes with a tag being added, code 3 with one being removed.
void TfrmTagTypeManager::HostTag(int code, TIOList* tag) {
    if (FInput.HostTag)
        FInput.HostTag(FInput.HostKey, code, tag);
}

void TfrmTagTypeManager::UnitChanged() {
    if (FInput.UnitChanged)
        FInput.UnitChanged(nullptr, -1, static_cast<TPropChangeType>(4), nullptr);
}

// ---- commands

void TfrmTagTypeManager::New() {
    if (!FRecords || !FInput.Tags)
        return;
    // The host hears of each record's tag while it is still alive and listed, and before Apply is
    // entered.
    for (int i = FRecords->count - 1; i >= 0; --i)
        HostTag(3, (*FRecords)[i]->Tag);
    // Filled inside Apply and emptied after it, so that freeing happens outside.
    std::vector<TIOList*> tags;
    std::vector<TPLCTagData*> records;
    Apply([&] {
        for (int i = FRecords->count - 1; i >= 0; --i) {
            records.push_back((*FRecords)[i]);
            tags.push_back((*FRecords)[i]->Tag);
        }
        // Adds tags that no record points to. The search skips those already collected, since a
        // tag found in both lists would otherwise be freed twice.
        for (int i = FInput.Tags->count - 1; i >= 0; --i)
            if (std::find(tags.begin(), tags.end(), (*FInput.Tags)[i]) == tags.end())
                tags.push_back((*FInput.Tags)[i]);
        FInput.Tags->Clear();
        FRecords->Clear();
    });
    // Nothing reaches them any more: the cycle finds the lists empty.
    for (TIOList* tag : tags)
        FInput.FreeTag ? FInput.FreeTag(tag) : delete tag;
    for (TPLCTagData* record : records)
        delete record;
    vst->clear();
    UnitChanged();
}

void TfrmTagTypeManager::Open() {
    if (!FRecords || !FInput.Tags || !FInput.NewTag)
        return;
    const QString path = ChooseFile ? ChooseFile(false) : QString();
    if (path.isEmpty())
        return;
    TTagTypeFile file(FPLC);
    // Loading comes before New, so a failed read returns with the present tags untouched.
    if (!file.Load(path.toStdString())) {
        ShowMsgBox(path.toStdString() + "<br>" + file.Error(), "OK");
        return;
    }
    // New leaves both lists empty, so p below equals the tag count at each NewTag call: the third
    // entry gets 2, just as Add would pass.
    New();
    const std::vector<TTagTypeEntry> entries = file.TakeEntries();
    for (std::size_t p = 0; p < entries.size(); ++p) {
        TIOList* tag = FInput.NewTag(int(p));
        TPLCTagData* record = NewRecord(tag);
        // The record is in no list yet, so it can be filled without Apply.
        entries[p].ApplyTo(*record, FInput.OwnList);
        Append(tag, record);
    }
}

void TfrmTagTypeManager::Save() {
    if (!FRecords)
        return;
    const QString path = ChooseFile ? ChooseFile(true) : QString();
    if (path.isEmpty())
        return;
    TTagTypeFile file(FPLC);
    if (!file.Save(path.toStdString(), *FRecords, TTagTypeFile::Today()))
        ShowMsgBox(path.toStdString() + "<br>" + file.Error(), "OK");
}

void TfrmTagTypeManager::Add() {
    if (!FRecords || !FInput.Tags || !FInput.NewTag)
        return;
    std::unique_ptr<TfrmTagEditor> editor = CreateEditor();
    editor->SetLanguage(FTexts);
    if (const QString caption = Text(FTexts, 15); !caption.isEmpty())
        editor->setWindowTitle(caption);
    editor->SetDeviceList(FDevices, true);
    // The tag and record are made only after OK, so cancelling leaves nothing to free.
    if (editor->exec() != QDialog::Accepted)
        return;
    TIOList* tag = FInput.NewTag(FInput.Tags->count);
    TPLCTagData* record = NewRecord(tag);
    editor->GetTagData(*record, FInput.OwnList);
    Append(tag, record);
}

// Takes a finished tag and record: the row is filled from them first, and the cycle can meet them
// only once Apply has added both.
void TfrmTagTypeManager::Append(TIOList* tag, TPLCTagData* record) {
    AddRow(*record);
    HostTag(2, tag);
    Apply([&] {
        FInput.Tags->Add(tag);
        FRecords->Add(record);
    });
    UnitChanged();
}

void TfrmTagTypeManager::Delete() {
    QTreeWidgetItem* item = vst->currentItem();
    if (!FInput.HostTag || !item || !FRecords || !FInput.Tags)
        return;
    const int row = vst->indexOfTopLevelItem(item);
    if (row < 0 || row >= FRecords->count)
        return;
    // Both pointers are fetched before the lists change, as the row index no longer leads to them
    // afterwards.
    TPLCTagData* record = (*FRecords)[row];
    TIOList* tag = record->Tag;
    HostTag(3, tag);
    Apply([&] {
        FRecords->Delete(row);
        FInput.Tags->Delete(FInput.Tags->IndexOf(tag));
    });
    FInput.FreeTag ? FInput.FreeTag(tag) : delete tag;
    delete record;
    vst->setUpdatesEnabled(false);
    // Taking the item hands it to the caller, hence the delete. Rows below keep their old numbers
    // until Renumber: with the second of three gone, the last still shows 3 and must become 2.
    delete vst->takeTopLevelItem(row);
    Renumber();
    vst->setUpdatesEnabled(true);
}

void TfrmTagTypeManager::EditRow(int row) {
    if (!FRecords || row < 0 || row >= FRecords->count)
        return;
    TPLCTagData* record = (*FRecords)[row];
    std::unique_ptr<TfrmTagEditor> editor = CreateEditor();
    editor->setWindowTitle("Tag");
    // False because an existing record brings its own device, which SetTagData fills in next; Add
    // passes true for a new tag.
    if (FPLC)
        editor->SetDeviceList(FDevices, false);
    else
        editor->SetLanguage(FTexts);
    editor->SetTagData(*record);
    if (editor->exec() != QDialog::Accepted)
        return;
    // Unlike in Add, this record is already in the unit's lists, so the controls are stored under
    // Apply. The row is refilled afterwards from the stored values.
    Apply([&] { editor->GetTagData(*record, FInput.OwnList); });
    FillRow(*vst->topLevelItem(row), *record, row);
    UnitChanged();
}

// QDialog's own handler rejects the dialog on Esc, so the manual manager has to return before
// reaching it.
void TfrmTagTypeManager::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !FPLC) {
        event->ignore(); // only the PLC manager closes on Esc
        return;
    }
    QDialog::keyPressEvent(event);
}
