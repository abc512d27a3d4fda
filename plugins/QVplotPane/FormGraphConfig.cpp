/*
 * Shows a modal settings dialog for a graph and edits a working copy of the settings, held in
 * config and rows. The constructor builds the pages, SetTexts replaces the built-in captions, and
 * LoadConfig copies the settings in and fills the fields. Colours, bands and row axes are written
 * to the copies as soon as they are edited, while the remaining fields are read by btnOkClick,
 * which takes over nothing until the numbers convert. Lists address config and rows by position,
 * so the visible order and the stored order have to stay the same.
 */
#include "FormGraphConfig.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClsDAQRowModel.h"
#include "ClsFormControls.h"
#include "ClsGradient.h"
#include "FormMsg.h"

// A static, assignable function shared by all panels: replacing it changes the colour choice for
// each of them. The default returns an invalid colour when the user cancels, and
// mouseDoubleClickEvent relies on that.
std::function<QColor(const QColor&)> TColorPanel::ChooseColor = [](const QColor& initial) {
    return QColorDialog::getColor(initial);
};

TColorPanel::TColorPanel(QWidget* parent, const char* name, int tag) : QFrame(parent), tag(tag) {
    setObjectName(name);
    setFrameShape(QFrame::Box);
    setMinimumSize(40, 18);
    setAutoFillBackground(true);
    SetColor(0);
}

// Stores and paints the colour without emitting ColorChosen, so LoadConfig, ShowBand and ShowTheme
// can fill the panels without writing back into the settings.
void TColorPanel::SetColor(TColor c) {
    color = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, QvColor(c));
    setPalette(p);
}

void TColorPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    QFrame::mouseDoubleClickEvent(event);
    // An empty ChooseColor and a cancelled choice both end as an invalid colour: the panel keeps
    // its colour and no signal goes out. Otherwise the colour is stored before ColorChosen is
    // emitted, so a receiver that asks the panel sees the new value.
    const QColor chosen = ChooseColor ? ChooseColor(QvColor(color)) : QColor();
    if (!chosen.isValid())
        return;
    SetColor(QvColorValue(chosen));
    emit ColorChosen(color);
}

namespace {

QString Fixed2(double value) {
    return QString::fromStdString(FixedText(value, 2));
}

const char* const PointStyles[9] = {"Square",  "Circle",        "Triangle",       "Down Triangle", "Diamond",
                                    "Nothing", "Left Triangle", "Right Triangle", "Hexagon"};

} // namespace

TfrmGraphCfg::TfrmGraphCfg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmGraphCfg");
    setWindowTitle(QString::fromUtf8("\uADF8\uB798\uD504 \uC124\uC815"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    pgMain = new QTabWidget(this);
    pgMain->setObjectName("pgMain");
    pgMain->addTab(BuildGeneralPage(), QString::fromUtf8("\uC77C\uBC18\uC124\uC815"));
    pgMain->addTab(BuildAxisPage(), "Y Axis");
    pgMain->addTab(BuildToolPage(), "Tool");
    pgMain->addTab(BuildThemePage(), "Graph");
    // Page 3 is hidden but still built, because SetTexts, LoadConfig, ShowTheme and btnOkClick use
    // its widgets.
    pgMain->setTabVisible(3, false);
    layout->addWidget(pgMain);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    LMDButton1 = new QPushButton("Cancel", this);
    LMDButton1->setObjectName("LMDButton1");
    buttons->addWidget(btnOk);
    buttons->addWidget(LMDButton1);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (btnOkClick())
            accept();
    });
    connect(LMDButton1, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

QWidget* TfrmGraphCfg::BuildGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet3");
    auto* layout = new QVBoxLayout(page);
    auto* axis = new QGroupBox("Axis", page);
    axis->setObjectName("GroupBox1");
    auto* grid = new QGridLayout(axis);
    cbbTabControl = new QComboBox(axis);
    cbbTabControl->setObjectName("cbbTabControl");
    cbbTabControl->addItems({QString::fromUtf8("\uC2DC\uAC04\uCD95 \uC124\uC815"),
                             QString::fromUtf8("\uBC84\uD37C \uB370\uC774\uD130")});
    // The mode is shown but not chosen here: it comes from LoadConfig, and btnOkClick reads it
    // back from the visible page of pgAxisMode.
    cbbTabControl->setEnabled(false);
    grid->addWidget(cbbTabControl, 0, 0, 1, 4);
    pgAxisMode = new QStackedWidget(axis);
    auto* timePage = new QWidget;
    auto* timeLayout = new QHBoxLayout(timePage);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    lbHour = NamedEdit(timePage, "lbHour", "0");
    lbMin = NamedEdit(timePage, "lbMin", "1");
    lbSec = NamedEdit(timePage, "lbSec", "0");
    const char* units[3] = {"Hour", "Min", "Sec"};
    QLineEdit* timeEdits[3] = {lbHour, lbMin, lbSec};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(units[i], timePage);
        // The object names are lookup keys: SetTexts finds lbUnit0 to lbUnit2 with findChild, so
        // renaming one would leave its caption untranslated.
        label->setObjectName(QString("lbUnit%1").arg(i));
        timeLayout->addWidget(timeEdits[i]);
        timeLayout->addWidget(label);
    }
    auto* bufferPage = new QWidget;
    auto* bufferLayout = new QHBoxLayout(bufferPage);
    bufferLayout->setContentsMargins(0, 0, 0, 0);
    lbXMin = NamedEdit(bufferPage, "lbXMin", "0");
    lbXMax = NamedEdit(bufferPage, "lbXMax", "100");
    lbSimpleXTitle = NamedEdit(bufferPage, "lbSimpleXTitle", "X");
    bufferLayout->addWidget(new QLabel("Min", bufferPage));
    bufferLayout->addWidget(lbXMin);
    bufferLayout->addWidget(new QLabel("Max", bufferPage));
    bufferLayout->addWidget(lbXMax);
    bufferLayout->addWidget(lbSimpleXTitle);
    // Page 0 is the time window and page 1 the buffer range; LoadConfig, the mode handler below
    // and btnOkClick count on this order.
    pgAxisMode->addWidget(timePage);
    pgAxisMode->addWidget(bufferPage);
    grid->addWidget(pgAxisMode, 1, 0, 1, 4);
    auto* formatLabel = new QLabel("Time Format", axis);
    formatLabel->setObjectName("lbTimeTypeCaption");
    grid->addWidget(formatLabel, 2, 0);
    cbxType = new QComboBox(axis);
    cbxType->setObjectName("cbxType");
    // The position in this list is what Format_Idx stores and what TimeFormatText takes; SetTexts
    // replaces the captions one for one, so the order has to stay.
    cbxType->addItems(
        {QString::fromUtf8("\uC77C\uC2DC\uBD84(dd.hh.nn)"), QString::fromUtf8("\uC2DC\uBD84(hh.nn)"),
         QString::fromUtf8("\uC2DC\uBD84\uCD08(hh.nn.ss)"), QString::fromUtf8("\uBD84\uCD08(nn.ss)"),
         QString::fromUtf8("\uBD84\uCD08\uBC00\uB9AC(nn.ss.zzz)")});
    grid->addWidget(cbxType, 2, 1);
    lbTimeType = new QLabel("hh:nn:ss", axis);
    lbTimeType->setObjectName("lbTimeType");
    grid->addWidget(lbTimeType, 2, 2);
    chkPointShow = NamedCheck(axis, "chkPointShow", "Point");
    grid->addWidget(chkPointShow, 3, 0);
    cbxPointStyle = new QComboBox(axis);
    cbxPointStyle->setObjectName("cbxPointStyle");
    for (const char* style : PointStyles)
        cbxPointStyle->addItem(style);
    grid->addWidget(cbxPointStyle, 3, 1);
    auto* lineLabel = new QLabel("Line", axis);
    lineLabel->setObjectName("lbLine");
    grid->addWidget(lineLabel, 4, 0);
    UpDown1 = new QSpinBox(axis);
    UpDown1->setObjectName("Edit1");
    // A spin box limits what it is given: a loaded LineThick of 8 shows as 5, and OK then stores
    // 5. The point size is held to 1 to 10 in the same way.
    UpDown1->setRange(1, 5);
    grid->addWidget(UpDown1, 4, 1);
    auto* pointLabel = new QLabel("Point Size", axis);
    pointLabel->setObjectName("lbPoint");
    grid->addWidget(pointLabel, 4, 2);
    UpDown2 = new QSpinBox(axis);
    UpDown2->setObjectName("edtPoint");
    UpDown2->setRange(1, 10);
    grid->addWidget(UpDown2, 4, 3);
    cbxShowData = NamedCheck(axis, "cbxShowData", "Data");
    grid->addWidget(cbxShowData, 5, 0);
    auto* diLabel = new QLabel("Digital Axis(%)", axis);
    diLabel->setObjectName("lbDigitalAxis");
    grid->addWidget(diLabel, 5, 1);
    lbledtDI = NamedEdit(axis, "lbledtDI", "30");
    grid->addWidget(lbledtDI, 5, 2);
    layout->addWidget(axis);

    auto* aux = new QGroupBox(QString::fromUtf8("\uBCF4\uC870\uC120"), page);
    aux->setObjectName("GroupBox2");
    auto* auxGrid = new QGridLayout(aux);
    const char* checkNames[3] = {"cbxUpper", "cbxStd", "cbxLower"};
    const char* captions[3] = {"\uC0C1\uD55C\uC120", "\uAE30\uC900\uC120", "\uD558\uD55C\uC120"};
    const char* editNames[3] = {"edtUpper", "edtStd", "edtLower"};
    const char* panelNames[3] = {"pnlUpper", "pnlStd", "pnlLower"};
    const char* widthNames[3] = {"edtUpperW", "edtStdW", "edtLowerW"};
    const char* headers[3] = {"Y", "Color", "Width"};
    for (int c = 0; c < 3; ++c) {
        auto* header = new QLabel(headers[c], aux);
        header->setObjectName(QString("lbAuxHeader%1").arg(c));
        auxGrid->addWidget(header, 0, c + 1);
    }
    // Row 0 holds the column headers, so line i sits in row i + 1. The index i is also the
    // position in config.Aux, which ties the names, the widgets and the settings of a line
    // together.
    for (int i = 0; i < AuxLineCount; ++i) {
        cbxAux[i] = NamedCheck(aux, checkNames[i], QString::fromUtf8(captions[i]));
        edtAux[i] = NamedEdit(aux, editNames[i], "0.00");
        pnlAux[i] = new TColorPanel(aux, panelNames[i], i);
        edtAuxW[i] = NamedEdit(aux, widthNames[i], "2");
        auxGrid->addWidget(cbxAux[i], i + 1, 0);
        auxGrid->addWidget(edtAux[i], i + 1, 1);
        auxGrid->addWidget(pnlAux[i], i + 1, 2);
        auxGrid->addWidget(edtAuxW[i], i + 1, 3);
        connect(pnlAux[i], &TColorPanel::ColorChosen, this, [this, i](TColor c) { config.Aux[i].Color = c; });
    }
    const char* changeNames[2] = {"CheckBox1", "CheckBox3"};
    const char* changePanels[2] = {"Panel1", "Panel3"};
    // The upper and the lower line alone have a change colour, so k is mapped to the line's index
    // first: k 0 is auxUpper and k 1 is auxLower. LoadConfig and btnOkClick use the same mapping.
    for (int k = 0; k < 2; ++k) {
        const int line = k == 0 ? auxUpper : auxLower;
        chkChange[k] = NamedCheck(aux, changeNames[k], "Change");
        pnlChange[k] = new TColorPanel(aux, changePanels[k], line);
        auxGrid->addWidget(chkChange[k], line + 1, 4);
        auxGrid->addWidget(pnlChange[k], line + 1, 5);
        connect(pnlChange[k], &TColorPanel::ColorChosen, this,
                [this, line](TColor c) { config.Aux[line].ChangeColor = c; });
    }
    layout->addWidget(aux);

    // The label follows the chosen format and is what TimeFormat returns, so code that sets the
    // combo box without wanting a new format has to block this signal.
    connect(cbxType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { lbTimeType->setText(TimeFormatText(index)); });
    connect(chkPointShow, &QCheckBox::toggled, this, [this](bool on) {
        UpDown2->setEnabled(on);
        cbxPointStyle->setEnabled(on);
    });
    connect(cbbTabControl, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int mode) {
        pgAxisMode->setCurrentIndex(mode == xmBuffer ? 1 : 0);
        lbTimeType->setEnabled(mode != xmBuffer);
        cbxType->setEnabled(mode != xmBuffer);
    });
    return page;
}

QWidget* TfrmGraphCfg::BuildAxisPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet4");
    auto* layout = new QVBoxLayout(page);
    auto* axes = new QGridLayout;
    // Builds one side's group of fields. The pointer members come in by reference, so the same
    // code fills the left set and the right set.
    auto makeAxis = [&](int column, const char* title, const char* autoName, const char* minName,
                        const char* maxName, const char* unitName, const char* invertName,
                        const char* gridName, QCheckBox*& autoBox, QLineEdit*& minEdit, QLineEdit*& maxEdit,
                        QLineEdit*& unitEdit, QCheckBox*& invertBox, QLineEdit*& gridEdit) {
        auto* box = new QGroupBox(title, page);
        auto* form = new QFormLayout(box);
        autoBox = NamedCheck(box, autoName, "Auto Range");
        minEdit = NamedEdit(box, minName, "-50");
        maxEdit = NamedEdit(box, maxName, "50");
        unitEdit = NamedEdit(box, unitName);
        invertBox = NamedCheck(box, invertName, "Invert");
        gridEdit = NamedEdit(box, gridName, "0");
        form->addRow(autoBox);
        // addRow with a text creates the label itself; SetTexts finds it again through
        // labelForField.
        form->addRow("Min", minEdit);
        form->addRow("Max", maxEdit);
        form->addRow("Unit", unitEdit);
        form->addRow(invertBox);
        form->addRow("Grid", gridEdit);
        axes->addWidget(box, 0, column);
    };
    makeAxis(0, "Left", "cbxLeftAxis", "lbYMin", "lbYMax", "LabeledEdit1", "cbxLeftInvert", "lbYGrid",
             cbxLeftAxis, lbYMin, lbYMax, LabeledEdit1, cbxLeftInvert, lbYGrid);
    makeAxis(1, "Right", "cbxRightAxis", "lbyRMin", "lbyRMax", "LabeledEdit4", "cbxRightInvert", "lbyRGrid",
             cbxRightAxis, lbyRMin, lbyRMax, LabeledEdit4, cbxRightInvert, lbyRGrid);
    layout->addLayout(axes);
    auto* rowsBox = new QHBoxLayout;
    vst = new QTreeWidget(page);
    vst->setObjectName("vst");
    vst->setRootIsDecorated(false);
    vst->setHeaderLabels({"No", "Tag Name", "Type", "Axis"});
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rowsBox->addWidget(vst, 1);
    RadioGroup1 = new QGroupBox("Axis", page);
    RadioGroup1->setObjectName("RadioGroup1");
    auto* radios = new QVBoxLayout(RadioGroup1);
    rbLeft = new QRadioButton("Left", RadioGroup1);
    rbLeft->setObjectName("rbLeft");
    rbRight = new QRadioButton("Right", RadioGroup1);
    rbRight->setObjectName("rbRight");
    radios->addWidget(rbLeft);
    radios->addWidget(rbRight);
    RadioGroup1->setEnabled(false);
    rowsBox->addWidget(RadioGroup1);
    layout->addLayout(rowsBox, 1);
    // Shows the axis of the first selected row. setChecked does not emit clicked, so showing it
    // does not run chooseAxis and the other selected rows keep their own axis.
    connect(vst, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = vst->selectedItems();
        RadioGroup1->setEnabled(!selected.isEmpty());
        if (selected.isEmpty())
            return;
        // The list is flat and FillRowList fills it in the order of rows, so an item's position is
        // its index in rows.
        const int axis = rows[size_t(vst->indexOfTopLevelItem(selected.front()))].Axis;
        (axis == 1 ? rbRight : rbLeft)->setChecked(true);
    });
    auto chooseAxis = [this](int axis) {
        // The axis is stored in rows first, then the list is rebuilt from there; FillRowList puts
        // the selection back, so a further click still acts on the same rows.
        for (QTreeWidgetItem* item : vst->selectedItems())
            rows[size_t(vst->indexOfTopLevelItem(item))].Axis = axis;
        FillRowList();
    };
    connect(rbLeft, &QRadioButton::clicked, this, [chooseAxis] { chooseAxis(0); });
    connect(rbRight, &QRadioButton::clicked, this, [chooseAxis] { chooseAxis(1); });
    return page;
}

QWidget* TfrmGraphCfg::BuildToolPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet5");
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox("Color Band", page);
    box->setObjectName("GroupBox3");
    auto* grid = new QGridLayout(box);
    auto* buttons = new QHBoxLayout;
    LMDSpeedButton2 = new QPushButton("+", box);
    LMDSpeedButton2->setObjectName("LMDSpeedButton2");
    LMDSpeedButton1 = new QPushButton("-", box);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton3 = new QPushButton("A", box);
    LMDSpeedButton3->setObjectName("LMDSpeedButton3");
    // Push buttons in a QDialog are auto-default; turning that off keeps Enter from pressing one
    // of these and leaves it to OK.
    for (QPushButton* b : {LMDSpeedButton2, LMDSpeedButton1, LMDSpeedButton3}) {
        b->setFixedWidth(28);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 0, 1, 2);
    vstBand = new QTreeWidget(box);
    vstBand->setObjectName("vstBand");
    vstBand->setRootIsDecorated(false);
    vstBand->setHeaderLabels({"No", "Band"});
    grid->addWidget(vstBand, 1, 0);
    auto* editor = new QFormLayout;
    LabeledEdit2 = NamedEdit(box, "LabeledEdit2");
    LabeledEdit3 = NamedEdit(box, "LabeledEdit3", "0");
    LabeledEdit5 = NamedEdit(box, "LabeledEdit5", "0");
    LabeledEdit6 = NamedEdit(box, "LabeledEdit6", "0");
    Panel4 = new TColorPanel(box, "Panel4", 0);
    cbxBandAxis = new QComboBox(box);
    cbxBandAxis->setObjectName("cbxBandAxis");
    cbxBandAxis->addItems({"Left Axis", "Right Axis"});
    editor->addRow("Name", LabeledEdit2);
    editor->addRow("Start", LabeledEdit3);
    editor->addRow("Stop", LabeledEdit5);
    editor->addRow("Transparent", LabeledEdit6);
    editor->addRow("Color", Panel4);
    editor->addRow("Axis", cbxBandAxis);
    grid->addLayout(editor, 1, 1);
    layout->addWidget(box);

    // A new band goes to the end: with two bands present it gets index 2 and shows as number 3.
    // Making its row current fills the edit fields through currentItemChanged, so the list has to
    // be rebuilt before that.
    connect(LMDSpeedButton2, &QPushButton::clicked, this, [this] {
        config.Bands.push_back(TQVColorBand());
        FillBandList();
        vstBand->setCurrentItem(vstBand->topLevelItem(int(config.Bands.size()) - 1));
    });
    connect(LMDSpeedButton1, &QPushButton::clicked, this, [this] { DeleteBand(); });
    connect(LMDSpeedButton3, &QPushButton::clicked, this, [this] { DeleteAllBands(); });
    connect(vstBand, &QTreeWidget::currentItemChanged, this, [this] { ShowBand(SelectedBand()); });
    // textEdited and activated fire on user input only, not on setText or setCurrentIndex, so
    // filling the fields in ShowBand does not come back as an edit.
    for (QLineEdit* edit : {LabeledEdit2, LabeledEdit3, LabeledEdit5, LabeledEdit6})
        connect(edit, &QLineEdit::textEdited, this, [this] { BandEdited(); });
    connect(cbxBandAxis, qOverload<int>(&QComboBox::activated), this, [this] { BandEdited(); });
    connect(Panel4, &TColorPanel::ColorChosen, this, [this](TColor c) {
        const int band = SelectedBand();
        if (band >= 0 && !LabeledEdit6->text().isEmpty())
            config.Bands[size_t(band)].Color = c;
    });
    return page;
}

QWidget* TfrmGraphCfg::BuildThemePage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet6");
    auto* form = new QFormLayout(page);
    cbxTheme = new QComboBox(page);
    cbxTheme->setObjectName("cbxTheme");
    cbxTheme->addItems({"Black", "White"});
    form->addRow("Theme", cbxTheme);
    const char* names[5] = {"pnlDataText", "pnlText", "pnlGrid", "pnlGridBtm", "pnlBtm"};
    const char* captions[5] = {"Data Text", "Text", "Grid", "Grid Bottom", "Bottom"};
    // The tag links lists that have to keep one order: names, captions, the theme fields below and
    // themeLabels in SetTexts. ShowTheme uses the same positions, so tag 3 is ListBackground both
    // when it is shown and when it is changed.
    for (int tag = 0; tag < 5; ++tag) {
        pnlTheme[tag] = new TColorPanel(page, names[tag], tag);
        form->addRow(captions[tag], pnlTheme[tag]);
        connect(pnlTheme[tag], &TColorPanel::ColorChosen, this, [this, tag](TColor c) {
            const int index = cbxTheme->currentIndex();
            if (index < 0 || index >= int(config.Themes.size()))
                return;
            TQVGraphTheme& theme = config.Themes[size_t(index)];
            TColor* fields[5] = {&theme.DataText, &theme.Text, &theme.Grid, &theme.ListBackground,
                                 &theme.Background};
            *fields[tag] = c;
        });
    }
    connect(cbxTheme, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { ShowTheme(index); });
    return page;
}

// A number outside the list gives the fallback, so the dialog works with no texts at all. An entry
// that is present but empty comes back empty, which is why some callers check for that first.
QString TfrmGraphCfg::Text(int n, const char* fallback) const {
    return n >= 0 && n < int(texts.size()) ? QString::fromStdString(texts[size_t(n)])
                                           : QString::fromUtf8(fallback);
}

// Call this before LoadConfig: FillRowList writes the axis words into the row list from the texts,
// and nothing here refills that list. An empty list keeps the built-in captions.
void TfrmGraphCfg::SetTexts(const std::vector<std::string>& languageTexts) {
    texts = languageTexts;
    if (texts.empty())
        return;
    // Skips a number past the end of the list and a widget that findChild or labelOf did not find,
    // so a shorter text list leaves the later captions as built.
    auto setText = [this](QWidget* w, int n) {
        if (n >= int(texts.size()) || !w)
            return;
        const QString t = Text(n, "");
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(t);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            box->setTitle(t);
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            check->setText(t);
        else if (auto* button = qobject_cast<QPushButton*>(w))
            button->setText(t);
    };
    if (int(texts.size()) > 14)
        setWindowTitle(Text(14, ""));
    setText(findChild<QGroupBox*>("GroupBox1"), 15);
    if (int(texts.size()) > 16)
        pgMain->setTabText(0, Text(9, ""));
    if (int(texts.size()) > 67) {
        cbbTabControl->setItemText(0, Text(66, ""));
        cbbTabControl->setItemText(1, Text(67, ""));
    }
    for (int i = 0; i < 3; ++i)
        setText(findChild<QLabel*>(QString("lbUnit%1").arg(i)), 17 + i);
    setText(findChild<QLabel*>("lbTimeTypeCaption"), 23);
    setText(chkPointShow, 24);
    setText(findChild<QLabel*>("lbLine"), 25);
    setText(findChild<QLabel*>("lbPoint"), 26);
    setText(btnOk, 27);
    setText(LMDButton1, 28);
    setText(findChild<QLabel*>("lbDigitalAxis"), 57);
    setText(findChild<QGroupBox*>("GroupBox2"), 58);
    for (int i = 0; i < AuxLineCount; ++i)
        setText(cbxAux[i], 59 + i);
    for (int c = 0; c < 3; ++c)
        setText(findChild<QLabel*>(QString("lbAuxHeader%1").arg(c)), 62 + c);
    // One check on the last number, 33, covers the five entries. The signals are blocked because
    // clear and addItem change the current index, and each change would overwrite lbTimeType,
    // which may hold the loaded format. The earlier position is restored afterwards.
    if (int(texts.size()) > 33) {
        const int current = cbxType->currentIndex();
        cbxType->blockSignals(true);
        cbxType->clear();
        for (int n = 29; n <= 33; ++n)
            cbxType->addItem(Text(n, ""));
        cbxType->setCurrentIndex(current);
        cbxType->blockSignals(false);
    }
    setText(cbxShowData, 35);
    for (QCheckBox* change : chkChange)
        setText(change, 68);
    if (int(texts.size()) > 20)
        pgMain->setTabText(1, Text(20, ""));

    // The other pages: the axes, the row list, the colour bands and the theme.
    const auto labelOf = [this](QWidget* field) -> QLabel* {
        // The labels made by addRow have no names, so the search goes through the form layouts; a
        // field that is in none of them gives null, which setText ignores.
        for (QFormLayout* form : findChildren<QFormLayout*>())
            if (QWidget* label = form->labelForField(field))
                return qobject_cast<QLabel*>(label);
        return nullptr;
    };
    // Replaces captions in place, so the current index stays and no signal for a changed index
    // goes out. An empty text keeps the built-in entry.
    const auto entries = [this](QComboBox* box, int first) {
        for (int i = 0; i < box->count() && first + i < int(texts.size()); ++i)
            if (!texts[size_t(first + i)].empty())
                box->setItemText(i, Text(first + i, ""));
    };
    const auto header = [this](QTreeWidget* list, std::initializer_list<int> numbers) {
        int column = 0;
        for (int n : numbers) {
            if (n < int(texts.size()) && !texts[size_t(n)].empty())
                list->headerItem()->setText(column, Text(n, ""));
            // Counted for skipped texts too: if number 74 is empty, the Type header stays and
            // number 73 still lands in column 3.
            ++column;
        }
    };
    entries(cbxPointStyle, txPointStyles);
    const QCheckBox* autos[2] = {cbxLeftAxis, cbxRightAxis};
    // The check box's parent is the axis group box, so this sets the group titles: 70 for the left
    // side and 71 for the right.
    for (int side = 0; side < 2; ++side)
        setText(autos[side]->parentWidget(), 70 + side);
    for (QCheckBox* box : {cbxLeftAxis, cbxRightAxis})
        setText(box, 72);
    for (QCheckBox* box : {cbxLeftInvert, cbxRightInvert})
        setText(box, 88);
    for (QLineEdit* edit : {lbYMin, lbyRMin})
        setText(labelOf(edit), 21);
    for (QLineEdit* edit : {lbYMax, lbyRMax})
        setText(labelOf(edit), 22);
    for (QLineEdit* edit : {LabeledEdit1, LabeledEdit4})
        setText(labelOf(edit), 6);
    for (QLineEdit* edit : {lbYGrid, lbyRGrid})
        setText(labelOf(edit), 90);
    header(vst, {txNumberColumn, 3, 74, 73});
    setText(RadioGroup1, 73);
    if (int(texts.size()) > 71) {
        rbLeft->setText(Text(70, ""));
        rbRight->setText(Text(71, ""));
    }
    if (int(texts.size()) > 91) {
        pgMain->setTabText(2, Text(75, ""));
        pgMain->setTabText(3, Text(91, ""));
    }
    setText(findChild<QGroupBox*>("GroupBox3"), 76);
    header(vstBand, {txNumberColumn, 77});
    const std::pair<QWidget*, int> bandLabels[] = {{LabeledEdit2, 78}, {LabeledEdit3, 79}, {LabeledEdit5, 80},
                                                   {LabeledEdit6, 81}, {Panel4, 82},       {cbxBandAxis, 73}};
    for (const auto& [field, n] : bandLabels)
        setText(labelOf(field), n);
    entries(cbxBandAxis, txBandAxes);
    const std::pair<QPushButton*, int> hints[] = {
        {LMDSpeedButton2, 83}, {LMDSpeedButton1, 84}, {LMDSpeedButton3, 85}};
    for (const auto& [button, n] : hints)
        if (n < int(texts.size()))
            button->setToolTip(Text(n, ""));
    setText(labelOf(cbxTheme), txThemeLabel);
    entries(cbxTheme, txThemes);
    const int themeLabels[5] = {96, 93, 94, 95, 92}; // data text, text, grid, grid bottom, bottom
    for (int tag = 0; tag < 5; ++tag)
        setText(labelOf(pnlTheme[tag]), themeLabels[tag]);
}

// Takes copies of the settings and rows, so the caller's data is untouched while the user edits.
// The copies are set first because the Fill and Show methods called below read from them.
void TfrmGraphCfg::LoadConfig(const TGraphConfig& settings, const std::vector<TGraphCfgRow>& windowRows,
                              const std::string& timeFormat) {
    config = settings;
    rows = windowRows;
    cbbTabControl->setCurrentIndex(config.XAxisMode == xmBuffer ? 1 : 0);
    // Set directly as well, because currentIndexChanged fires only when the index really changes.
    pgAxisMode->setCurrentIndex(config.XAxisMode == xmBuffer ? 1 : 0);
    if (config.XAxisMode == xmBuffer) {
        lbXMin->setText(Fixed2(config.XMin));
        lbXMax->setText(Fixed2(config.XMax));
    }
    lbYMax->setText(Fixed2(config.LeftMax));
    lbYMin->setText(Fixed2(config.LeftMin));
    lbHour->setText(QString::number(config.Hour));
    lbMin->setText(QString::number(config.Min));
    lbSec->setText(QString::number(config.Sec));
    chkPointShow->setChecked(config.ShowPoint);
    // toggled is not emitted when the box already has the right state, so both controls are set
    // here too.
    UpDown2->setEnabled(config.ShowPoint);
    cbxPointStyle->setEnabled(config.ShowPoint);
    // Held to the nine entries of the list, so an index outside 0 to 8 cannot leave the box with
    // no selection.
    cbxPointStyle->setCurrentIndex(std::clamp(PointIndexFromStyle(config.PointStyle), 0, 8));
    UpDown1->setValue(config.LineThick);
    UpDown2->setValue(config.PointSize);
    // Signals are blocked so that the handler does not replace the label; timeFormat from the
    // caller is shown instead, even when it differs from the text of the chosen entry.
    cbxType->blockSignals(true);
    cbxType->setCurrentIndex(std::clamp(config.Format_Idx, 0, TimeFormatCount - 1));
    cbxType->blockSignals(false);
    lbTimeType->setText(QString::fromStdString(timeFormat));
    cbxShowData->setChecked(config.ShowData);
    lbledtDI->setText(QString::number(config.DIAxis));
    lbyRMax->setText(Fixed2(config.RightMax));
    lbyRMin->setText(Fixed2(config.RightMin));
    for (int i = 0; i < AuxLineCount; ++i) {
        const TAuxLine& line = config.Aux[i];
        cbxAux[i]->setChecked(line.Show);
        edtAux[i]->setText(Fixed2(line.YValue));
        pnlAux[i]->SetColor(line.Color);
        edtAuxW[i]->setText(QString::number(line.Width));
    }
    for (int k = 0; k < 2; ++k) {
        const TAuxLine& line = config.Aux[k == 0 ? auxUpper : auxLower];
        chkChange[k]->setChecked(line.EachColor);
        pnlChange[k]->SetColor(line.ChangeColor);
    }
    LabeledEdit1->setText(QString::fromStdString(config.LeftAxisTitle));
    LabeledEdit4->setText(QString::fromStdString(config.RightAxisTitle));
    cbxLeftAxis->setChecked(config.LeftAxisAutomatic);
    cbxRightAxis->setChecked(config.RightAxisAutomatic);
    cbxLeftInvert->setChecked(config.LeftInverted);
    cbxRightInvert->setChecked(config.RightInverted);
    lbYGrid->setText(config.LeftGrid == 0 ? QString("0") : Fixed2(config.LeftGrid));
    lbyRGrid->setText(config.RightGrid == 0 ? QString("0") : Fixed2(config.RightGrid));
    FillBandList();
    ShowBand(-1);
    FillRowList();
    cbxTheme->setCurrentIndex(std::clamp(config.ThemeIndex, 0, int(config.Themes.size()) - 1));
    // Called directly because the theme index may not have changed, and then no signal would fill
    // the panels.
    ShowTheme(cbxTheme->currentIndex());
}

// Rebuilds the list from rows and keeps the selection by position, which works for chooseAxis
// because it changes rows in place. With the rows numbered 1 and 3 selected, keep holds 0 and 2
// across the clear.
void TfrmGraphCfg::FillRowList() {
    const QList<QTreeWidgetItem*> selected = vst->selectedItems();
    std::vector<int> keep;
    for (QTreeWidgetItem* item : selected)
        keep.push_back(vst->indexOfTopLevelItem(item));
    vst->clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(vst);
        item->setText(0, QString::number(i + 1));
        item->setText(1, QString::fromStdString(rows[i].TagName));
        item->setText(2, SignalTypeText(rows[i].Type));
        item->setText(3, rows[i].Axis == 1 ? Text(71, "Right") : Text(70, "Left"));
        if (rows[i].Axis == 1)
            for (int c = 0; c < 4; ++c)
                item->setForeground(c, Qt::red);
    }
    // The selection is restored silently; otherwise each setSelected would run the selection
    // handler and set the radio buttons again while the list is half selected.
    vst->blockSignals(true);
    for (int i : keep)
        if (QTreeWidgetItem* item = vst->topLevelItem(i))
            item->setSelected(true);
    vst->blockSignals(false);
}

// Leaves no current row, so callers follow it with setCurrentItem or ShowBand.
void TfrmGraphCfg::FillBandList() {
    vstBand->clear();
    for (size_t i = 0; i < config.Bands.size(); ++i) {
        auto* item = new QTreeWidgetItem(vstBand);
        item->setText(0, QString::number(i + 1));
        item->setText(1, QString::fromStdString(config.Bands[i].Name));
    }
}

// Returns -1 when no row is current. The position equals the index in config.Bands, since the list
// is refilled after each insert or erase.
int TfrmGraphCfg::SelectedBand() const {
    QTreeWidgetItem* item = vstBand->currentItem();
    return item ? vstBand->indexOfTopLevelItem(item) : -1;
}

// An index outside the list, such as the -1 of SelectedBand, resets the fields. fillingBand is set
// for the whole fill so that BandEdited returns early if it is called meanwhile, and half-filled
// fields are not written to the band.
void TfrmGraphCfg::ShowBand(int index) {
    fillingBand = true;
    if (index < 0 || index >= int(config.Bands.size())) {
        LabeledEdit2->clear();
        LabeledEdit3->setText("0");
        LabeledEdit5->setText("0");
        LabeledEdit6->setText("0");
        Panel4->SetColor(0xFFFFFF);
    } else {
        const TQVColorBand& band = config.Bands[size_t(index)];
        LabeledEdit2->setText(QString::fromStdString(band.Name));
        LabeledEdit3->setText(Fixed2(band.Start));
        LabeledEdit5->setText(Fixed2(band.Stop));
        LabeledEdit6->setText(QString::number(band.Transparent));
        Panel4->SetColor(band.Color);
        cbxBandAxis->setCurrentIndex(band.Axis == 1 ? 1 : 0);
    }
    for (QLineEdit* edit : {LabeledEdit3, LabeledEdit5})
        MarkBad(edit, false);
    fillingBand = false;
}

// Writes the text fields and the axis to the current band on each edit, so config.Bands is up to
// date before OK is pressed.
void TfrmGraphCfg::BandEdited() {
    const int index = SelectedBand();
    if (fillingBand || index < 0 || index >= int(config.Bands.size()))
        return;
    TQVColorBand& band = config.Bands[size_t(index)];
    band.Name = LabeledEdit2->text().toStdString();
    if (QTreeWidgetItem* item = vstBand->topLevelItem(index))
        item->setText(1, LabeledEdit2->text());
    // A start or stop that is no number is marked and changes nothing.
    for (auto [edit, field] : {std::pair{LabeledEdit3, &band.Start}, std::pair{LabeledEdit5, &band.Stop}}) {
        // An empty field is left out, so the band keeps its last number while the user clears the
        // field to type a new one.
        if (edit->text().isEmpty())
            continue;
        const auto value = ParseReal(edit->text().toStdString());
        MarkBad(edit, !value);
        if (value)
            *field = *value;
    }
    // Text that ParseInt does not accept counts as 50, and the result is held to 0 to 100: 150
    // becomes 100 and -5 becomes 0.
    if (!LabeledEdit6->text().isEmpty())
        band.Transparent = std::clamp(ParseInt(LabeledEdit6->text().toStdString()).value_or(50), 0, 100);
    band.Axis = cbxBandAxis->currentIndex() == 1 ? 1 : 0;
}

// Asks first, then erases from config.Bands and rebuilds the list, since the bands behind the
// erased one move up: after deleting index 1 of three, the former third band is number 2. Does
// nothing without a current row.
void TfrmGraphCfg::DeleteBand() {
    const int index = SelectedBand();
    if (index < 0 || index >= int(config.Bands.size()))
        return;
    // The band's name is shown as text, never read as markup.
    const std::string name =
        QString::fromStdString(config.Bands[size_t(index)].Name).toHtmlEscaped().toStdString();
    const std::string text =
        "<p><b><font size=\"4\">" + name + " </font></b></p>" + Text(86, "Delete this band?").toStdString();
    if (!MsgBoxOkCancel(text, Text(27, "OK").toStdString(), Text(28, "Cancel").toStdString(), 1, 0))
        return;
    config.Bands.erase(config.Bands.begin() + index);
    FillBandList();
    ShowBand(-1);
}

void TfrmGraphCfg::DeleteAllBands() {
    const std::string text =
        "<p><b><font size=\"4\"> </font></b></p>" + Text(87, "Delete every band?").toStdString();
    if (!MsgBoxOkCancel(text, Text(27, "OK").toStdString(), Text(28, "Cancel").toStdString(), 1, 0))
        return;
    config.Bands.clear();
    FillBandList();
    ShowBand(-1);
}

// Fills the five panels from the theme; the numbers are the tags given in BuildThemePage. An index
// outside the list, such as -1 for no choice, leaves the panels as they are.
void TfrmGraphCfg::ShowTheme(int index) {
    if (index < 0 || index >= int(config.Themes.size()))
        return;
    const TQVGraphTheme& theme = config.Themes[size_t(index)];
    pnlTheme[4]->SetColor(theme.Background);
    pnlTheme[1]->SetColor(theme.Text);
    pnlTheme[0]->SetColor(theme.DataText);
    pnlTheme[2]->SetColor(theme.Grid);
    pnlTheme[3]->SetColor(theme.ListBackground);
}

// The empty style sheet brings the normal look back, and the Bad property records the same state
// on the widget, where it can be queried without parsing the style.
void TfrmGraphCfg::MarkBad(QLineEdit* field, bool bad) {
    field->setStyleSheet(bad ? "QLineEdit { background: #FFC0C0; }" : QString());
    field->setProperty("Bad", bad);
}

// On failure the value is left as it was and the field is marked; on success an earlier mark is
// removed.
bool TfrmGraphCfg::ReadReal(QLineEdit* field, double& value) {
    const auto parsed = ParseReal(field->text().toStdString());
    MarkBad(field, !parsed);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

// Returns the label's text and not one derived from the combo box, so a format passed to
// LoadConfig comes back unchanged until the user picks another entry.
std::string TfrmGraphCfg::TimeFormat() const {
    return lbTimeType->text().toStdString();
}

// Checks the number fields first, then reads the rest and replaces config in one step. The copy
// starts from config, so bands and theme colours edited earlier, and the settings of the mode not
// shown, are carried over. Returns false, with config unchanged, when one of these numbers does
// not convert.
bool TfrmGraphCfg::btnOkClick() {
    // Read into a copy: nothing is applied while a field does not convert.
    TGraphConfig read = config;
    // The pairs point into read, so read has to stay in place until the loop below has run.
    std::vector<std::pair<QLineEdit*, double*>> reals;
    read.XAxisMode = pgAxisMode->currentIndex() == 1 ? xmBuffer : xmTime;
    // The X range is checked in buffer mode only; in time mode its page is hidden, and a bad
    // number there would stop OK at a field the user cannot see.
    if (read.XAxisMode == xmBuffer) {
        reals.push_back({lbXMin, &read.XMin});
        reals.push_back({lbXMax, &read.XMax});
        read.XTitle = lbSimpleXTitle->text().toStdString();
    }
    for (int i = 0; i < AuxLineCount; ++i)
        reals.push_back({edtAux[i], &read.Aux[i].YValue});
    reals.push_back({lbYMax, &read.LeftMax});
    reals.push_back({lbYMin, &read.LeftMin});
    reals.push_back({lbyRMin, &read.RightMin});
    reals.push_back({lbyRMax, &read.RightMax});
    reals.push_back({lbYGrid, &read.LeftGrid});
    reals.push_back({lbyRGrid, &read.RightGrid});
    QLineEdit* firstBad = nullptr;
    // ReadReal stands first in the condition so that it runs for every field and each bad one is
    // marked. With bad text in lbYMax and lbYGrid, both are marked and the focus goes to lbYMax,
    // which comes earlier in reals.
    for (auto& [field, target] : reals)
        if (!ReadReal(field, *target) && !firstBad)
            firstBad = field;
    if (firstBad) {
        for (int page = 0; page < pgMain->count(); ++page)
            if (pgMain->widget(page)->isAncestorOf(firstBad))
                pgMain->setCurrentIndex(page);
        firstBad->setFocus();
        firstBad->selectAll();
        return false;
    }
    for (int i = 0; i < AuxLineCount; ++i) {
        TAuxLine& line = read.Aux[i];
        line.Show = cbxAux[i]->isChecked();
        line.Color = pnlAux[i]->Color();
        // A width that does not convert falls back to 2 and does not stop OK, unlike the numbers
        // above.
        line.Width = ParseInt(edtAuxW[i]->text().toStdString()).value_or(2);
    }
    for (int k = 0; k < 2; ++k) {
        TAuxLine& line = read.Aux[k == 0 ? auxUpper : auxLower];
        line.EachColor = chkChange[k]->isChecked();
        line.ChangeColor = pnlChange[k]->Color();
    }
    read.LeftAxisTitle = LabeledEdit1->text().toStdString();
    read.RightAxisTitle = LabeledEdit4->text().toStdString();
    read.LeftAxisAutomatic = cbxLeftAxis->isChecked();
    read.RightAxisAutomatic = cbxRightAxis->isChecked();
    read.LeftInverted = cbxLeftInvert->isChecked();
    read.RightInverted = cbxRightInvert->isChecked();
    read.ShowPoint = chkPointShow->isChecked();
    read.PointStyle = PointStyleFromIndex(cbxPointStyle->currentIndex());
    read.PointSize = UpDown2->value();
    read.LineThick = UpDown1->value();
    read.ThemeIndex = std::clamp(cbxTheme->currentIndex(), 0, int(read.Themes.size()) - 1);
    // In buffer mode the hours, minutes, seconds and format keep the values from config.
    if (read.XAxisMode == xmTime) {
        const THms window = NormalizeTimeWindow(lbHour->text().toStdString(), lbMin->text().toStdString(),
                                                lbSec->text().toStdString());
        read.Hour = window.Hour;
        read.Min = window.Min;
        read.Sec = window.Sec;
        read.Format_Idx = cbxType->currentIndex();
    }
    read.ShowData = cbxShowData->isChecked();
    read.DIAxis = DigitalShareFromText(lbledtDI->text().toStdString());
    config = std::move(read);
    return true;
}
