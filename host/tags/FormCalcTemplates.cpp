/*
 * Keeps two lists in step: row i of lstTemplete shows the name of FFile->Templates[i], and the
 * add, delete, clear and save handlers change both at the same index. The constructor reads the
 * file and fills the list; after that the handlers work in memory until done() writes the file. A
 * click copies a template into the edit fields, and btnSaveClick() is the way back from the fields
 * to the list, so text typed without Save does not reach the file. Closing with either button
 * writes the list as it then stands, so reject() does not undo an add or a delete.
 */
#include "FormCalcTemplates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ClsCalcTemplete.h"
#include "ClsTagTexts.h"
#include "FormCalcExpression.h"
#include "QVQString.h"

// The index is the stored number of decimals plus one: -1 decimals is entry 0, "Not Use", and 2
// decimals is entry 3, "0.00". ShowTemplate() and btnSaveClick() both count on this order.
const char* const TfrmCalcTemplates::DecimalChoices[6] = {"Not Use", "0", "0.0", "0.00", "0.000", "0.0000"};

namespace {
std::string S(const QString& s) {
    return s.toStdString();
}
} // namespace

TfrmCalcTemplates::TfrmCalcTemplates(QWidget* owner, const std::string& path)
    : QDialog(owner), FFile(std::make_unique<TCalcTempleteFile>(path)) {
    setObjectName("frmCalcTemplates");
    setWindowTitle(QStringLiteral("Templete"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);

    lstTemplete = new QListWidget(this);
    lstTemplete->setObjectName("lstTemplete");
    lstTemplete->setFixedWidth(170);
    // The list spans rows 0 to 8, so its three buttons in row 9 line up with Apply and Close,
    // which are in the same row.
    grid->addWidget(lstTemplete, 0, 0, 9, 1);
    auto* listButtons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setObjectName("btnAdd");
    btnDel = new QPushButton(QStringLiteral("Del"), this);
    btnDel->setObjectName("btnDel");
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnClear->setObjectName("btnClear");
    for (QPushButton* b : {btnAdd, btnDel, btnClear})
        listButtons->addWidget(b);
    grid->addLayout(listButtons, 9, 0);

    lblName = new QLabel(QStringLiteral("Name"), this);
    edtTempleteName = new QLineEdit(this);
    edtTempleteName->setObjectName("edtTempleteName");
    lblDescription = new QLabel(QStringLiteral("Description"), this);
    edtTempleteDescription = new QLineEdit(this);
    edtTempleteDescription->setObjectName("edtTempleteDescription");
    lblRead = new QLabel(QStringLiteral("Read Expression"), this);
    edtTempleteExpression = new QPlainTextEdit(this);
    edtTempleteExpression->setObjectName("edtTempleteExpression");
    lblWrite = new QLabel(QStringLiteral("Write Expression"), this);
    edtTempleteWExpression = new QPlainTextEdit(this);
    edtTempleteWExpression->setObjectName("edtTempleteWExpression");
    for (QPlainTextEdit* memo : {edtTempleteExpression, edtTempleteWExpression}) {
        memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 2 + 12);
        // Tab moves on to the next field instead of being typed into the expression.
        memo->setTabChangesFocus(true);
    }
    chkRead = new QCheckBox(QStringLiteral("적용"), this);
    chkRead->setObjectName("chkRead");
    chkWrite = new QCheckBox(QStringLiteral("적용"), this);
    chkWrite->setObjectName("chkWrite");
    lblReadDecimal = new QLabel(QStringLiteral("Decimals"), this);
    lblWriteDecimal = new QLabel(QStringLiteral("Decimals"), this);
    cbxReadDecimal = new QComboBox(this);
    cbxReadDecimal->setObjectName("cbxReadDecimal");
    cbxWriteDecimal = new QComboBox(this);
    cbxWriteDecimal->setObjectName("cbxWriteDecimal");
    for (QComboBox* box : {cbxReadDecimal, cbxWriteDecimal})
        for (const char* choice : DecimalChoices)
            box->addItem(QString::fromLatin1(choice));
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName("btnSave");

    grid->addWidget(lblName, 0, 1);
    grid->addWidget(edtTempleteName, 0, 2, 1, 3);
    grid->addWidget(lblDescription, 1, 1);
    grid->addWidget(edtTempleteDescription, 1, 2, 1, 3);
    grid->addWidget(lblRead, 2, 1);
    grid->addWidget(chkRead, 2, 4, Qt::AlignRight);
    grid->addWidget(edtTempleteExpression, 3, 1, 1, 4);
    grid->addWidget(lblReadDecimal, 4, 1);
    grid->addWidget(cbxReadDecimal, 4, 2);
    grid->addWidget(lblWrite, 5, 1);
    grid->addWidget(chkWrite, 5, 4, Qt::AlignRight);
    grid->addWidget(edtTempleteWExpression, 6, 1, 1, 4);
    grid->addWidget(lblWriteDecimal, 7, 1);
    grid->addWidget(cbxWriteDecimal, 7, 2);
    grid->addWidget(btnSave, 7, 4);

    mmHelp = new QPlainTextEdit(this);
    mmHelp->setObjectName("mmHelp");
    mmHelp->setReadOnly(true);
    QStringList help;
    for (const char* line : TfrmCalcExpression::HelpLines)
        help << QString::fromLatin1(line);
    mmHelp->setPlainText(help.join('\n'));
    // Five text lines for the five entries of HelpLines; a longer help text needs a larger factor
    // here or it will scroll.
    mmHelp->setFixedHeight(mmHelp->fontMetrics().lineSpacing() * 5 + 12);
    grid->addWidget(mmHelp, 8, 1, 1, 4);

    lblFileError = new QLabel(this);
    lblFileError->setObjectName("lblFileError");
    lblFileError->setWordWrap(true);
    QPalette red = lblFileError->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    lblFileError->setPalette(red);
    // A hidden widget takes no room in a Qt layout, so row 10 shows up only when Read() has
    // failed.
    lblFileError->hide();
    grid->addWidget(lblFileError, 10, 0, 1, 5);

    btnOk = new QPushButton(QStringLiteral("적용"), this);
    btnOk->setObjectName("btnOk");
    btnClose = new QPushButton(QStringLiteral("닫기"), this);
    btnClose->setObjectName("btnClose");
    grid->addWidget(btnOk, 9, 3);
    grid->addWidget(btnClose, 9, 4);
    grid->setColumnStretch(3, 1);
    // Push buttons in a QDialog are auto-default, so Enter in one of the line edits would press
    // one of them. Switched off, Enter after typing a name neither closes the dialog nor adds or
    // deletes an entry.
    for (QPushButton* b : {btnAdd, btnDel, btnClear, btnSave, btnOk, btnClose})
        b->setAutoDefault(false);

    connect(lstTemplete, &QListWidget::itemClicked, this, [this] { lstTempleteClick(); });
    // The first click of a double click has already sent itemClicked, so the template is in the
    // fields before the dialog is accepted.
    connect(lstTemplete, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // A failed read does not stop the dialog: the path and the reason are shown below the fields,
    // and the list takes whatever Templates holds.
    if (!FFile->Read()) {
        lblFileError->setText(Q(FFile->Path() + " : " + FFile->Error()));
        lblFileError->show();
    }
    for (const auto& t : FFile->Templates)
        lstTemplete->addItem(Q(t->Name));
    // No row has been picked yet, so the fields start empty and Save stays off until
    // lstTempleteClick() finds a valid row.
    ClearEdits();
    btnSave->setEnabled(false);
    resize(600, 420);
}

// Defined here because the header only declares TCalcTempleteFile, and std::unique_ptr cannot
// delete an incomplete type.
TfrmCalcTemplates::~TfrmCalcTemplates() = default;

void TfrmCalcTemplates::SetLocals(const TTList<std::string>& texts) {
    const auto text = [&texts](int entry, const char* designed) {
        return SectionText(&texts, entry, designed);
    };
    setWindowTitle(text(TDAQText::Templates, "Templete"));
    btnOk->setText(text(TDAQText::Apply, "적용"));
    // One entry serves the button and both boxes; taking the button's text keeps the three alike.
    chkRead->setText(btnOk->text());
    chkWrite->setText(btnOk->text());
    btnClose->setText(text(TDAQText::Close, "닫기"));
    lblDescription->setText(text(TDAQText::DescriptionLabel, "Description"));
    lblRead->setText(text(TDAQText::ReadLabel, "Read Expression"));
    lblWrite->setText(text(TDAQText::WriteLabel, "Write Expression"));
    lblName->setText(text(TDAQText::NameLabel, "Name"));
    btnSave->setText(text(TDAQText::Save, "Save"));
    lblReadDecimal->setText(text(TDAQText::Decimals, "Decimals"));
    lblWriteDecimal->setText(lblReadDecimal->text());
    // Entry 0 is the only choice made of words; the others are number patterns. Changing an item's
    // text leaves the selected index alone.
    for (QComboBox* box : {cbxReadDecimal, cbxWriteDecimal})
        box->setItemText(0, text(TDAQText::NotUse, DecimalChoices[0]));
    btnAdd->setText(text(TDAQText::Add, "Add"));
    btnDel->setText(text(TDAQText::Del, "Del"));
    btnClear->setText(text(TDAQText::ClearAll, "Clear"));
}

// Both apply boxes come back ticked, so picking another template offers both sides again even if
// one was unticked before. The list and the Save button are left to the callers.
void TfrmCalcTemplates::ClearEdits() {
    cbxReadDecimal->setCurrentIndex(0);
    cbxWriteDecimal->setCurrentIndex(0);
    chkRead->setChecked(true);
    chkWrite->setChecked(true);
    edtTempleteName->clear();
    edtTempleteDescription->clear();
    edtTempleteExpression->clear();
    edtTempleteWExpression->clear();
}

// The index is not checked here: lstTempleteClick() does that before it calls. The apply boxes
// stay as ClearEdits() left them.
void TfrmCalcTemplates::ShowTemplate(int index) {
    const TCalcTemplete& t = *FFile->Templates[static_cast<size_t>(index)];
    edtTempleteName->setText(Q(t.Name));
    edtTempleteDescription->setText(Q(t.Description));
    edtTempleteExpression->setPlainText(Q(t.RExpression));
    edtTempleteWExpression->setPlainText(Q(t.WExpression));
    const auto choose = [](QComboBox* box, int decimals) {
        // Decimals of -1 give index 0 and 3 give index 4. With six entries, 5 would give index 6,
        // which is past the end, so entry 0 is taken; -2 would give -1 and ends at entry 0 too.
        box->setCurrentIndex(decimals + 1 >= 0 && decimals + 1 < box->count() ? decimals + 1 : 0);
    };
    choose(cbxReadDecimal, t.RDecimal);
    choose(cbxWriteDecimal, t.WDecimal);
    // With the name focused and selected, typing replaces it at once, which suits a new "No Name"
    // entry.
    edtTempleteName->setFocus();
    edtTempleteName->selectAll();
}

void TfrmCalcTemplates::lstTempleteClick() {
    // Cleared before the row is checked, so that an invalid row leaves empty fields rather than
    // the text of the template shown before.
    ClearEdits();
    const int index = lstTemplete->currentRow();
    const bool selected = index >= 0 && index < static_cast<int>(FFile->Templates.size());
    btnSave->setEnabled(selected);
    if (selected)
        ShowTemplate(index);
}

void TfrmCalcTemplates::btnAddClick() {
    ClearEdits();
    auto t = std::make_unique<TCalcTemplete>();
    t->Name = "No Name";
    // The template goes into the vector before its row is selected, because lstTempleteClick()
    // checks the row against Templates.size().
    FFile->Templates.push_back(std::move(t));
    lstTemplete->addItem(QStringLiteral("No Name"));
    lstTemplete->setCurrentRow(lstTemplete->count() - 1);
    // setCurrentRow() does not send itemClicked, so the new entry has to be loaded into the fields
    // by this call.
    lstTempleteClick();
}

void TfrmCalcTemplates::btnDelClick() {
    ClearEdits();
    const int index = lstTemplete->currentRow();
    if (index < 0 || index >= static_cast<int>(FFile->Templates.size()))
        return;
    FFile->Templates.erase(FFile->Templates.begin() + index);
    // takeItem() hands the item over to the caller, who has to delete it.
    delete lstTemplete->takeItem(index);
    // Qt makes a neighbour current when the current row is taken. Going back to -1 matches the
    // emptied fields and keeps a second Del from removing that neighbour.
    lstTemplete->setCurrentRow(-1);
    btnSave->setEnabled(false);
}

void TfrmCalcTemplates::btnClearClick() {
    ClearEdits();
    FFile->Templates.clear();
    lstTemplete->clear();
    btnSave->setEnabled(false);
}

void TfrmCalcTemplates::btnSaveClick() {
    const QString name = edtTempleteName->text();
    // An empty name is refused without a message, and the list and the fields stay as they are.
    // Names are not compared, so two templates may share one.
    if (name.isEmpty())
        return;
    auto made = std::make_unique<TCalcTemplete>();
    made->Name = S(name);
    made->Description = S(edtTempleteDescription->text());
    made->RExpression = S(edtTempleteExpression->toPlainText());
    made->WExpression = S(edtTempleteWExpression->toPlainText());
    // The reverse of ShowTemplate(): entry 0 is stored as -1 and entry 3 as 2.
    made->RDecimal = cbxReadDecimal->currentIndex() - 1;
    made->WDecimal = cbxWriteDecimal->currentIndex() - 1;
    const int index = lstTemplete->currentRow();
    // Without a valid row the template is added at the end. The handlers keep the button off in
    // that state, so this serves a direct call of the method.
    if (index < 0 || index >= static_cast<int>(FFile->Templates.size())) {
        FFile->Templates.push_back(std::move(made));
        lstTemplete->addItem(name);
        return;
    }
    FFile->Templates[static_cast<size_t>(index)] = std::move(made);
    lstTemplete->item(index)->setText(name);
}

// accept(), reject(), Escape and the window's close button all end in done(), which is why the
// write is placed here and not in the button handlers.
void TfrmCalcTemplates::done(int result) {
    FFile->Write();
    QDialog::done(result);
}
