/*
 * Builds the chart settings dialog in code and moves values between its controls and a TDBGraphCfg
 * record owned by the caller. LoadConfig must come first: it keeps the record's address and fills
 * the controls, and StoreConfig later writes them back to that same record. OK closes the dialog
 * only with a time field chosen and both Y limits numeric; without a field it opens the picker
 * instead. Cancel leaves the record untouched, while the controls keep what was entered. The time
 * field travels beside the controls as a borrowed pointer, FTimeField, which the picker sets and
 * the X button clears.
 */
#include "FormDBGraphConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ClsDataSources.h"
#include "ClsDBSource.h"
#include "ClsViewText.h"
#include "FormDBTagList.h"
#include "FormMsg.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

// The parent owns the edit, so nothing here deletes it. Starting texts are read as UTF-8 and
// object names as Latin-1.
QLineEdit* CfgEdit(QWidget* parent, const char* name, const char* text) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The range goes in before the value because setValue clips to the range in force: under a spin
// box's default maximum of 99 a larger start value would be cut. The width of 18 leaves room for
// little but the arrows; the number itself is read in the edit coupled to the control.
QSpinBox* CfgUpDown(QWidget* parent, const char* name, int low, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setValue(value);
    box->setFixedWidth(18);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return box;
}

// An edit with its up-down control: the control writes the edit, the edit keeps what is typed.
void CfgCouple(QLineEdit* edit, QSpinBox* upDown) {
    // The link runs one way. With the control at 2 and "4" typed in the edit, a click on the up
    // arrow moves the control to 3 and the edit then shows 3.
    QObject::connect(upDown, qOverload<int>(&QSpinBox::valueChanged), edit,
                     [edit](int value) { edit->setText(QString::number(value)); });
}

} // namespace

// Creates the controls with their built-in captions and start values; setLocals replaces the
// captions and LoadConfig the values. The widgets are children of the dialog or of its pages, so
// Qt deletes them with it.
TfrmDBGraphCfg::TfrmDBGraphCfg(QWidget* owner) : QDialog(owner) {
    setObjectName(QString::fromLatin1(DialogName));
    setWindowTitle(QStringLiteral("Graph Config"));
    setModal(true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* column = new QVBoxLayout(this);
    PageControl = new QStackedWidget(this);
    column->addWidget(PageControl, 1);

    // page 1
    auto* page = new QWidget(PageControl);
    auto* pageColumn = new QVBoxLayout(page);
    auto* nameRow = new QHBoxLayout;
    lblName = new QLabel(QStringLiteral("Name"), page);
    lbName = CfgEdit(page, "lbName", "Graph");
    nameRow->addWidget(lblName);
    nameRow->addWidget(lbName, 1);
    pageColumn->addLayout(nameRow);

    GroupBox1 = new QGroupBox(QStringLiteral("Axis Settings"), page);
    auto* axis = new QGridLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("Time Axis"), GroupBox1);
    axis->addWidget(Label1, 0, 0, 1, 4);
    lblTimeField = new QLabel(QStringLiteral("Time Field"), GroupBox1);
    lbeTimeField = CfgEdit(GroupBox1, "lbeTimeField", "");
    lbeTimeField->setReadOnly(true);
    // A QLineEdit has no clicked signal, so eventFilter watches this read-only edit and opens the
    // picker on a mouse release.
    lbeTimeField->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("X"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(24);
    axis->addWidget(lblTimeField, 1, 0);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(lbeTimeField, 1);
    fieldRow->addWidget(Button1);
    axis->addLayout(fieldRow, 1, 1, 1, 3);
    lblDay = new QLabel(QStringLiteral("Day"), GroupBox1);
    lblHour = new QLabel(QStringLiteral("Hour"), GroupBox1);
    lblMin = new QLabel(QStringLiteral("Min"), GroupBox1);
    lblSec = new QLabel(QStringLiteral("Sec"), GroupBox1);
    lbDay = CfgEdit(GroupBox1, "lbDay", "0");
    lbHour = CfgEdit(GroupBox1, "lbHour", "0");
    lbMin = CfgEdit(GroupBox1, "lbMin", "1");
    lbSec = CfgEdit(GroupBox1, "lbSec", "0");
    axis->addWidget(lblDay, 2, 0);
    axis->addWidget(lbDay, 2, 1);
    axis->addWidget(lblHour, 2, 2);
    axis->addWidget(lbHour, 2, 3);
    axis->addWidget(lblMin, 3, 0);
    axis->addWidget(lbMin, 3, 1);
    axis->addWidget(lblSec, 3, 2);
    axis->addWidget(lbSec, 3, 3);
    Label5 = new QLabel(QStringLiteral("Interval"), GroupBox1);
    edtInterval = CfgEdit(GroupBox1, "edtInterval", "2");
    UpDown3 = CfgUpDown(GroupBox1, "UpDown3", 1, 10000, 2);
    Label6 = new QLabel(QStringLiteral("sec"), GroupBox1);
    CfgCouple(edtInterval, UpDown3);
    // The interval controls are in no layout and would otherwise be drawn over the group's corner.
    // Hidden, they still carry the record's interval from LoadConfig to StoreConfig.
    for (QWidget* w : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(edtInterval),
                       static_cast<QWidget*>(UpDown3), static_cast<QWidget*>(Label6)})
        w->hide();
    lblTimeType = new QLabel(QStringLiteral("Time Format"), GroupBox1);
    lbTimeType = CfgEdit(GroupBox1, "lbTimeType", "hh.nn");
    cbxType = new QComboBox(GroupBox1);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    // The position in this list is what the record keeps as TimeFormat, so the order of the
    // entries is part of the stored settings.
    for (const char* caption :
         {"일.시.분", "일.시.분.초", "시.분", "시.분.초", "분.초", "분.초.밀리초", "월.일 시:분"})
        cbxType->addItem(QString::fromUtf8(caption));
    axis->addWidget(lblTimeType, 4, 0);
    axis->addWidget(lbTimeType, 4, 1, 1, 3);
    axis->addWidget(cbxType, 5, 1, 1, 3);
    Label2 = new QLabel(QStringLiteral("Y Axis"), GroupBox1);
    axis->addWidget(Label2, 6, 0, 1, 4);
    lblYMin = new QLabel(QStringLiteral("Min"), GroupBox1);
    lblYMax = new QLabel(QStringLiteral("Max"), GroupBox1);
    lbYMin = CfgEdit(GroupBox1, "lbYMin", "-50");
    lbYMax = CfgEdit(GroupBox1, "lbYMax", "50");
    axis->addWidget(lblYMin, 7, 0);
    axis->addWidget(lbYMin, 7, 1);
    axis->addWidget(lblYMax, 7, 2);
    axis->addWidget(lbYMax, 7, 3);
    pageColumn->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("Line Settings"), page);
    auto* line = new QGridLayout(GroupBox2);
    chkPointShow = new QCheckBox(QStringLiteral("Show Point"), GroupBox2);
    chkPointShow->setObjectName(QStringLiteral("chkPointShow"));
    // Disabled for the user, yet still filled by LoadConfig and read by StoreConfig, so the
    // record's PointShow survives an OK.
    chkPointShow->setEnabled(false);
    line->addWidget(chkPointShow, 0, 0, 1, 3);
    Label3 = new QLabel(QStringLiteral("Line Width"), GroupBox2);
    edtWidth = CfgEdit(GroupBox2, "edtWidth", "1");
    UpDown1 = CfgUpDown(GroupBox2, "UpDown1", 1, 5, 1);
    CfgCouple(edtWidth, UpDown1);
    line->addWidget(Label3, 1, 0);
    line->addWidget(edtWidth, 1, 1);
    line->addWidget(UpDown1, 1, 2);
    Label4 = new QLabel(QStringLiteral("Point"), GroupBox2);
    edtPoint = CfgEdit(GroupBox2, "edtPoint", "2");
    UpDown2 = CfgUpDown(GroupBox2, "UpDown2", 1, 10, 2);
    CfgCouple(edtPoint, UpDown2);
    line->addWidget(Label4, 2, 0);
    line->addWidget(edtPoint, 2, 1);
    line->addWidget(UpDown2, 2, 2);
    lblDI = new QLabel(QStringLiteral("DI Axis(%)"), GroupBox2);
    lbledtDI = CfgEdit(GroupBox2, "lbledtDI", "30");
    line->addWidget(lblDI, 3, 0);
    line->addWidget(lbledtDI, 3, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Show TagName Panel"), GroupBox2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("Show Tag CheckBox"), GroupBox2);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    line->addWidget(CheckBox1, 4, 0, 1, 3);
    line->addWidget(CheckBox2, 5, 0, 1, 3);
    pageColumn->addWidget(GroupBox2);
    pageColumn->addStretch(1);
    PageControl->addWidget(page);

    // page 2, never shown: it carries the kind and the colour
    auto* hidden = new QWidget(PageControl);
    auto* hiddenColumn = new QVBoxLayout(hidden);
    hiddenColumn->addWidget(new QLabel(QStringLiteral(" Database Connect Config "), hidden));
    cbbDBChartKind = new QComboBox(hidden);
    cbbDBChartKind->addItem(QStringLiteral("Line Graph"));
    cbbDBChartColor = new QComboBox(hidden);
    // Each entry shows the colour as a decimal number, 0xFFFFFF as "16777215", and holds the same
    // value as item data, which LoadConfig searches and StoreConfig reads.
    for (uint32_t colour : {0xFFFFFFu, 0x000000u, 0xC0C0C0u, 0x808080u, 0xF0F0F0u})
        cbbDBChartColor->addItem(QString::number(colour), colour);
    cbbDBChartColor->setEditable(true);
    edtDBChartName = new QLineEdit(hidden);
    hiddenColumn->addWidget(cbbDBChartKind);
    hiddenColumn->addWidget(cbbDBChartColor);
    hiddenColumn->addWidget(edtDBChartName);
    PageControl->addWidget(hidden);
    PageControl->addWidget(new QWidget(PageControl));
    PageControl->setCurrentIndex(0);

    // The call hands back the two buttons through btnOk and btnCancel, so it has to precede the
    // connects below, which use both pointers.
    column->addLayout(
        OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancel"), false, btnOk, btnCancel));

    // The picker must exist before setLocals, LoadTimeFields or a click on the time field, since
    // each of them uses it without a check.
    Picker = new TfrmDBTagList(this);

    connect(btnOk, &QPushButton::clicked, this, &TfrmDBGraphCfg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TfrmDBGraphCfg::Button1Click);
    // The activated signal comes only from a choice made by the user. Index changes made by
    // LoadConfig or setLocals therefore do not overwrite the format text in lbTimeType.
    connect(cbxType, qOverload<int>(&QComboBox::activated), this, &TfrmDBGraphCfg::cbxTypeChange);
    resize(316, 544);
}

TfrmDBGraphCfg::~TfrmDBGraphCfg() = default;

void TfrmDBGraphCfg::showEvent(QShowEvent* event) {
    // The caption is read again at every showing, so a name changed in the record since LoadConfig
    // appears, and a name typed before a Cancel is dropped. The other controls are left as they
    // were.
    if (FRecord)
        lbName->setText(QString::fromStdString(FRecord->Caption));
    QDialog::showEvent(event);
}

bool TfrmDBGraphCfg::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the release here, after the picker has closed. Events of other kinds,
    // and those of other objects, go on to QDialog.
    if (watched == lbeTimeField && event->type() == QEvent::MouseButtonRelease) {
        lbeTimeFieldClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Keeps the address of the texts for lbeTimeFieldClick, so the list must outlive its use by the
// dialog. It can be called again to change the language.
void TfrmDBGraphCfg::setLocals(const TTList<std::string>& texts) {
    FTexts = &texts;
    Picker->setLocals(texts);
    // Works for any control with setText, here labels, check boxes and buttons. An index for which
    // TextAt gives null leaves the present caption standing.
    auto set = [&](auto* control, int index) {
        if (const std::string* text = TextAt(texts, index))
            control->setText(QString::fromStdString(*text));
    };
    if (const std::string* text = TextAt(texts, 16))
        setWindowTitle(QString::fromStdString(*text));
    if (const std::string* text = TextAt(texts, 17))
        GroupBox1->setTitle(QString::fromStdString(*text));
    if (const std::string* text = TextAt(texts, 55))
        GroupBox2->setTitle(QString::fromStdString(*text));
    set(Label1, 18);
    set(lblDay, 77);
    set(lblHour, 19);
    set(lblMin, 20);
    set(lblSec, 21);
    set(Label2, 22);
    set(lblYMin, 23);
    set(lblYMax, 24);
    set(lblTimeType, 25);
    set(chkPointShow, 26);
    set(Label3, 27);
    set(Label4, 50);
    set(btnOk, 28);
    set(btnCancel, 29);
    set(CheckBox1, 52);
    set(CheckBox2, 53);
    // Clearing the list loses the selection, and the first entry added to an empty box becomes
    // current by itself, so the index is saved here and put back after the refill.
    const int selected = cbxType->currentIndex();
    cbxType->clear();
    // A missing text still adds an empty entry. Leaving it out would shift the later entries, and
    // their positions are what TimeFormat stores.
    for (int index : {30, 51, 31, 32, 33, 34}) {
        const std::string* text = TextAt(texts, index);
        cbxType->addItem(text ? QString::fromStdString(*text) : QString());
    }
    cbxType->setCurrentIndex(selected < cbxType->count() ? selected : -1);
}

// The record stays the caller's and is used again by showEvent and StoreConfig, so it has to live
// as long as the dialog may use it. A null record detaches the dialog: the controls keep their
// values and StoreConfig then returns null.
void TfrmDBGraphCfg::LoadConfig(TDBGraphCfg* record) {
    FRecord = record;
    if (!record)
        return;
    lbName->setText(QString::fromStdString(record->Caption));
    const int colour = cbbDBChartColor->findData(record->Colour);
    if (colour >= 0)
        cbbDBChartColor->setCurrentIndex(colour);
    else {
        // A colour outside the list gets an entry of its own, so that OK writes back the colour
        // that was loaded instead of a listed one.
        cbbDBChartColor->addItem(QString::number(record->Colour), record->Colour);
        cbbDBChartColor->setCurrentIndex(cbbDBChartColor->count() - 1);
    }
    const int kind = IntegerOrZero(record->Kind);
    // The list holds the single entry "Line Graph", so kind 0 selects it and other numbers select
    // nothing.
    cbbDBChartKind->setCurrentIndex(kind >= 0 && kind < cbbDBChartKind->count() ? kind : -1);
    lbYMax->setText(QString::fromStdString(record->YMax));
    lbYMin->setText(QString::fromStdString(record->YMin));
    lbDay->setText(QString::number(record->Span.Day));
    lbHour->setText(QString::number(record->Span.Hour));
    lbMin->setText(QString::number(record->Span.Min));
    lbSec->setText(QString::number(record->Span.Sec));
    // each up-down clips to its range and writes its edit
    auto place = [](QSpinBox* upDown, QLineEdit* edit, int value) {
        // The edit is written here as well because valueChanged is not sent when the value stays
        // the same; text typed earlier would then remain. For the line width, with a range of 1 to
        // 5, a record value of 9 sets the control to 5 and the edit to "5".
        upDown->setValue(value);
        edit->setText(QString::number(upDown->value()));
    };
    place(UpDown1, edtWidth, record->LineWidth);
    place(UpDown2, edtPoint, record->PointSize);
    place(UpDown3, edtInterval, record->Interval);
    lbledtDI->setText(QString::number(record->DIAxis));
    lbTimeType->setText(QString::fromStdString(record->TimeType));
    // The index and the format text are loaded separately, so a text typed by hand comes back as
    // typed beside the chosen entry. An index beyond the list leaves the box without a choice.
    cbxType->setCurrentIndex(record->TimeFormat < cbxType->count() ? record->TimeFormat : -1);
    chkPointShow->setChecked(record->PointShow);
    CheckBox1->setChecked(record->ShowTagName);
    CheckBox2->setChecked(record->ShowTagCheckbox);
    FTimeField = record->TimeField;
}

// Writes each setting to the record given to LoadConfig and returns it, or null when there is
// none. It does not redraw the chart; that is left to the caller.
TDBGraphCfg* TfrmDBGraphCfg::StoreConfig() {
    if (!FRecord)
        return nullptr;
    TDBGraphCfg& r = *FRecord;
    auto integer = [](const QLineEdit* edit) { return IntegerOrZero(edit->text().toStdString()); };
    r.Caption = lbName->text().toStdString();
    // An entry with item data gives its colour directly. Otherwise the text is read as a decimal
    // number, and toUInt gives 0 for text that is none.
    r.Colour = cbbDBChartColor->currentData().isValid() ? cbbDBChartColor->currentData().toUInt()
                                                        : cbbDBChartColor->currentText().toUInt();
    r.Kind = std::to_string(cbbDBChartKind->currentIndex());
    // a limit as its number ("12.5"); OK takes none that is no number
    auto limit = [](const QLineEdit* edit, const std::string& kept) {
        // btnOkClick has checked both limits before it calls StoreConfig, so the old limit is kept
        // only when other code calls StoreConfig directly.
        const std::optional<double> value = ParseReal(edit->text().toStdString());
        return value ? GeneralText(*value) : kept;
    };
    r.YMax = limit(lbYMax, r.YMax);
    r.YMin = limit(lbYMin, r.YMin);
    r.Span = TDBSpan{integer(lbDay), integer(lbHour), integer(lbMin), integer(lbSec)};
    r.TimeType = lbTimeType->text().toStdString();
    r.TimeFormat = cbxType->currentIndex();
    // Read from the control and not from its edit, so the interval stays within 1 to 10000.
    r.Interval = UpDown3->value();
    r.PointShow = chkPointShow->isChecked();
    r.LineWidth = integer(edtWidth);
    r.PointSize = integer(edtPoint);
    r.DIAxis = integer(lbledtDI);
    r.ShowTagName = CheckBox1->isChecked();
    r.ShowTagCheckbox = CheckBox2->isChecked();
    r.TimeField = FTimeField;
    return FRecord;
}

void TfrmDBGraphCfg::LoadTimeFields(const TNodeTreeModel& sourceTree) {
    Picker->FillFrom(sourceTree);
}

// Stores a borrowed pointer: the field belongs to the source tree and must stay alive while the
// dialog or the record refers to it. The edit shows table and field as "table:field".
void TfrmDBGraphCfg::ShowTimeField(TDBData_Info* field) {
    FTimeField = field;
    if (field)
        lbeTimeField->setText(QString::fromStdString(field->Table + ":" + field->FieldName));
}

// Changes only whether the four controls are enabled; they stay hidden. The fixed interval applies
// when no time field is chosen, so picking a field turns it off and clearing the field turns it
// on.
void TfrmDBGraphCfg::EnableInterval(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(edtInterval),
                       static_cast<QWidget*>(UpDown3), static_cast<QWidget*>(Label6)})
        w->setEnabled(on);
}

void TfrmDBGraphCfg::btnOkClick() {
    if (FTimeField) {
        // The minimum is checked first and the first bad limit ends the attempt. Nothing has been
        // stored by then, so the record stays whole and the dialog stays open with the wrong text
        // selected for retyping.
        for (QLineEdit* edit : {lbYMin, lbYMax}) {
            if (ParseReal(edit->text().toStdString()))
                continue;
            const std::string text = "The Y axis " + std::string(edit == lbYMin ? "minimum" : "maximum") +
                                     " \"" + edit->text().toStdString() + "\" is not a number.";
            if (ShowMessage)
                ShowMessage(text);
            else
                ShowMsgBox(QString::fromStdString(text).toHtmlEscaped().toStdString(), "OK");
            edit->setFocus();
            edit->selectAll();
            return;
        }
        // The record is written before accept ends the dialog, so code waiting for the result
        // finds the new settings in place.
        StoreConfig();
        accept();
        return;
    }
    // OK without a time field only opens the picker. Once a field is picked the user has to press
    // OK again to store the settings.
    lbeTimeFieldClick();
}

void TfrmDBGraphCfg::lbeTimeFieldClick() {
    // Hands the texts over again before each showing; before setLocals has run there are none and
    // the picker keeps its own.
    if (FTexts)
        Picker->setLocals(*FTexts);
    // Cancelling the picker keeps the field chosen before. Accepting it without a database field
    // selected clears the field, as the X button does.
    if (Picker->exec() != QDialog::Accepted)
        return;
    TDAQData_Info* node = Picker->SelectedField();
    TDBData_Info* field = node ? node->DBRecord() : nullptr;
    if (field) {
        ShowTimeField(field);
        EnableInterval(false);
    } else {
        Button1Click();
    }
}

// Serves both the X button and an accepted picker without a field. The record keeps its old time
// field until StoreConfig runs.
void TfrmDBGraphCfg::Button1Click() {
    FTimeField = nullptr;
    lbeTimeField->clear();
    EnableInterval(true);
}

// Picking a format replaces the text in lbTimeType, including one typed by hand; the user can
// still edit it afterwards.
void TfrmDBGraphCfg::cbxTypeChange(int index) {
    lbTimeType->setText(QString::fromLatin1(DBTimeFormatText(index)));
}

} // namespace lens
