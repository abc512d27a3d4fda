/*
 * Shows a chart's settings on four tabs and lets the user change them. The constructor builds the
 * widgets; ShowSettings then remembers a caller-owned config, copies it into the widgets and fills
 * the channel list from FChannels, so FChannels has to be set before that call. Most edits stay in
 * the widgets until btnOkClick writes them to the config. Two do not wait: a double-clicked colour
 * panel writes its line's colour, and the Left/Right buttons write the axis of the selected
 * channels straight into their entries. Time span, time format, axis limits and point size are not
 * copied to the config here.
 */
#include "FormGraphCfg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClsChartPlot.h"
#include "ClsDataSources.h"
#include "ClsGradient.h"
#include "ClsLensLocals.h"
#include "ClsTrendRules.h"
#include "ClsTrendSeries.h"
#include "ClsViewText.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

// Item data role on column 0 that holds the row's TDAQData_Info as a void pointer. The row does
// not own the entry, so the entries have to outlive the rows that point to them.
constexpr int PointerRole = Qt::UserRole + 1;

// The name becomes the Qt object name, by which the widget can be found from outside, so it is not
// display text. The parent owns the new widget and deletes it.
QLineEdit* Edit(QWidget* parent, const char* name, const char* text) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QLabel* Label(QWidget* parent, const char* text) {
    return new QLabel(QString::fromUtf8(text), parent);
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QString Fixed2(double value) {
    return QString::fromStdString(FixedText(value, 2, 10));
}

} // namespace

// Reads the number back from the dynamic property, not from the style sheet, so the value returns
// exactly as it was set. A panel that never had a colour set gives 0.
int32_t PanelColour(const QFrame* panel) {
    return panel->property("colour").toInt();
}

// The property holds the value and the style sheet only displays it; both have to change together,
// otherwise btnOkClick would store a colour other than the one on screen.
void SetPanelColour(QFrame* panel, int32_t colour) {
    panel->setProperty("colour", colour);
    panel->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border: 1px solid gray; }").arg(QvColor(colour).name()));
}

TfrmGraphCfg::TfrmGraphCfg(QWidget* owner) : QDialog(owner) {
    setObjectName(QString::fromLatin1(DialogName));
    setWindowTitle(QStringLiteral("Graph Config"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* column = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages have to exist before the BuildPage methods run, since each of those takes its
    // parent from Pages.
    for (size_t i = 0; i < Pages.size(); ++i) {
        Pages[i] = new QWidget(PageControl1);
        Pages[i]->setAutoFillBackground(true);
        Pages[i]->setPalette(white);
    }
    PageControl1->addTab(Pages[0], QStringLiteral("General"));
    PageControl1->addTab(Pages[1], QStringLiteral("Y Axis"));
    PageControl1->addTab(Pages[2], QStringLiteral("Legend"));
    PageControl1->addTab(Pages[3], QStringLiteral("Report"));
    BuildPageGeneral();
    BuildPageAxes();
    BuildPageLegend();
    BuildPageReport();
    column->addWidget(PageControl1, 1);
    // OkCancelRow fills in btnOk and btnCancel, so the connections to them can only be made after
    // this call.
    column->addLayout(
        OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancel"), true, btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &TfrmGraphCfg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Colour selection goes through a replaceable function, so a caller can supply an answer
    // without opening the modal colour dialog. QColorDialog returns an invalid colour when it is
    // cancelled, which becomes an empty optional here.
    ChooseColour = [this](const QColor& preset) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(preset, this);
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    };
    // Taken after all pages are built so that the hint covers their contents. The fixed size is
    // the larger of the minimum and the hint in each direction: a hint of 400 by 600 gives 400 by
    // 635.
    const QSize hint = sizeHint();
    setFixedSize(std::max(372, hint.width()), std::max(635, hint.height()));
}

TfrmGraphCfg::~TfrmGraphCfg() = default;

void TfrmGraphCfg::BuildPageGeneral() {
    QWidget* page = Pages[0];
    auto* column = new QVBoxLayout(page);
    auto* name = new QHBoxLayout;
    lblName = Label(page, "Graph Name");
    edtName = Edit(page, "edtName", "Graph");
    name->addWidget(lblName);
    name->addWidget(edtName, 1);
    column->addLayout(name);

    gbAxis = new QGroupBox(QStringLiteral("Axis Setting"), page);
    auto* axis = new QGridLayout(gbAxis);
    lblTimeAxis = Label(gbAxis, "Time Axis");
    axis->addWidget(lblTimeAxis, 0, 0, 1, 6);
    lblHour = Label(gbAxis, "Hour");
    lblMin = Label(gbAxis, "Min");
    lblSec = Label(gbAxis, "Sec");
    edtHour = Edit(gbAxis, "edtHour", "0");
    edtMin = Edit(gbAxis, "edtMin", "1");
    edtSec = Edit(gbAxis, "edtSec", "0");
    // The counter runs on through the pairs, giving the hour label and edit columns 0 and 1,
    // minutes 2 and 3, seconds 4 and 5. That makes the grid six columns wide, which is why
    // full-width rows span 6.
    int c = 0;
    for (auto [label, edit] : {std::pair{lblHour, edtHour}, {lblMin, edtMin}, {lblSec, edtSec}}) {
        axis->addWidget(label, 1, c++);
        axis->addWidget(edit, 1, c++);
    }
    lblFormat = Label(gbAxis, "Format");
    edtFormat = Edit(gbAxis, "edtFormat", "hh.nn");
    cbxType = new QComboBox(gbAxis);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    axis->addWidget(lblFormat, 2, 0);
    axis->addWidget(edtFormat, 2, 1, 1, 2);
    axis->addWidget(cbxType, 2, 3, 1, 3);
    cbxShowPoint = Check(gbAxis, "cbxShowPoint", "Show Point");
    axis->addWidget(cbxShowPoint, 3, 0, 1, 6);
    lblLineWidth = Label(gbAxis, "Line Width");
    udLineWidth = new QSpinBox(gbAxis);
    udLineWidth->setObjectName(QStringLiteral("udLineWidth"));
    // The spin box clamps to its range, so a line width of 8 set from code ends up as 5 without
    // any message.
    udLineWidth->setRange(1, 5);
    udLineWidth->setValue(1);
    lblPointSize = Label(gbAxis, "Point Size");
    udPointSize = new QSpinBox(gbAxis);
    udPointSize->setObjectName(QStringLiteral("udPointSize"));
    udPointSize->setRange(1, 10);
    udPointSize->setValue(2);
    axis->addWidget(lblLineWidth, 4, 0, 1, 2);
    axis->addWidget(udLineWidth, 4, 2);
    axis->addWidget(lblPointSize, 4, 3, 1, 2);
    axis->addWidget(udPointSize, 4, 5);
    lblDIAxis = Label(gbAxis, "DI Axis(%)");
    edtDIAxis = Edit(gbAxis, "edtDIAxis", "30");
    axis->addWidget(lblDIAxis, 5, 0, 1, 2);
    axis->addWidget(edtDIAxis, 5, 2);
    column->addWidget(gbAxis);
    // The combo box is still empty here. Adding its first item moves the current index from -1 to
    // 0 and already fires this signal, which overwrites edtFormat; a format text of one's own
    // therefore has to be set after the items and the index.
    connect(cbxType, &QComboBox::currentIndexChanged, this, &TfrmGraphCfg::cbxTypeChange);

    gbAux = new QGroupBox(QStringLiteral("Reference Line"), page);
    auto* aux = new QGridLayout(gbAux);
    lblYValue = Label(gbAux, "Y Value");
    lblColor = Label(gbAux, "Color");
    lblWidth = Label(gbAux, "Width");
    aux->addWidget(lblYValue, 0, 1);
    aux->addWidget(lblColor, 0, 2);
    aux->addWidget(lblWidth, 0, 3);
    const char* rows[3] = {"Upper Limit", "Standard", "Lower Limit"};
    const char* names[3] = {"Upper", "Standard", "Lower"};
    // Row i of this table belongs to Lines[i] of the config: 0 upper limit, 1 standard, 2 lower
    // limit. The same index is used by ShowSettings, PanelDoubleClick and btnOkClick, so the order
    // must not change in one place alone.
    for (int i = 0; i < 3; ++i) {
        // The joined name is a temporary string that lives until the end of the whole statement,
        // long enough for Check to copy it into the object name.
        cbxAuxShow[size_t(i)] = Check(gbAux, (std::string("cbx") + names[i]).c_str(), rows[i]);
        edtAuxY[size_t(i)] = Edit(gbAux, (std::string("edt") + names[i] + "Y").c_str(), "0");
        auto* panel = new QFrame(gbAux);
        panel->setObjectName(QStringLiteral("pnl%1").arg(QString::fromLatin1(names[i])));
        panel->setToolTip(QStringLiteral("Line Color"));
        // The tag carries the reference line's index to eventFilter, which passes it on to
        // PanelDoubleClick.
        panel->setProperty("tag", i);
        panel->setMinimumSize(40, 20);
        SetPanelColour(panel, 0);
        // QFrame has no double-click signal, so the dialog watches the panel's events itself.
        panel->installEventFilter(this);
        pnlAux[size_t(i)] = panel;
        edtAuxWidth[size_t(i)] = Edit(gbAux, (std::string("edt") + names[i] + "Width").c_str(), "2");
        aux->addWidget(cbxAuxShow[size_t(i)], i + 1, 0);
        aux->addWidget(edtAuxY[size_t(i)], i + 1, 1);
        aux->addWidget(panel, i + 1, 2);
        aux->addWidget(edtAuxWidth[size_t(i)], i + 1, 3);
    }
    column->addWidget(gbAux);
    cbxShowTagName = Check(page, "cbxShowTagName", "Show TagName Panel");
    cbxShowTagCheck = Check(page, "cbxShowTagCheck", "Show Tag CheckBox");
    column->addWidget(cbxShowTagName);
    column->addWidget(cbxShowTagCheck);
    column->addStretch(1);
}

void TfrmGraphCfg::BuildPageAxes() {
    QWidget* page = Pages[1];
    auto* column = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    lblLeft = Label(page, "Left");
    lblRight = Label(page, "Right");
    QFont bold = lblLeft->font();
    bold.setBold(true);
    lblLeft->setFont(bold);
    lblRight->setFont(bold);
    lblLeftMin = Label(page, "Min");
    lblLeftMax = Label(page, "Max");
    lblRightMin = Label(page, "Min");
    lblRightMax = Label(page, "Max");
    lblLeftTitle = Label(page, "Unit");
    lblRightTitle = Label(page, "Unit");
    edtLeftMin = Edit(page, "edtLeftMin", "-50");
    edtLeftMax = Edit(page, "edtLeftMax", "50");
    edtRightMin = Edit(page, "edtRightMin", "-50");
    edtRightMax = Edit(page, "edtRightMax", "50");
    edtLeftTitle = Edit(page, "edtLeftTitle", "");
    edtRightTitle = Edit(page, "edtRightTitle", "");
    cbxLeftAuto = Check(page, "cbxLeftAuto", "Auto Range");
    cbxRightAuto = Check(page, "cbxRightAuto", "Auto Range");
    cbxLeftInvert = Check(page, "cbxLeftInvert", "Invert");
    cbxRightInvert = Check(page, "cbxRightInvert", "Invert");
    bvlSeparator = new QFrame(page);
    bvlSeparator->setObjectName(QStringLiteral("bvlSeparator"));
    bvlSeparator->setFrameShape(QFrame::VLine);
    bvlSeparator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(lblLeft, 0, 0, 1, 2);
    grid->addWidget(lblLeftMin, 1, 0);
    grid->addWidget(edtLeftMin, 1, 1);
    grid->addWidget(lblLeftMax, 2, 0);
    grid->addWidget(edtLeftMax, 2, 1);
    grid->addWidget(lblLeftTitle, 3, 0);
    grid->addWidget(edtLeftTitle, 3, 1);
    grid->addWidget(cbxLeftAuto, 4, 0, 1, 2);
    grid->addWidget(cbxLeftInvert, 5, 0, 1, 2);
    // The separator takes column 2 over all six rows, between the left axis fields in columns 0
    // and 1 and the right axis fields in columns 3 and 4.
    grid->addWidget(bvlSeparator, 0, 2, 6, 1);
    grid->addWidget(lblRight, 0, 3, 1, 2);
    grid->addWidget(lblRightMin, 1, 3);
    grid->addWidget(edtRightMin, 1, 4);
    grid->addWidget(lblRightMax, 2, 3);
    grid->addWidget(edtRightMax, 2, 4);
    grid->addWidget(lblRightTitle, 3, 3);
    grid->addWidget(edtRightTitle, 3, 4);
    grid->addWidget(cbxRightAuto, 4, 3, 1, 2);
    grid->addWidget(cbxRightInvert, 5, 3, 1, 2);
    column->addLayout(grid);
    vst = new QTreeWidget(page);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setColumnCount(4);
    vst->setHeaderLabels(
        {QStringLiteral("No"), QStringLiteral("Tag Name"), QStringLiteral("Type"), QStringLiteral("Axis")});
    vst->setRootIsDecorated(false);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->header()->resizeSection(0, 40);
    vst->header()->resizeSection(1, 150);
    column->addWidget(vst, 1);
    RadioGroup1 = new QGroupBox(page);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* radios = new QHBoxLayout(RadioGroup1);
    rbLeft = new QRadioButton(QStringLiteral("Left"), RadioGroup1);
    rbRight = new QRadioButton(QStringLiteral("Right"), RadioGroup1);
    radios->addWidget(rbLeft);
    radios->addWidget(rbRight);
    column->addWidget(RadioGroup1);
    // The button ids are the values stored in an entry's Axis, 0 for left and 1 for right, and
    // RadioGroup1Click writes them unchanged.
    auto* group = new QButtonGroup(this);
    group->addButton(rbLeft, 0);
    group->addButton(rbRight, 1);
    // idClicked is sent for clicks and not for setChecked. The handler below can therefore show
    // the current row's axis without writing that axis to the other selected rows.
    connect(group, &QButtonGroup::idClicked, this, &TfrmGraphCfg::RadioGroup1Click);
    // Makes the radio buttons follow the current row. The item is null when the list has no
    // current row, for instance after it was emptied, and the buttons then keep their state.
    connect(vst, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        const auto* entry = static_cast<const TDAQData_Info*>(item->data(0, PointerRole).value<void*>());
        (entry && entry->Axis != 0 ? rbRight : rbLeft)->setChecked(true);
    });
}

void TfrmGraphCfg::BuildPageLegend() {
    QWidget* page = Pages[2];
    auto* column = new QVBoxLayout(page);
    rgPosition = new QGroupBox(QStringLiteral("Position"), page);
    rgPosition->setObjectName(QStringLiteral("rgPosition"));
    auto* radios = new QVBoxLayout(rgPosition);
    // The order is the numbering of LegendPosition, 0 left to 3 bottom; ShowSettings and
    // PositionIndex both rely on it. The buttons exclude each other because they share the parent
    // rgPosition.
    const char* names[4] = {"Left", "Right", "Top", "Bottom"};
    for (size_t i = 0; i < 4; ++i) {
        rbPosition[i] = new QRadioButton(QString::fromLatin1(names[i]), rgPosition);
        radios->addWidget(rbPosition[i]);
    }
    rbPosition[2]->setChecked(true);
    column->addWidget(rgPosition);
    cbxCustom = Check(page, "cbxCustom", "Custom");
    column->addWidget(cbxCustom);
    auto* place = new QFormLayout;
    edtLegendLeft = Edit(page, "edtLegendLeft", "0");
    edtLegendTop = Edit(page, "edtLegendTop", "0");
    place->addRow(QStringLiteral("Left"), edtLegendLeft);
    place->addRow(QStringLiteral("Top"), edtLegendTop);
    column->addLayout(place);
    column->addStretch(1);
}

void TfrmGraphCfg::BuildPageReport() {
    auto* column = new QVBoxLayout(Pages[3]);
    cbxIncludeDateTime = Check(Pages[3], "cbxIncludeDateTime", "include datetime");
    column->addWidget(cbxIncludeDateTime);
    column->addStretch(1);
}

// Uses the fallback both before setLocals was called and when TextAt finds no text for the index,
// so callers always get a string to show.
QString TfrmGraphCfg::Text(int index, const char* fallback) const {
    if (const std::string* text = FTexts ? TextAt(*FTexts, index) : nullptr)
        return QString::fromStdString(*text);
    return QString::fromUtf8(fallback);
}

// Keeps a pointer to the list instead of a copy, so the list must live as long as the dialog uses
// it. Channel rows already in the list keep their old axis word until PaintChannelRow runs for
// them again.
void TfrmGraphCfg::setLocals(const TTList<std::string>& texts) {
    FTexts = &texts;
    QStringList headers;
    headers << QStringLiteral("No") << Text(9, "Tag Name") << Text(10, "Type") << Text(71, "Axis");
    vst->setHeaderLabels(headers);
    cbxLeftInvert->setText(Text(72, "Invert"));
    cbxRightInvert->setText(Text(72, "Invert"));
    rbLeft->setText(Text(68, "Left"));
    rbRight->setText(Text(69, "Right"));
}

// Keeps the pointer for PanelDoubleClick and btnOkClick, so the config must stay alive until the
// dialog has closed. Nothing is written to it here.
void TfrmGraphCfg::ShowSettings(TGraphConfig* config) {
    FConfig = config;
    for (size_t i = 0; i < 3; ++i) {
        const TReferenceLine& line = config->Lines[i];
        cbxAuxShow[i]->setChecked(line.Shown);
        edtAuxY[i]->setText(Fixed2(line.Y));
        SetPanelColour(pnlAux[i], line.Colour);
        edtAuxWidth[i]->setText(QString::number(line.Width));
    }
    edtLeftTitle->setText(QString::fromStdString(config->LeftTitle));
    edtRightTitle->setText(QString::fromStdString(config->RightTitle));
    cbxLeftAuto->setChecked(config->LeftAuto);
    cbxRightAuto->setChecked(config->RightAuto);
    cbxLeftInvert->setChecked(config->LeftInverted);
    cbxRightInvert->setChecked(config->RightInverted);
    // A position outside 0 to 3, such as the -1 that PositionIndex gives for no choice, leaves the
    // buttons as they are and keeps the array index in range.
    if (config->LegendPosition >= 0 && config->LegendPosition < 4)
        rbPosition[size_t(config->LegendPosition)]->setChecked(true);
    cbxCustom->setChecked(config->LegendCustom);
    edtLegendLeft->setText(QString::number(config->LegendLeft));
    edtLegendTop->setText(QString::number(config->LegendTop));
    cbxIncludeDateTime->setChecked(config->ReportDateTime);
    FillChannelList();
}

// Rebuilds the list from scratch, so row i always stands for channel i. Without a channel list it
// just ends up empty. Repainting is off meanwhile to avoid drawing each added row.
void TfrmGraphCfg::FillChannelList() {
    vst->setUpdatesEnabled(false);
    vst->clear();
    if (FChannels)
        for (int i = 0; i < FChannels->count; ++i) {
            TDAQData_Info* entry = (*FChannels)[i];
            // Constructing the item with the tree as parent appends it at once, which
            // PaintChannelRow needs because it looks the row up by number.
            auto* item = new QTreeWidgetItem(vst);
            item->setData(0, PointerRole, QVariant::fromValue(static_cast<void*>(entry)));
            item->setText(0, QString::number(i + 1));
            // Entries of type stH4LS get only their number and axis; the name and type cells stay
            // empty.
            if (entry->Type != stH4LS) {
                item->setText(1, QString::fromStdString(TrendCell(*entry, 3, i + 1, false, {})));
                item->setText(2, QString::fromStdString(TrendCell(*entry, 4, i + 1, false, {})));
            }
            PaintChannelRow(i);
        }
    vst->setUpdatesEnabled(true);
}

// Shows the entry's current axis, so it has to be called after each change of Axis. Any nonzero
// axis reads as right, while the red text is for the value 1 alone. The default brush gives the
// row its normal colour back after a switch to left.
void TfrmGraphCfg::PaintChannelRow(int row) {
    QTreeWidgetItem* item = vst->topLevelItem(row);
    const auto* entry = static_cast<const TDAQData_Info*>(item->data(0, PointerRole).value<void*>());
    const bool right = entry->Axis != 0;
    item->setText(3, right ? Text(69, "Right") : Text(68, "Left"));
    for (int c = 0; c < 4; ++c)
        item->setForeground(c, entry->Axis == 1 ? QBrush(Qt::red) : QBrush());
}

// A dialog object shown a second time starts on the first tab again instead of the one last used.
void TfrmGraphCfg::showEvent(QShowEvent* event) {
    PageControl1->setCurrentIndex(0);
    rbLeft->setText(Text(68, "Left"));
    rbRight->setText(Text(69, "Right"));
    QDialog::showEvent(event);
}

void TfrmGraphCfg::cbxTypeChange() {
    const int index = cbxType->currentIndex();
    // The index is -1 when the combo box has no selection, for example after it was cleared; the
    // typed format then stays.
    if (index < 0)
        return;
    edtFormat->setText(QString::fromLatin1(TimeFormatText(index)));
}

// Handles double clicks on the three colour panels and consumes them by returning true. Everything
// else goes on to QDialog, so the panels' other events work as usual.
bool TfrmGraphCfg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick)
        for (QFrame* panel : pnlAux)
            if (watched == panel) {
                PanelDoubleClick(panel->property("tag").toInt());
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// Does nothing before ShowSettings has supplied a config or for a tag outside the three lines. The
// dialog is preset with the line's stored colour; a cancelled choice or an unset ChooseColour
// changes nothing.
void TfrmGraphCfg::PanelDoubleClick(int tag) {
    if (!FConfig || tag < 0 || tag > 2)
        return;
    TReferenceLine& line = FConfig->Lines[size_t(tag)];
    const std::optional<QColor> chosen = ChooseColour ? ChooseColour(QvColor(line.Colour)) : std::nullopt;
    if (!chosen)
        return;
    // Packs the colour with red in the lowest byte, then green, then blue. Shifts bind tighter
    // than the or, so red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    const int32_t colour = chosen->red() | chosen->green() << 8 | chosen->blue() << 16;
    SetPanelColour(pnlAux[size_t(tag)], colour);
    line.Colour = colour;
}

// Applies the axis to every selected row, not just the current one, and writes it into the channel
// entries immediately. With nothing selected the click only moves the radio button.
void TfrmGraphCfg::RadioGroup1Click(int axis) {
    vst->setUpdatesEnabled(false);
    for (QTreeWidgetItem* item : vst->selectedItems()) {
        auto* entry = static_cast<TDAQData_Info*>(item->data(0, PointerRole).value<void*>());
        entry->Axis = axis;
        PaintChannelRow(vst->indexOfTopLevelItem(item));
    }
    vst->setUpdatesEnabled(true);
}

// Inverse of the button choice in ShowSettings: the index of the checked button, or -1 when none
// is checked.
int TfrmGraphCfg::PositionIndex() const {
    for (size_t i = 0; i < rbPosition.size(); ++i)
        if (rbPosition[i]->isChecked())
            return int(i);
    return -1;
}

// Runs the writing in a lambda so that its early return skips only the remaining fields; accept
// still closes the dialog with OK. If the second line's Y is no number, the first line is fully
// stored, the second has only its Shown flag updated, and titles, axes and legend keep their old
// values.
void TfrmGraphCfg::btnOkClick() {
    if (FConfig) {
        TGraphConfig& c = *FConfig;
        // In the dialog's order; the first value that does not convert ends the writing.
        [&] {
            for (size_t i = 0; i < 3; ++i) {
                TReferenceLine& line = c.Lines[i];
                line.Shown = cbxAuxShow[i]->isChecked();
                const std::optional<double> y = ParseReal(edtAuxY[i]->text().toStdString());
                if (!y)
                    return;
                line.Y = *y;
                line.Colour = PanelColour(pnlAux[i]);
                // Unlike Y, a width that is no integer does not stop the writing but becomes 2,
                // the edit field's initial value. The legend's left and top below fall back to 0
                // in the same way.
                line.Width = ParseInt(edtAuxWidth[i]->text().toStdString()).value_or(2);
            }
            c.LeftTitle = edtLeftTitle->text().toStdString();
            c.RightTitle = edtRightTitle->text().toStdString();
            c.LeftAuto = cbxLeftAuto->isChecked();
            c.RightAuto = cbxRightAuto->isChecked();
            c.LeftInverted = cbxLeftInvert->isChecked();
            c.RightInverted = cbxRightInvert->isChecked();
            c.LegendPosition = PositionIndex();
            c.LegendCustom = cbxCustom->isChecked();
            c.LegendLeft = ParseInt(edtLegendLeft->text().toStdString()).value_or(0);
            c.LegendTop = ParseInt(edtLegendTop->text().toStdString()).value_or(0);
            c.ReportDateTime = cbxIncludeDateTime->isChecked();
        }();
    }
    accept();
}

} // namespace lens
