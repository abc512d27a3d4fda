/*
 * Runs one floating editor, shared by the graph windows, for changing a line graph's settings and
 * tags. Opening it from a window sets the captions, then attaches that window and its design tree,
 * which refills the tag list and the fields. Edits wait in the editor until Apply, except a limit
 * line's colour, which goes straight to the window's settings. Apply checks the left bounds,
 * rebuilds the window's rows from the list, stores the settings, then redraws and reports the
 * change. List entries hold plain pointers to design tag records, so the records must live at
 * least as long.
 */
#include "FormGraphDesignEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClsChartPlot.h"
#include "ClsFormControls.h"
#include "ClsPageOwnerDraw.h"
#include "ClsTagTree.h"
#include "FormDAQTags.h"
#include "FormGraphConfig.h"
#include "FormViewer.h"
#include "QVDateTime.h"
#include "QVLinkIOData.h"
#include "QVViewContract.h"

namespace {

// The QPointer turns null by itself when the editor is destroyed together with the viewer that
// owns it, so the next open builds a new one.
QPointer<TfrmGraphDesignEditor> Editor; // one for the library

} // namespace

// Null until a viewer has opened the editor, and again after the editor's owner has gone.
TfrmGraphDesignEditor* TfrmViewer::DesignEditor() {
    return Editor.data();
}

QAbstractItemView* TfrmViewer::DesignTree() const {
    return DesignHostTree(this);
}

// The viewer that first opens the editor becomes its Qt parent. Later viewers reuse the same
// dialog and only take over as its target through Attach; the parent stays the same.
void TfrmViewer::OpenDesignEditor() {
    if (!Editor)
        Editor = new TfrmGraphDesignEditor(this);
    QAbstractItemView* tree = DesignTree();
    // Without a design tree there are no tag records to list, so the editor is neither attached
    // nor shown.
    if (!tree)
        return;
    const QString parentName = parentWidget() ? parentWidget()->objectName() : QString();
    Editor->SetTexts(FTexts, parentName);
    Editor->Attach(this, tree);
    Editor->show();
}

// Builds the four pages in code. Object names matter here: SetTexts finds several labels by them,
// so renaming one leaves its caption untranslated without any error.
TfrmGraphDesignEditor::TfrmGraphDesignEditor(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName("frmGraphDesignEditor");
    setWindowTitle("Line Graph Design Editor");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    pgMainMenu = new QTabWidget(this);
    pgMainMenu->setObjectName("pgMainMenu");
    pageDraw = new TPageOwnerDraw(pgMainMenu);
    pageDraw->SetActiveColor(QColor(0x2E, 0x2E, 0x2E));
    pageDraw->SetHotColor(QColor(0x53, 0x53, 0x53));

    // The pages are created without a parent; addTab further down hands each of them to the tab
    // widget, which then owns it.
    auto* show = new QWidget;
    auto* showGrid = new QGridLayout(show);
    const char* checks[3] = {"cbxUpper", "cbxStd", "cbxLower"};
    const char* captions[3] = {"Upper Line", "Center Line", "Lower Line"};
    const char* edits[3] = {"edtUpper", "edtStd", "edtLower"};
    const char* widths[3] = {"edtUpperW", "edtStdW", "edtLowerW"};
    const char* panels[3] = {"pnlUpper", "pnlStd", "pnlLower"};
    for (int i = 0; i < AuxLineCount; ++i) {
        cbxAux[i] = new QCheckBox(captions[i], show);
        cbxAux[i]->setObjectName(checks[i]);
        edtAux[i] = NamedEdit(show, edits[i], "0.00");
        edtAuxW[i] = NamedEdit(show, widths[i], "1");
        pnlAux[i] = new TColorPanel(show, panels[i], i);
        showGrid->addWidget(cbxAux[i], i, 0);
        showGrid->addWidget(edtAux[i], i, 1);
        auto* thick = new QLabel("Thick", show);
        // The row number goes into the name, giving lbThick0, lbThick1 and so on, which SetTexts
        // rebuilds to find the label of each limit line.
        thick->setObjectName(QString("lbThick%1").arg(i));
        showGrid->addWidget(thick, i, 2);
        showGrid->addWidget(edtAuxW[i], i, 3);
        auto* colour = new QLabel("Color", show);
        colour->setObjectName(QString("lbColor%1").arg(i));
        showGrid->addWidget(colour, i, 4);
        showGrid->addWidget(pnlAux[i], i, 5);
        // The index is captured by value because the loop variable is gone when the signal
        // arrives. The window is tested because the panels exist before Attach has set a target.
        connect(pnlAux[i], &TColorPanel::ColorChosen, this, [this, i](TColor c) {
            // The limit line's colour changes at once, without Apply.
            if (window)
                window->Config().Aux[i].Color = c;
        });
    }
    cbxDataShow = new QCheckBox("Data Show", show);
    cbxDataShow->setObjectName("cbxDataShow");
    showGrid->addWidget(cbxDataShow, 3, 0);

    auto* axis = new QWidget;
    auto* axisForm = new QFormLayout(axis);
    edtMinLeft = NamedEdit(axis, "edtMinLeft", "-50.00");
    edtMaxLeft = NamedEdit(axis, "edtMaxLeft", "200.00");
    cbxLeftAutoScale = new QCheckBox(QString::fromUtf8("\uC790\uB3D9 \uC2A4\uCF00\uC77C"), axis);
    cbxLeftAutoScale->setObjectName("cbxLeftAutoScale");
    axisForm->addRow("Left Axis  Min", edtMinLeft);
    axisForm->addRow("Max", edtMaxLeft);
    axisForm->addRow(cbxLeftAutoScale);
    edtBtmHour = NamedSpin(axis, "edtBtmHour", 0, 99999999, 0);
    edtBtmMin = NamedSpin(axis, "edtBtmMin", 0, 59, 1);
    edtBtmSec = NamedSpin(axis, "edtBtmSec", 0, 59, 0);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(edtBtmHour);
    // Makes a caption with an object name, since labels inside the nested row cannot be found
    // through the form layout's field lookup.
    const auto unitLabel = [axis](const char* name, const char* caption) {
        auto* label = new QLabel(caption, axis);
        label->setObjectName(name);
        return label;
    };
    bottom->addWidget(unitLabel("lbHour", "Hour"));
    bottom->addWidget(edtBtmMin);
    bottom->addWidget(unitLabel("lbMin", "Min"));
    bottom->addWidget(edtBtmSec);
    bottom->addWidget(unitLabel("lbSec", "Sec"));
    axisForm->addRow(unitLabel("lbBottomAxis", "Bottom Axis"), bottom);
    cbxTimeType = new QComboBox(axis);
    cbxTimeType->setObjectName("cbxTimeType");
    // The order of these items is a contract: SetTexts translates them by position and Apply
    // passes the chosen position to EditorTimeFormat.
    cbxTimeType->addItems({QString::fromUtf8("\uC77C\uC2DC\uBD84(dd:hh:nn)"),
                           QString::fromUtf8("\uC2DC\uBD84(hh:nn)"),
                           QString::fromUtf8("\uC2DC\uBD84\uCD08(hh:nn:ss)"),
                           QString::fromUtf8("\uBD84\uCD08\uBC00\uB9AC(nn:ss:zzz)")});
    // Index 2 is hh:nn:ss, which agrees with the initial text of Edit1 below.
    cbxTimeType->setCurrentIndex(2);
    axisForm->addRow("Time Format", cbxTimeType);
    Edit1 = NamedEdit(axis, "Edit1", "hh:nn:ss");
    axisForm->addRow("", Edit1);
    edtGraphLineThick = NamedSpin(axis, "edtGraphLineThick", 1, 100, 1);
    edtPointSize = NamedSpin(axis, "edtPointSize", 1, 100, 2);
    axisForm->addRow("Line  Thick", edtGraphLineThick);
    axisForm->addRow("Point Size", edtPointSize);
    cbxShowPoint = new QCheckBox("Point Show", axis);
    cbxShowPoint->setObjectName("cbxShowPoint");
    cbxPointStyle = new QComboBox(axis);
    cbxPointStyle->setObjectName("cbxPointStyle");
    // Keep this order in step with the nine texts that start at txPointStyles and with
    // PointStyleFromIndex, since both work from the position. Diamond, at index 4, takes text 108
    // + 4 = 112.
    cbxPointStyle->addItems({"Square", "Circle", "Triangle", "Down Triangle", "Diamond", "Nothing",
                             "Left Triangle", "Right Triangle", "Hexagon"});
    axisForm->addRow(cbxShowPoint, cbxPointStyle);
    edtDIAxis = NamedEdit(axis, "edtDIAxis", "30");
    axisForm->addRow(QString::fromUtf8("Digital Input  D/I\uCD95(%)"), edtDIAxis);

    auto* tag = new QWidget;
    auto* tagLayout = new QVBoxLayout(tag);
    auto* tagBar = new QHBoxLayout;
    btnTag = new QPushButton("Tag", tag);
    btnTag->setObjectName("btnTag");
    edtUpdateFrameRate = NamedEdit(tag, "edtUpdateFrameRate", "1000");
    LMDSpeedButton1 = new QPushButton("Clear", tag);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton2 = new QPushButton("Del", tag);
    LMDSpeedButton2->setObjectName("LMDSpeedButton2");
    tagBar->addWidget(btnTag);
    auto* interval = new QLabel("Update Interval(msec)", tag);
    interval->setObjectName("lbUpdateInterval");
    tagBar->addWidget(interval);
    tagBar->addWidget(edtUpdateFrameRate);
    tagBar->addStretch(1);
    tagBar->addWidget(LMDSpeedButton1);
    tagBar->addWidget(LMDSpeedButton2);
    tagLayout->addLayout(tagBar);
    vst = new QTreeWidget(tag);
    vst->setObjectName("vst");
    vst->setRootIsDecorated(false);
    // Column 0 is the colour; the seven others are filled by AppendTag, which shifts the cell
    // numbers by one.
    vst->setHeaderLabels({"Color", QString::fromUtf8("\uC774\uB984"),
                          QString::fromUtf8("\uB514\uBC14\uC774\uC2A4"),
                          QString::fromUtf8("\uD0DC\uADF8\uC774\uB984"), QString::fromUtf8("\uC885\uB958"),
                          "R/W", QString::fromUtf8("\uB2E8\uC704"), QString::fromUtf8("\uC124\uBA85")});
    // Several rows can be selected, so Del can remove them in one go.
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    QFont headerFont("Tahoma");
    headerFont.setBold(true);
    vst->header()->setFont(headerFont);
    vst->header()->setStyleSheet("QHeaderView::section { color: navy; }");
    tagLayout->addWidget(vst);

    auto* style = new QWidget;
    auto* styleLayout = new QVBoxLayout(style);
    LMDImageListBox1 = new QListWidget(style);
    LMDImageListBox1->setObjectName("LMDImageListBox1");
    LMDImageListBox1->addItems({"Black", "White"});
    styleLayout->addWidget(LMDImageListBox1);

    // The order of the tabs is relied on elsewhere: Apply turns to index 1 to show a bad left
    // bound, and SetTexts names the tabs by position.
    pgMainMenu->addTab(show, "Show");
    pgMainMenu->addTab(axis, "Axis");
    pgMainMenu->addTab(tag, "Tag");
    pgMainMenu->addTab(style, "Style");
    pgMainMenu->setCurrentIndex(1);
    layout->addWidget(pgMainMenu);
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    // Keeps Enter, pressed in a field, from triggering Apply.
    btnApply->setAutoDefault(false);
    layout->addWidget(btnApply);

    connect(btnTag, &QPushButton::clicked, this, [this] { btnTagClick(); });
    // Clear and Del change just the list. The window keeps its rows until Apply rebuilds them.
    connect(LMDSpeedButton1, &QPushButton::clicked, vst, &QTreeWidget::clear);
    // selectedItems returns a separate list, so deleting the items while walking it is sound. Each
    // item takes itself out of the tree when deleted; the tag record it points to is not touched.
    connect(LMDSpeedButton2, &QPushButton::clicked, this, [this] { qDeleteAll(vst->selectedItems()); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
}

TfrmGraphDesignEditor::~TfrmGraphDesignEditor() = default;

// Puts the texts of the given list on the controls by number. A number past the end of the list
// leaves the caption as it is, so a short list translates what it can. With an empty list only the
// title changes.
void TfrmGraphDesignEditor::SetTexts(const std::vector<std::string>& list, const QString& parentName) {
    texts = list;
    // Checks the upper end only, so callers must not pass a negative number.
    const auto text = [this](int n, const QString& design) {
        return n < int(texts.size()) ? QString::fromStdString(texts[std::size_t(n)]) : design;
    };
    setWindowTitle(text(txCaption, "Line Graph Design Editor") + " - " + parentName);
    if (texts.empty())
        return;
    auto* axisForm = qobject_cast<QFormLayout*>(edtMinLeft->parentWidget()->layout());
    // Rows added with a string caption get a QLabel made by the form layout, with no name of its
    // own. It is reached through the field beside it; null means the field has no such label.
    const auto rowLabel = [axisForm](QWidget* field) {
        return axisForm ? qobject_cast<QLabel*>(axisForm->labelForField(field)) : nullptr;
    };
    // Texts the editor shares with the graph window and its settings: the limit lines 59 to 61 with
    // Y value, colour and width 62 to 64, shown data 35, left auto scale 65, the time axis 16 to 19,
    // the time formats 29 to 33 (the editor offers four), the format 23, line width 25, point size
    // 26, point marks 24 and the settings' point styles, the digital axis 57, the update interval 55,
    // the delete commands 37 and 38, the columns 63, 51, 49, 3, 74, 6, the settings' two themes.
    for (int i = 0; i < AuxLineCount; ++i) {
        cbxAux[i]->setText(text(59 + i, cbxAux[i]->text()));
        if (auto* thick = findChild<QLabel*>(QString("lbThick%1").arg(i)))
            thick->setText(text(64, thick->text()));
        if (auto* colour = findChild<QLabel*>(QString("lbColor%1").arg(i)))
            colour->setText(text(63, colour->text()));
    }
    cbxDataShow->setText(text(35, cbxDataShow->text()));
    if (QLabel* label = rowLabel(edtMinLeft))
        label->setText(text(txLeftMin, label->text()));
    if (QLabel* label = rowLabel(edtMaxLeft))
        label->setText(text(txLeftMax, label->text()));
    cbxLeftAutoScale->setText(text(65, cbxLeftAutoScale->text()));
    const std::pair<const char*, int> units[] = {{"lbHour", 17}, {"lbMin", 18}, {"lbSec", 19}};
    for (const auto& [name, n] : units)
        if (auto* label = findChild<QLabel*>(name))
            label->setText(text(n, label->text()));
    if (auto* label = findChild<QLabel*>("lbBottomAxis"))
        label->setText(text(16, label->text()));
    // The combo's fourth entry takes text 33, not 32, so the numbers are listed instead of counted
    // up from 29.
    const int formats[] = {29, 30, 31, 33};
    for (int i = 0; i < cbxTimeType->count() && i < 4; ++i)
        cbxTimeType->setItemText(i, text(formats[i], cbxTimeType->itemText(i)));
    const std::pair<QWidget*, int> rows[] = {
        {cbxTimeType, 23}, {edtGraphLineThick, 25}, {edtPointSize, 26}, {edtDIAxis, 57}};
    for (const auto& [field, n] : rows)
        if (QLabel* label = rowLabel(field))
            label->setText(text(n, label->text()));
    cbxShowPoint->setText(text(24, cbxShowPoint->text()));
    for (int i = 0; i < cbxPointStyle->count(); ++i)
        cbxPointStyle->setItemText(i, text(TfrmGraphCfg::txPointStyles + i, cbxPointStyle->itemText(i)));
    btnTag->setText(text(txAddTags, btnTag->text()));
    // The size is tested here because the unit is appended: falling back to an empty text would
    // leave just \" (msec)\" in place of the designed caption.
    if (auto* label = findChild<QLabel*>("lbUpdateInterval"); label && 55 < int(texts.size()))
        label->setText(text(55, {}) + " (msec)");
    LMDSpeedButton1->setText(text(37, LMDSpeedButton1->text()));
    LMDSpeedButton2->setText(text(38, LMDSpeedButton2->text()));
    // One entry per column of the tag list. The -1 stands at R/W, whose heading is the same in
    // every language list and is skipped below.
    const int columns[] = {63, 51, 49, 3, 74, -1, 6, txDescription};
    for (int column = 0; column < vst->columnCount() && column < 8; ++column)
        if (columns[column] >= 0)
            vst->headerItem()->setText(column, text(columns[column], vst->headerItem()->text(column)));
    for (int i = 0; i < LMDImageListBox1->count() && i < 2; ++i)
        LMDImageListBox1->item(i)->setText(
            text(TfrmGraphCfg::txThemes + i, LMDImageListBox1->item(i)->text()));
    const int pages[] = {txShowPage, 15, txTagPage, txStylePage};
    for (int page = 0; page < pgMainMenu->count() && page < 4; ++page)
        pgMainMenu->setTabText(page, text(pages[page], pgMainMenu->tabText(page)));
    btnApply->setText(text(txApply, btnApply->text()));
}

// Escape is handled here and not passed on, so QDialog's own handling, which would reject the
// dialog, does not run.
void TfrmGraphDesignEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide(); // closing only hides it
        return;
    }
    QDialog::keyPressEvent(event);
}

// Counts the entries in the editor's list, which can differ from the window's rows until Apply.
int TfrmGraphDesignEditor::TagCount() const {
    return vst->topLevelItemCount();
}

// Both pointers are set before loading because LoadList reads the window's rows and searches the
// tree. Attaching again refills the list and the loaded fields, so edits to them that were not
// applied are lost.
void TfrmGraphDesignEditor::Attach(TfrmViewer* target, QAbstractItemView* tree) {
    window = target;
    designTree = tree;
    LoadList();
    LoadSettings();
}

// The record's address is kept in column 0 under TagRecordRole, and Apply casts it back to the
// same type. The item does not own the record. Cell 0 goes to column 1 and cell 6 to column 7,
// leaving column 0 without text.
void TfrmGraphDesignEditor::AppendTag(TDesignTagRecord* record) {
    auto* item = new QTreeWidgetItem(vst);
    item->setData(0, TagRecordRole, QVariant::fromValue(static_cast<void*>(record)));
    for (int column = 0; column < 7; ++column)
        item->setText(column + 1, DesignCellText(record, column));
}

// Lists the window's rows in their own order by finding the tree record of kind 1 whose Link is
// the very same object as the row's Source. A row with no such record gets no entry, and since
// Apply rebuilds from the list, it is then not recreated.
void TfrmGraphDesignEditor::LoadList() {
    vst->clear();
    if (!window)
        return;
    for (int i = 0; i < window->RowCount(); ++i) {
        const TLinkIOData* source = window->Row(i)->Source;
        ForEachItem(designTree, [&](const QModelIndex& item) {
            auto* record = static_cast<TDesignTagRecord*>(ItemRecord(item));
            if (record && record->Kind == 1 && record->Link == source) {
                AppendTag(record);
                return false;
            }
            return true;
        });
    }
}

// Copies the window's settings into the fields. Bounds and limit values are shown as text with two
// decimals, and Apply reads that text back.
void TfrmGraphDesignEditor::LoadSettings() {
    if (!window)
        return;
    const TGraphConfig& config = window->Config();
    edtMinLeft->setText(QString::fromStdString(FixedText(config.LeftMin, 2)));
    edtMaxLeft->setText(QString::fromStdString(FixedText(config.LeftMax, 2)));
    edtBtmHour->setValue(config.Hour);
    edtBtmMin->setValue(config.Min);
    edtBtmSec->setValue(config.Sec);
    for (int i = 0; i < AuxLineCount; ++i) {
        const TAuxLine& line = config.Aux[i];
        cbxAux[i]->setChecked(line.Show);
        edtAux[i]->setText(QString::fromStdString(FixedText(line.YValue, 2)));
        pnlAux[i]->SetColor(line.Color);
        edtAuxW[i]->setText(QString::number(line.Width));
    }
    cbxLeftAutoScale->setChecked(config.LeftAxisAutomatic);
}

// Appends at the end without looking for entries already listed, so a tag picked twice appears
// twice.
void TfrmGraphDesignEditor::AddTags(const std::vector<TDesignTagRecord*>& tags) {
    for (TDesignTagRecord* record : tags)
        AppendTag(record);
}

// The picker runs modally on the same design tree. Cancelling it leaves the list unchanged, and
// accepted tags reach the window with the next Apply.
void TfrmGraphDesignEditor::btnTagClick() {
    TfrmDAQTags picker(this);
    picker.SetTexts(texts);
    picker.LoadTree(designTree);
    if (picker.exec() == QDialog::Accepted)
        AddTags(picker.SelectedTags());
}

// Transfers the whole editor to the window. The order matters: validate, rebuild the rows, style
// their new series, store the time span, and only then set the ranges and redraw.
void TfrmGraphDesignEditor::btnApplyClick() {
    if (!window)
        return;
    // The left bounds are checked first, so a bad one changes nothing.
    const auto maxLeft = ParseReal(edtMaxLeft->text().toStdString());
    const auto minLeft = ParseReal(edtMinLeft->text().toStdString());
    // Both fields are restyled on each attempt, so a corrected one loses its red background even
    // while the other is still bad.
    for (auto [edit, value] :
         {std::pair{edtMaxLeft, maxLeft.has_value()}, std::pair{edtMinLeft, minLeft.has_value()}})
        edit->setStyleSheet(value ? QString() : "QLineEdit { background: #FFC0C0; }");
    if (!maxLeft || !minLeft) {
        pgMainMenu->setCurrentIndex(1);
        return;
    }
    TGraphConfig& config = window->Config();
    // From here on the window is changed. The rows are dropped and made anew in list order, which
    // is why the series settings below are applied to every row again.
    window->ClearRows();
    for (int i = 0; i < vst->topLevelItemCount(); ++i) {
        auto* record =
            static_cast<TDesignTagRecord*>(vst->topLevelItem(i)->data(0, TagRecordRole).value<void*>());
        // The colour follows the list position, not the count of rows added. If entry 1 has no
        // link, entries 0 and 2 become rows with colours 0 and 2.
        if (record && record->Link)
            window->AddTagRow(record->Link, PlotPane::RowColor(i));
    }
    config.LeftMax = *maxLeft;
    config.LeftMin = *minLeft;
    config.ShowPoint = cbxShowPoint->isChecked();
    config.ShowData = cbxDataShow->isChecked();
    config.LeftAxisAutomatic = cbxLeftAutoScale->isChecked();
    config.PointStyle = PointStyleFromIndex(cbxPointStyle->currentIndex());
    config.PointSize = edtPointSize->value();
    config.LineThick = edtGraphLineThick->value();
    for (int i = 0; i < window->RowCount(); ++i)
        window->Row(i)->Series->setProperty("ShowPoints", true); // every series takes the point settings
    window->ApplyPointMarks();
    for (int i = 0; i < window->RowCount(); ++i) {
        // The pen is a local copy, so changing its width has no effect until setPen hands it back.
        // Its colour and style are kept.
        TLinkIOData2& row = *window->Row(i);
        QPen pen = row.Series->pen();
        pen.setWidth(std::max(1, config.LineThick));
        row.Series->setPen(pen);
    }
    // Hours are kept as entered; seconds and minutes carry into the next unit.
    const THms span = NormalizeTimeWindow(edtBtmHour->value(), edtBtmMin->value(), edtBtmSec->value());
    config.Hour = span.Hour;
    config.Min = span.Min;
    config.Sec = span.Sec;
    config.DIAxis = DigitalShareFromText(edtDIAxis->text().toStdString());
    // Comes after the new hours, minutes and seconds are stored, and before the axis range below
    // is read from the window.
    config.SetWindowEndingNow(DateTimeNow());
    // The editor offers four formats, so the combo's index is converted instead of being stored as
    // it stands.
    config.Format_Idx = EditorTimeFormat(cbxTimeType->currentIndex());
    // With \"abc\" as the second line's value, the first line is stored in full, the second takes
    // only its Show switch, and the third is left alone. The rest of Apply still runs.
    for (int i = 0; i < AuxLineCount; ++i) {
        TAuxLine& line = config.Aux[i];
        line.Show = cbxAux[i]->isChecked();
        const auto y = ParseReal(edtAux[i]->text().toStdString());
        if (!y)
            break; // the lines after a value that does not convert keep theirs
        line.YValue = *y;
        line.Color = pnlAux[i]->Color();
        // A width that does not convert becomes 2.
        line.Width = ParseInt(edtAuxW[i]->text().toStdString()).value_or(2);
    }
    window->ApplyAxes();
    window->Chart()->xAxis->setRange(window->XKeyMin(), window->XKeyMax());
    window->LayoutDigitalAxes();
    window->RefreshChart();
    // Reported last, when the settings, rows and axes are all in their new state.
    window->ReportChange();
}
