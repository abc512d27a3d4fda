/*
 * Shows a table built from channel records, and writes it to a file either on a direct call or
 * through the save-as menu. Records gather in List, BuildTable lays them out together with the
 * project texts and the CSV rule, and only then do WriteCsv and c1Click have current content to
 * write. ClearLogData ends the cycle by emptying the table and deleting the records.
 */
#include "FormLogData.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "ClsGradient.h"
#include "ClsLogDataTable.h"
#include "FormMsg.h"
#include "QVProject.h"

namespace {

constexpr int32_t White = 0x00FFFFFF;
constexpr int32_t Green = 0x00008000; // RGB(0, 128, 0) as 0x00BBGGRR

class TLogCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The gradient goes down first because the base class draws the text over it; the other
        // way round it would cover the text.
        if (index.data(TLogDataTable::GradientRole).toBool())
            DrawGradientRect(*painter, White, Green, 1, option.rect);
        QStyledItemDelegate::paint(painter, option, index);
    }
};

struct TExportChoice {
    const char* Suffix;
    const char* Filter;
};
// By the menu item's tag.
const TExportChoice ExportChoices[4] = {
    {"txt", "Text File(*.txt)"},
    {"csv", "CSV File(*.csv)"},
    {"html", "HTML File(*.html)"},
    {"rtf", "RTF File(*.rtf)"},
};

} // namespace

TfrmLogData::TfrmLogData(QWidget* owner) : QWidget(owner) {
    setObjectName("frmLogData");
    setWindowTitle(QStringLiteral("Log Data"));
    resize(800, 500);
    FTable = new TLogDataTable(this);
    LMDSpeedButton1 = new QToolButton(this);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton1->setText(QString::fromUtf8("다른이름으로 저장"));
    LMDSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // The inner lambda copies the tag, since it runs long after this helper has returned.
    const auto item = [this](const char* name, const char* caption, int tag) {
        QAction* action = PopupMenu1->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { c1Click(tag); });
        return action;
    };
    // The menu order differs from the tag order: csv comes first but carries tag 1, its position
    // in ExportChoices.
    c1 = item("c1", "*.csv", 1);
    txt1 = item("txt1", "*.txt", 0);
    rtf1 = item("rtf1", "*.rtf", 3);
    html1 = item("html1", "*.html", 2);
    LMDSpeedButton1->setMenu(PopupMenu1);
    vst = new QTableView(this);
    vst->setObjectName("vst");
    vst->setModel(FTable);
    // setItemDelegate does not take ownership, so the view is made the parent and deletes the
    // delegate.
    vst->setItemDelegate(new TLogCellDelegate(vst));
    vst->horizontalHeader()->hide();
    vst->horizontalHeader()->setDefaultSectionSize(100);
    vst->verticalHeader()->setDefaultSectionSize(20);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(LMDSpeedButton1, 0, Qt::AlignLeft);
    layout->addWidget(vst, 1);
}

TfrmLogData::~TfrmLogData() {
    ClearLogData();
}

void TfrmLogData::FreeList() {
    // The list holds plain pointers, so each record is deleted before Clear drops the pointers.
    for (TLogDataList* channel : List)
        delete channel;
    List.Clear();
}

void TfrmLogData::ClearLogData() {
    // The table is emptied before the records are deleted, so it shows no rows of records that are
    // gone.
    FTable->Clear();
    FreeList();
}

void TfrmLogData::BuildTable() {
    TDataFileTexts texts;
    // Without a project the four texts stay empty, and without a rule below a default one applies.
    if (ProjectInfo)
        texts = {ProjectInfo->Name, ProjectInfo->Company, ProjectInfo->Worker, ProjectInfo->Description};
    FTable->Build(List, Clock ? Clock() : QDateTime::currentDateTime(), texts,
                  CSVRule ? *CSVRule : TQVCSVRule());
}

bool TfrmLogData::WriteCsv(const std::string& path, std::string* error) {
    QString reason;
    if (FTable->WriteFile(QString::fromStdString(path), TLogDataTable::exCsv, &reason))
        return true;
    if (error)
        *error = reason.toStdString();
    return false;
}

void TfrmLogData::c1Click(int tag) {
    if (tag < 0 || tag > 3)
        return;
    // The tag picks the row here and is cast to TExport below, so both must keep the same order:
    // tag 2 gives html in each.
    const TExportChoice& choice = ExportChoices[tag];
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromLatin1(choice.Filter));
    dialog.setDefaultSuffix(QString::fromLatin1(choice.Suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!FTable->WriteFile(dialog.selectedFiles().first(), static_cast<TLogDataTable::TExport>(tag), &error))
        ShowMsgBox("The log table could not be saved: " + error.toStdString(), "OK");
}

void TfrmLogData::closeEvent(QCloseEvent* e) {
    // Closing only hides the window: ignoring the event keeps the object, its table and List alive
    // for the next log.
    hide();
    e->ignore();
}
