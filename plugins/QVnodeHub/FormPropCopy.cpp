/*
 * Copies the parameter values of one source to the checked units and shows those values in a grid.
 * A source unit is read in the background while a timer polls it; its data then goes into FSource
 * and FValues, and TakeSource binds the action engines and fills the grid. btnCopyClick gathers
 * the checked units, settles mismatches with the user and hands the work to FRun, which reports
 * back through its hooks. FUnits, FChecked and FResults are parallel lists indexed by row and
 * shared with the unit model by reference. The enabled state of the buttons also guards the flow:
 * the form cannot be closed while btnClose is disabled.
 */
#include "FormPropCopy.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsParamCopyRun.h"
#include "ClsRowHints.h"
#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "NodeHubConst.h"

namespace NodeHub {

// The unit rows of the copy form: check box and unit in column 0, versions, result.
class TCopyUnitModel : public QAbstractTableModel {
public:
    // Holds references to the form's own vectors: they must outlive the model, and a tick in the
    // view writes straight into the form's FChecked. The three must have equal length, because
    // data() checks a row against FUnits and then indexes the other two with it.
    TCopyUnitModel(const std::vector<TDeviceUnit*>& units, std::vector<bool>& checked,
                   const std::vector<int>& results, QObject* parent)
        : QAbstractTableModel(parent), FUnits(units), FChecked(checked), FResults(results) {}
    void SetTexts(const TTList<std::string>* texts) {
        FTexts = texts;
        emit headerDataChanged(Qt::Horizontal, 0, 2);
    }
    // For use after the vectors have been replaced as a whole. Begin and end enclose nothing,
    // since the new content is already in place.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Covers all three columns because a result changes the text colour of the whole row, not just
    // the result column.
    void Changed(int row) { emit dataChanged(index(row, 0), index(row, 2)); }
    // The one place where a row is checked. Callers test for nullptr, which also covers an invalid
    // index with row -1.
    TDeviceUnit* UnitAt(int row) const {
        return row >= 0 && row < static_cast<int>(FUnits.size()) ? FUnits[static_cast<size_t>(row)] : nullptr;
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(FUnits.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const TDeviceUnit* u = UnitAt(index.row());
        if (!u)
            return {};
        const size_t r = static_cast<size_t>(index.row());
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            // Address 5 with the model name "AB" reads "5, AB"; without a name it is just "5".
            case 0:
                return QString::fromStdString(std::to_string(u->FAddress) +
                                              (u->FModelName.empty() ? std::string() : ", " + u->FModelName));
            case 1:
                return QString::fromStdString("SW:" + std::to_string(u->FSWVer) +
                                              ", HW:" + std::to_string(u->FHWVer));
            default:
                return FResults[r] == TParamCopyRun::rsDone     ? LangQText(FTexts, 70, "done")
                       : FResults[r] == TParamCopyRun::rsFailed ? LangQText(FTexts, 71, "failed")
                                                                : QString();
            }
        case Qt::CheckStateRole:
            return index.column() == 0 ? QVariant(FChecked[r] ? Qt::Checked : Qt::Unchecked) : QVariant();
        // A failed copy outranks the connection state and turns the row red. The grey of a unit
        // that is not connected doubles as a signal: TUnitDelegate compares with exactly this
        // colour, so change both together.
        case Qt::ForegroundRole:
            if (FResults[r] == TParamCopyRun::rsFailed)
                return QColor(Qt::red);
            return u->FConnectStatus.load() != TDeviceUnit::csConnectedOk ? QColor(128, 128, 128)
                                                                          : QColor(0x00, 0x00, 0x80);
        // Raw progress for the bar in column 0; the delegate limits it to 0 to 100.
        case Qt::UserRole:
            return u->FProgress;
        default:
            return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || index.column() != 0 || !UnitAt(index.row()))
            return false;
        // Anything but Checked, a partial check included, counts as unchecked.
        FChecked[static_cast<size_t>(index.row())] = value.toInt() == Qt::Checked;
        emit dataChanged(index, index);
        return true;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // Text numbers and fallbacks are indexed by section, so a fourth column would need an
        // entry in both arrays.
        static const int texts[] = {62, 63, 69};
        static const char* const fallbacks[] = {"Unit", "Version", "Result"};
        return LangQText(FTexts, texts[section], fallbacks[section]);
    }

private:
    const std::vector<TDeviceUnit*>& FUnits;
    std::vector<bool>& FChecked;
    const std::vector<int>& FResults;
    const TTList<std::string>* FTexts = nullptr;
};

namespace {
// Column 0 carries a bar of the unit's read progress below its text.
class TUnitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class paints first; the bar would otherwise disappear below the cell's background.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        if (index.column() != 0)
            return;
        const double progress = index.data(Qt::UserRole).toDouble();
        // The connection state is read back from the text colour the model gives, so the delegate
        // needs no access to the unit.
        const bool connected = index.data(Qt::ForegroundRole).value<QColor>() != QColor(128, 128, 128);
        // The bar is three pixels high and leaves the lowest pixel row of the cell free. In a cell
        // 170 wide, progress 50 gives (170 - 4) * 50 / 100 = 83 pixels. The clamp keeps values
        // outside 0 to 100 inside the cell.
        const QRect bar(option.rect.left() + 2, option.rect.bottom() - 3,
                        int((option.rect.width() - 4) * std::clamp(progress, 0.0, 100.0) / 100.0), 3);
        const QColor fill = !connected          ? QColor(128, 128, 128)
                            : progress >= 100.0 ? QColor(0, 160, 0)
                                                : QColor(0, 0, 255);
        p->fillRect(bar, fill);
    }
    // Adds room for the bar below the text, with a floor of 24: a text height of 16 gives 24, one
    // of 20 gives 26.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height() + 6, 24));
        return s;
    }
};

} // namespace
} // namespace NodeHub

using namespace NodeHub;

TfrmPropCopy::TfrmPropCopy(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmPropCopy"));
    setWindowTitle(QStringLiteral("Parameter Copy"));
    resize(900, 620);
    // Made before the handlers below are connected, as they use FRun without a test.
    FRun = std::make_unique<TParamCopyRun>(this);

    btnCheckAll = new QPushButton(QStringLiteral("Check All"), this);
    btnCheckAll->setObjectName(QStringLiteral("btnCheckAll"));
    btnUnCheckAll = new QPushButton(QStringLiteral("Uncheck All"), this);
    btnUnCheckAll->setObjectName(QStringLiteral("btnUnCheckAll"));
    btnCopy = new QPushButton(QStringLiteral("Copy"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    // Stays off until UpdateCopyEnabled finds a source and a model that allow copying.
    btnCopy->setEnabled(false);
    // The model is bound to the member vectors themselves, so SetDevice can assign new content
    // without making a new model.
    FUnitModel = new TCopyUnitModel(FUnits, FChecked, FResults, this);
    vstUnit = new QTreeView(this);
    vstUnit->setObjectName(QStringLiteral("vstUnit"));
    vstUnit->setModel(FUnitModel);
    vstUnit->setRootIsDecorated(false);
    vstUnit->setItemDelegate(new TUnitDelegate(vstUnit));
    vstUnit->setSelectionMode(QAbstractItemView::SingleSelection);
    vstUnit->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstUnit->setContextMenuPolicy(Qt::CustomContextMenu);
    vstUnit->header()->resizeSection(0, 170);
    prgAll = new QProgressBar(this);
    prgAll->setObjectName(QStringLiteral("prgAll"));
    // A range of 0 to 0 would turn the Qt bar into a moving busy indicator; 0 to 1 with value 0
    // shows it empty.
    prgAll->setRange(0, 1);
    prgAll->setValue(0);
    prgAll->setTextVisible(true);
    prgAll->setFormat(QString());

    btnOpen = new QPushButton(QStringLiteral("Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setEnabled(false);
    lbModel = new QLabel(this);
    lbModel->setObjectName(QStringLiteral("lbModel"));
    lbVersion = new QLabel(this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));

    pnlGrid = new QWidget(this);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    pnlGrid->setAutoFillBackground(true);
    // Grid and run caption share one place; SetRunning decides which of them is on top.
    auto* stack = new QStackedLayout(pnlGrid);
    vstProp = new TClsValueList(pnlGrid);
    vstProp->setObjectName(QStringLiteral("vstProp"));
    lbRunCaption = new QLabel(pnlGrid);
    lbRunCaption->setObjectName(QStringLiteral("lbRunCaption"));
    lbRunCaption->setAlignment(Qt::AlignCenter);
    lbRunCaption->setStyleSheet(QStringLiteral("background: white; color: #000080; font-weight: bold;"));
    stack->addWidget(vstProp);
    stack->addWidget(lbRunCaption);

    pnlHint = new QWidget(this);
    pnlHint->setObjectName(QStringLiteral("pnlHint"));
    lbHint = new QLabel(pnlHint);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setWordWrap(true);
    prgUnit = new QProgressBar(pnlHint);
    prgUnit->setObjectName(QStringLiteral("prgUnit"));
    prgUnit->setTextVisible(true);
    prgUnit->hide();
    auto* hint = new QVBoxLayout(pnlHint);
    hint->setContentsMargins(4, 2, 4, 2);
    hint->addWidget(lbHint);
    hint->addWidget(prgUnit);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* checks = new QHBoxLayout;
    checks->addWidget(btnCheckAll);
    checks->addWidget(btnUnCheckAll);
    checks->addStretch(1);
    checks->addWidget(btnCopy);
    auto* left = new QVBoxLayout;
    left->addLayout(checks);
    left->addWidget(vstUnit, 1);
    left->addWidget(prgAll);
    auto* files = new QHBoxLayout;
    files->addWidget(btnOpen);
    files->addWidget(btnSave);
    files->addSpacing(12);
    files->addWidget(lbModel, 1);
    files->addWidget(lbVersion, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(files);
    right->addWidget(pnlGrid, 1);
    right->addWidget(pnlHint);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addLayout(right, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbStatus, 1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    actSelProp = PopupMenu1->addAction(QString::fromUtf8("파라미터 선택"));
    actSelProp->setObjectName(QStringLiteral("actSelProp"));
    actSelProp->setEnabled(false);

    TimerCheckRead = new QTimer(this);
    TimerCheckRead->setObjectName(QStringLiteral("TimerCheckRead"));
    TimerCheckRead->setInterval(100);
    TimerUIUpdate = new QTimer(this);
    TimerUIUpdate->setObjectName(QStringLiteral("TimerUIUpdate"));
    TimerUIUpdate->setInterval(100);

    // Goes through SetChecked so that each row is also repainted. Units that are not connected are
    // checked as well.
    connect(btnCheckAll, &QPushButton::clicked, this, [this] {
        for (size_t i = 0; i < FChecked.size(); ++i)
            SetChecked(static_cast<int>(i), true);
    });
    connect(btnUnCheckAll, &QPushButton::clicked, this, [this] {
        for (size_t i = 0; i < FChecked.size(); ++i)
            SetChecked(static_cast<int>(i), false);
    });
    connect(btnCopy, &QPushButton::clicked, this, &TfrmPropCopy::btnCopyClick);
    connect(btnOpen, &QPushButton::clicked, this, &TfrmPropCopy::btnOpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmPropCopy::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(actSelProp, &QAction::triggered, this, &TfrmPropCopy::actSelPropExecute);
    // Decides whether the menu's action may run. A click below the last unit gives row -1 and
    // disables it, as do a copy run, a running acquisition and a pending read. The menu opens in
    // either case.
    connect(vstUnit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = vstUnit->indexAt(at).row();
        actSelProp->setEnabled(row >= 0 && !FRun->Busy() && !FRunning && FUnitModel->UnitAt(row) &&
                               !FReading);
        PopupMenu1->popup(vstUnit->viewport()->mapToGlobal(at));
    });
    // Stores the row that actSelPropExecute will use and names its unit in the action's text. The
    // enabling here is coarse; the context menu handler applies the stricter test before the menu
    // is shown.
    connect(vstUnit, &QTreeView::pressed, this, [this](const QModelIndex& index) {
        FSelectedRow = index.row();
        const TDeviceUnit* u = FUnitModel->UnitAt(index.row());
        actSelProp->setEnabled(u != nullptr);
        if (u)
            actSelProp->setText(LangQText(FTexts, 72, "파라미터 선택") + QStringLiteral(" - ") +
                                QString::number(u->FAddress));
    });
    connect(TimerCheckRead, &QTimer::timeout, this, &TfrmPropCopy::OnTimerCheckRead);
    // The progress of a unit changes without a signal from the model, so the view is repainted on
    // a timer for as long as a read lasts.
    connect(TimerUIUpdate, &QTimer::timeout, this, [this] { vstUnit->viewport()->update(); });

    vstProp->OnChangeProp = MakeClosure<TPropChangeEvent, &TfrmPropCopy::OnChangeProp>(this);
    vstProp->OnEnterIndex = [this](TPropValue* row, int index) { OnEnterIndex(row, index); };

    // The hooks are the run's way back to the form. They capture the form, which is why the
    // destructor drops FRun while the widgets still exist.
    TParamCopyRun::THooks& h = FRun->Hooks;
    h.UnitBar = [this](bool shown, int value, int maximum, const std::string& text) {
        prgUnit->setFormat(QString::fromStdString(text));
        // A maximum of 0 becomes 1, which avoids Qt's busy indicator, and the value is clamped
        // into the same range: 0 of 0 shows an empty bar.
        prgUnit->setRange(0, std::max(maximum, 1));
        prgUnit->setValue(std::clamp(value, 0, std::max(maximum, 1)));
        prgUnit->setVisible(shown);
        pnlHint->show();
    };
    h.OverallBar = [this](int value, int maximum, const std::string& text) {
        prgAll->setFormat(QString::fromStdString(text));
        prgAll->setRange(0, std::max(maximum, 1));
        prgAll->setValue(std::clamp(value, 0, std::max(maximum, 1)));
    };
    // Makes the unit being written the current row and removes a hint that belonged to the unit
    // before.
    h.UnitStarted = [this](int row) {
        vstUnit->setCurrentIndex(FUnitModel->index(row, 0));
        lbHint->clear();
    };
    // The row is the position in FUnits, as btnCopyClick stored it in the target.
    h.RowResult = [this](int row, int result) {
        if (row >= 0 && row < static_cast<int>(FResults.size()))
            FResults[static_cast<size_t>(row)] = result;
        FUnitModel->Changed(row);
    };
    h.WaitNotice = [this](bool shown) {
        if (shown)
            ShowWaitMsg(Text(74, "The unit stores the parameters."), Text(23, "OK"), Text(24, "Cancel"), 7,
                        1);
        else
            UpdateWaitMsg(-1, "");
    };
    h.StepRefused = [this](const std::string& why) { ShowProblem(why); };
    // The controls are unlocked last, after the message call has returned and the overall bar is
    // reset. lastDone affects nothing but the button text.
    h.Finished = [this](bool lastDone) {
        ShowMsgBox(Text(67, "Parameter copy finished."), lastDone ? Text(23, "OK") : std::string("OK"));
        prgAll->setValue(0);
        prgAll->setFormat(QString());
        SetRunning(false);
    };
}

// Order matters: the timers stop before what they touch goes away, the grid releases its rows
// before they are deleted, and the run, which was given a pointer to FValues, goes before the
// groups those values are made from. FGroups and FOwnRows own their entries, so they are deleted
// one by one before the lists are cleared.
TfrmPropCopy::~TfrmPropCopy() {
    TimerCheckRead->stop();
    TimerUIUpdate->stop();
    vstProp->Clear();
    FRun.reset();
    for (__TParamValues* g : FGroups)
        delete g;
    FGroups.Clear();
    for (TPropValue* r : FOwnRows)
        delete r;
    FOwnRows.Clear();
}

std::string TfrmPropCopy::Text(int index, const char* fallback) const {
    return LangText(FTexts, index, fallback);
}

// Belongs before SetDevice: it sets the title without a product name, while SetDevice appends that
// name and also takes its texts from FTexts.
void TfrmPropCopy::SetLocals(TTList<std::string>* texts) {
    FTexts = texts;
    setWindowTitle(LangQText(texts, 60, "Parameter Copy"));
    btnCopy->setText(LangQText(texts, 61, "Copy"));
    btnOpen->setText(LangQText(texts, 64, "Open"));
    btnSave->setText(LangQText(texts, 65, "Save"));
    btnClose->setText(LangQText(texts, 66, "Close"));
    actSelProp->setText(LangQText(texts, 72, "파라미터 선택"));
    btnCheckAll->setToolTip(LangQText(texts, 75, "Check all units"));
    btnUnCheckAll->setToolTip(LangQText(texts, 76, "Uncheck all units"));
    btnCheckAll->setText(LangQText(texts, NodeHub::txCheckAll, "Check All"));
    btnUnCheckAll->setText(LangQText(texts, NodeHub::txUncheckAll, "Uncheck All"));
    FUnitModel->SetTexts(texts);
}

// A row out of range reads as unchecked.
bool TfrmPropCopy::IsChecked(int row) const {
    return row >= 0 && row < static_cast<int>(FChecked.size()) && FChecked[static_cast<size_t>(row)];
}

// A row out of range is ignored.
void TfrmPropCopy::SetChecked(int row, bool checked) {
    if (row < 0 || row >= static_cast<int>(FChecked.size()))
        return;
    FChecked[static_cast<size_t>(row)] = checked;
    FUnitModel->Changed(row);
}

// A row out of range gives 0.
int TfrmPropCopy::RowResult(int row) const {
    return row >= 0 && row < static_cast<int>(FResults.size()) ? FResults[static_cast<size_t>(row)] : 0;
}

// ---- opening and sources ----

void TfrmPropCopy::SetDevice(TDeviceXML* device, const std::vector<TDeviceUnit*>& units, bool running,
                             bool connected) {
    // Both flags are stored here as given and consulted later: a running acquisition blocks
    // choosing a source unit, and copying needs a connection as well.
    FRunning = running;
    FConnected = connected;
    lbStatus->setText(running ? LangQText(FTexts, 82, "Acquisition is running.") : QString());
    FDevice = device;
    // No device, an empty model list or a model without DevInfo gives an empty product name
    // instead of a failure.
    const TDeviceBase* first = device && device->Models.count > 0 ? device->Models[0] : nullptr;
    const std::string name = first && first->DevInfo ? first->DevInfo->ProductName : std::string();
    setWindowTitle(LangQText(FTexts, 60, "Parameter Copy") + QStringLiteral(" - ") +
                   QString::fromStdString(name));
    // The three parallel lists are replaced together and at equal length before the model is
    // reset, since the view may ask for the new rows right away. Every unit starts checked and
    // without a result.
    FUnits = units;
    FChecked.assign(units.size(), true);
    FResults.assign(units.size(), TParamCopyRun::rsNone);
    FUnitModel->Reset();
    // The first unit sets the model for the initial rows; without units FModel is null and the
    // grid stays empty until a source brings a model.
    FModel = units.empty() ? nullptr : units.front()->FDeviceBase;
    BuildPropRows();
    // Values the first unit has already read become the source at once, with no new read.
    // Otherwise the defaults are loaded.
    if (!units.empty() && units.front()->FValuesRead == 1) {
        SetSourceUnit(units.front());
        SetUnitValues(units.front());
        TakeSource();
    } else {
        LoadDefaultPrx();
    }
    // Runs after either branch, so the engines hold the model and source settled last.
    BindEngines();
}

// Replaces the groups with those of the given model. The old groups are deleted first, so FValues
// must be refilled from the new ones in the same call; a reference taken from FValues earlier does
// not survive this.
void TfrmPropCopy::BuildParamValues(TDeviceBase* model) {
    for (__TParamValues* g : FGroups)
        delete g;
    FGroups.Clear();
    TDeviceUnit::BuildParamGroups(model, FGroups);
    TDeviceUnit::FlattenParamGroups(FGroups, FValues);
}

// Shows the layout of the model before a source is there. The grid is cleared before its old rows
// are deleted, since it was given that list.
void TfrmPropCopy::BuildPropRows() {
    BuildParamValues(FModel);
    vstProp->Clear();
    for (TPropValue* r : FOwnRows)
        delete r;
    FOwnRows.Clear();
    if (!FModel)
        return;
    FModel->SetPropSelect();
    FModel->DeleteLastPropGroup();
    for (const TPropValue* r : FModel->WorkRows) {
        // Clones are disabled and hidden here so that the model's own WorkRows keep their state;
        // FOwnRows owns them.
        TPropValue* copy = r->Clone();
        copy->Enabled = false;
        FOwnRows.Add(copy);
    }
    // The leading rows describe the unit, not parameters, and are hidden. The second bound covers
    // a model with fewer rows than UnitRowCount.
    for (int i = 0; i < TDeviceBase::UnitRowCount && i < FOwnRows.count; ++i)
        FOwnRows[i]->Visible = false;
    vstProp->SetItem(&FOwnRows, true);
}

// Gives the three action engines the same view of the data. Groups and Values point to the form's
// lists and follow when these are refilled, but the model and the model's index and name are taken
// at this moment, so call it again after FModel or FSource changes.
void TfrmPropCopy::BindEngines() {
    for (TActionBase* e : std::initializer_list<TActionBase*>{&FParamAction, &FGroupAction, &FModelAction}) {
        e->Device = FDevice;
        e->Model = FModel;
        e->Groups = &FGroups;
        e->Values = &FValues;
        e->IOList = nullptr;
        e->Offline = 1; // the form reads nothing
        e->ModelIndex = FSource.ModelIndex;
        e->ModelName = FSource.ModelName;
    }
    FParamAction.ReadProps = &FNoReads;
}

// Fills a fresh record and then replaces FSource whole, so nothing of an earlier source is left
// over. A null unit gives a source with Valid false, which keeps saving and copying off.
void TfrmPropCopy::SetSourceUnit(TDeviceUnit* unit) {
    TPropCopySource s;
    s.Valid = unit != nullptr;
    if (unit) {
        s.Model = unit->FDeviceBase;
        s.SWVer = unit->FSWVer;
        s.HWVer = unit->FHWVer;
        s.ModelName = unit->FModelName;
        s.ModelIndex = unit->FModelIndex;
        s.Interval = static_cast<int32_t>(unit->FInterval);
        s.FrameTime = static_cast<int32_t>(unit->FFrameTime);
        s.Version = unit->FVersion;
        s.UserGroups = unit->FUserGroups;
        s.Origin = "unit " + std::to_string(unit->FAddress);
    }
    FSource = std::move(s);
}

void TfrmPropCopy::SetUnitValues(TDeviceUnit* unit) {
    // Without a unit the present values stay untouched.
    if (!unit)
        return;
    // The values keep the layout of the unit's own model.
    BuildParamValues(unit->FDeviceBase);
    // Both counts bound the copy: with 12 groups here and 10 in the unit, the first 10 are taken
    // over and the last two keep what BuildParamGroups gave them. The values inside a list group
    // are bounded in the same way.
    for (int i = 0; i < FGroups.count && i < unit->FParamGroups.count; ++i) {
        __TParamValues& to = *FGroups[i];
        const __TParamValues& from = *unit->FParamGroups[i];
        to.Row = from.Row;
        if (to.ListGroup)
            for (int k = 0; k < to.Values.count && k < from.Values.count; ++k)
                CopyParamValue(*to.Values[k], *from.Values[k]);
        else
            CopyParamValue(to.Value, from.Value);
    }
}

// Unlike BuildPropRows, this puts the model's own WorkRows into the grid, so edits and refreshes
// act on them directly.
void TfrmPropCopy::ShowModelRows() {
    vstProp->Clear(); // the grid lets go of the rows before they are made anew
    if (!FModel)
        return;
    FModel->SetPropSelect();
    FModel->DeleteLastPropGroup();
    vstProp->SetItem(&FModel->WorkRows, true);
}

// Expects FSource and FValues to be filled already. FModel is set first because binding and row
// building both go by it, and SetDevicePropData comes after them because it writes the source's
// values into the rows just made.
void TfrmPropCopy::TakeSource() {
    FModel = FSource.Model;
    BindEngines();
    ShowModelRows();
    FParamAction.SetActionsPropAll(-2);
    FParamAction.SetActionsPropAll(-1);
    SetDevicePropData();
    lbVersion->setText(QString::fromStdString("SW:" + std::to_string(FSource.SWVer) +
                                              ", HW:" + std::to_string(FSource.HWVer)));
    lbModel->setText(QString::fromStdString(FSource.ModelName));
    UpdateCopyEnabled();
    btnSave->setEnabled(FSource.Valid);
}

// Starts the read and returns at once; OnTimerCheckRead finishes the job. A set FReading marks the
// read as pending and blocks a second one. Grid and buttons are locked meanwhile, so the source
// cannot be saved, replaced or copied halfway through.
void TfrmPropCopy::SelectSource(int row) {
    TDeviceUnit* unit = FUnitModel->UnitAt(row);
    if (!unit || FRun->Busy() || FRunning || FReading)
        return;
    FSelectedRow = row;
    FReading = unit;
    unit->StartReadAll();
    TimerCheckRead->start();
    TimerUIUpdate->start();
    vstProp->SetLock(true);
    btnSave->setEnabled(false);
    btnOpen->setEnabled(false);
    btnCopy->setEnabled(false);
}

void TfrmPropCopy::actSelPropExecute() {
    SelectSource(FSelectedRow);
}

void TfrmPropCopy::OnTimerCheckRead() {
    // The form's FReading is the unit being read; the unit's member of the same name, tested
    // below, tells whether its read is still going on.
    TDeviceUnit* unit = FReading;
    if (!unit) {
        TimerCheckRead->stop();
        return;
    }
    if (unit->FReading)
        return; // still reading
    TimerCheckRead->stop();
    TimerUIUpdate->stop();
    // Cleared before the outcome is judged, so another unit can be chosen after a failure too.
    FReading = nullptr;
    vstProp->SetLock(false);
    vstUnit->viewport()->update();
    // Both conditions are needed: a unit may hold FValuesRead 1 while its progress stands at 60,
    // and that counts as failed.
    if (unit->FValuesRead != 1 || unit->FProgress < 100.0) {
        // The read did not complete: the earlier source stays.
        btnOpen->setEnabled(true);
        // Brings back what the earlier source allowed, since SelectSource had switched these
        // buttons off.
        btnSave->setEnabled(FSource.Valid);
        UpdateCopyEnabled();
        ShowProblem(Text(91, "The unit's parameters could not be read.") + " (" +
                    std::to_string(unit->FAddress) + ")");
        return;
    }
    // An exception must not leave a slot called by Qt's event loop, so it is traced and ends here.
    // Open is enabled again in either case.
    try {
        SetSourceUnit(unit);
        SetUnitValues(unit);
        TakeSource();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmPropCopy::TimerCheckReadTimer", "%s", e.what());
    }
    btnOpen->setEnabled(true);
}

// ---- rows ----

void TfrmPropCopy::SetDevicePropData() {
    if (!FModel)
        return;
    // From here on the model's shared rows are written, not copies.
    TTList<TPropValue*>& rows = FModel->WorkRows;
    auto unitRow = [&rows](int i, const std::string& text, bool readOnly) {
        TDeviceUnit::SetUnitRow(rows, i, text, readOnly);
    };
    const std::string model = TDeviceUnit::ModelNameText(FModel, FSource.ModelName, FSource.ModelIndex);
    unitRow(1, FModel->DevInfo ? FModel->DevInfo->ProductName : "", true);
    unitRow(3, model, true);
    unitRow(4, std::to_string(FSource.Interval), false);
    unitRow(5, std::to_string(FSource.FrameTime), false);
    unitRow(7, FSource.Version, true);
    // The model and group actions run before ShowGroupRows, which puts the group values into the
    // rows; the other way round the rows would show the state before the actions.
    FModelAction.Action(FSource.ModelIndex, FSource.ModelName);
    for (int i = 0; i < FGroups.count; ++i)
        FGroupAction.Action(i, false);
    TDeviceUnit::ShowGroupRows(rows, FGroups, false);
    // The unit rows are hidden again after they were filled; i is bounded by both counts, as in
    // BuildPropRows.
    for (int i = 0; i < TDeviceBase::UnitRowCount && i < rows.count; ++i)
        rows[i]->Visible = false;
    // Hands the same list over once more so that the grid takes up the changed texts and
    // visibility.
    vstProp->SetItem(&rows, true);
}

// Can switch the button on but not off, so a caller that may need it off does that first, as
// SetRunning and SelectSource do. The source must be valid, the form connected, no acquisition
// running, and the model must both allow parameter copying and support writing items.
void TfrmPropCopy::UpdateCopyEnabled() {
    const TDeviceBase* m = FSource.Valid ? FSource.Model : nullptr;
    if (FConnected && !FRunning && m && m->DevInfo && m->DevInfo->ParameterCopy > 0 && m->Support_WriteItems)
        btnCopy->setEnabled(true);
}

// Reacts when a list owner's choice changes, since that decides which list entries the grid shows.
// Other rows and other kinds of change return crListOpen and alter nothing.
TPropChangeResult TfrmPropCopy::OnChangeProp(TPropValue* row, int index, TPropChangeType type, void*) {
    if (!row || !FModel || (row->Kind != ptCombobox && row->Kind != ptComboEdit))
        return crListOpen;
    // These three types are finished choices; anything else would refresh the grid in the middle
    // of an edit.
    if (type != pcTextCommitted && type != pcChoicePicked && type != pcDoubleClick)
        return crListOpen;
    // Turns a grid row into a parameter number: with RowBase 10, row 14 is parameter 4, and row 8
    // gives -2 and is turned away as a row above the parameters.
    const int n = index - FModel->RowBase;
    if (n < 0 || n >= FModel->Params.count || FModel->Params[n]->PropType != pkListOwner)
        return crListOpen;
    // Parameters in SyncProp move together: if the changed one is among them, the rows of all
    // members take its choice. The change must be made before the actions run, so that they see
    // the same selection everywhere.
    if (FModel->SyncProp.IndexOf(n) >= 0)
        for (int m : FModel->SyncProp) {
            const int r = FModel->RowBase + m;
            if (r >= 0 && r < FModel->WorkRows.count)
                FModel->WorkRows[r]->ItemIndex = row->ItemIndex;
        }
    FParamAction.SetActionsPropAll(-1);
    SetDevicePropData();
    return crSuccessUpdate;
}

// Prepares hint and key check for the row being entered. Everything left by the previous row goes
// first, so the early returns leave neither an old hint nor an old key filter behind.
void TfrmPropCopy::OnEnterIndex(TPropValue* row, int index) {
    lbHint->setStyleSheet(QStringLiteral("color: black;"));
    lbHint->clear();
    vstProp->OnEditKeyPress2 = nullptr;
    if (!row || !FModel || FRun->Busy())
        return;
    const int first = FModel->IndexOfParam(index);
    if (first < 0)
        return;
    // A list parameter has several entries behind one row, and the owner's choice picks one: first
    // 20 with list index 3 gives 23. A negative index counts as 0. If entry 23 does not exist or
    // belongs to another row, the first entry is used.
    int k = first + std::max(FModel->GetOwnerListIndex(index - FModel->RowBase), 0);
    if (k >= FModel->ShownList.Params.count || FModel->ShownList.Params[k]->RowIndex != index)
        k = first;
    // FValues is read at the same position as ShownList.Params, so its own length is checked as
    // well.
    if (k >= FValues.count)
        return;
    const TMBParamList& p = *FModel->ShownList.Params[k];
    TParamValue& v = *FValues[k];
    if (v.Enable == 0 || row->Kind == ptReadEdit)
        return;
    // A combo box needs no range hint. If nothing is chosen yet, the stored value becomes the
    // choice.
    if (row->Kind == ptCombobox) {
        if (row->ItemIndex == -1)
            row->ItemIndex = static_cast<int32_t>(v.Value);
        return;
    }
    const std::string lead = Text(TextRangeHint, "Range");
    const TRangeHint range = TRowHints::RangeOf(p, v);
    if (range.Kind != TRangeHint::hkNone)
        lbHint->setText(QString::fromStdString(TRowHints::Caption(lead, range)));
    // A parameter with a set of permitted characters replaces the range hint set above, unless it
    // is a list.
    if (const std::string* chars = TRowHints::TextCheckOf(p); chars && p.EffectiveType() != dtList) {
        // Kept in a member because the key handler runs long after this call has ended.
        FAllowedChars = *chars;
        vstProp->OnEditKeyPress2 = [this](QObject*, QChar& key) {
            // A character outside the set is replaced by the null character.
            if (!QString::fromStdString(FAllowedChars).contains(key))
                key = QChar();
        };
        lbHint->setText(QString::fromStdString(
            lead + " : [" + *chars + "]" +
            (p.EffectiveType() != dtString ? p.Min.Display + " ~ " + p.Max.Display : "")));
    }
}

// ---- copy run ----

std::vector<TDeviceUnit*> TfrmPropCopy::MismatchedUnits() const {
    // Looks at checked units only, so a unit of another model that is not a target raises no
    // question.
    std::vector<TDeviceUnit*> out;
    for (size_t i = 0; i < FUnits.size(); ++i) {
        TDeviceUnit* u = FUnits[i];
        if (!FChecked[i] || !u)
            continue;
        // A different model object is a mismatch by itself; with the same object, the name and the
        // versions can still differ and are compared next.
        const bool otherModel = u->FDeviceBase != FSource.Model;
        if (otherModel ||
            OtherModel(u->FModelName, u->FHWVer, u->FSWVer, FSource.ModelName, FSource.HWVer, FSource.SWVer))
            out.push_back(u);
    }
    return out;
}

TfrmPropCopy::TMismatchAnswer TfrmPropCopy::AskMismatch(const std::vector<TDeviceUnit*>& units) {
    // The text is HTML, hence the line breaks as tags. A missing model name is shown as "-".
    std::string text = Text(83, "These units are of another model or version than the values:") + "<br>";
    for (const TDeviceUnit* u : units)
        text += std::to_string(u->FAddress) + ", " +
                (u->FModelName.empty() ? std::string("-") : u->FModelName) + " (HW " +
                std::to_string(u->FHWVer) + ", SW " + std::to_string(u->FSWVer) + ")<br>";
    text += Text(84, "Values: ") + (FSource.ModelName.empty() ? std::string("-") : FSource.ModelName) +
            " (HW " + std::to_string(FSource.HWVer) + ", SW " + std::to_string(FSource.SWVer) + ")";
    const int answer =
        MsgBoxChoice(text, Text(85, "Skip them"), Text(86, "Cancel"), 3, 0, Text(87, "Write them too"));
    // OK skips the listed units and Ignore writes to them too; every other answer cancels the
    // copy.
    return answer == TfrmMsg::mrOk ? maSkip : answer == TfrmMsg::mrIgnore ? maWriteAll : maCancel;
}

void TfrmPropCopy::btnCopyClick() {
    if (FRun->Busy())
        return;
    std::vector<TParamCopyRun::TTarget> targets;
    // Each target keeps its row next to the unit. If the units in rows 0 to 2 are checked and the
    // middle one is skipped, the rest still report to rows 0 and 2.
    for (size_t i = 0; i < FUnits.size(); ++i)
        if (FChecked[i])
            targets.push_back({FUnits[i], static_cast<int>(i)});
    if (!targets.empty()) {
        const std::vector<TDeviceUnit*> other = MismatchedUnits();
        if (!other.empty()) {
            const TMismatchAnswer answer = AskMismatch(other);
            if (answer == maCancel)
                return;
            if (answer == maSkip)
                std::erase_if(targets, [&other](const TParamCopyRun::TTarget& t) {
                    return std::find(other.begin(), other.end(), t.Unit) != other.end();
                });
        }
    }
    // Clears the old results of the units about to be written; unchecked and skipped units keep
    // theirs.
    for (const TParamCopyRun::TTarget& t : targets) {
        FResults[static_cast<size_t>(t.Row)] = TParamCopyRun::rsNone;
        FUnitModel->Changed(t.Row);
    }
    // The run gets pointers to the form's own data, which must stay in place while it works; the
    // locked buttons and the Busy test in SelectSource see to that.
    FRun->SetSource(&FValues, &FSource.UserGroups, FSource.Model);
    // With nothing to write the form is not locked; the run merely updates its display.
    if (targets.empty()) {
        FRun->Start({}); // shows 0/0
        return;
    }
    // Locked before the start, because the Finished hook unlocks: were it called during Start,
    // locking afterwards would leave the form locked for good.
    SetRunning(true);
    FRun->Start(std::move(targets));
}

// Locks or frees the form around a run and swaps the grid for the caption. Disabling btnClose also
// blocks closing by other means, since closeEvent and reject test it.
void TfrmPropCopy::SetRunning(bool busy) {
    lbRunCaption->setText(busy ? LangQText(FTexts, 73, "Copying the parameters...") : QString());
    // The cast relies on the constructor having given pnlGrid a stacked layout.
    static_cast<QStackedLayout*>(pnlGrid->layout())
        ->setCurrentWidget(busy ? static_cast<QWidget*>(lbRunCaption) : vstProp);
    for (QPushButton* b : {btnCheckAll, btnUnCheckAll, btnClose, btnCopy, btnOpen, btnSave})
        b->setEnabled(!busy);
    if (!busy) {
        btnSave->setEnabled(FSource.Valid);
        // The loop has just enabled Copy, and UpdateCopyEnabled cannot disable, so it is switched
        // off first and comes back only if the conditions hold.
        btnCopy->setEnabled(false);
        UpdateCopyEnabled();
    }
    if (busy)
        lbHint->clear();
    // Locks the check boxes too, so the marks cannot change under a running copy.
    vstUnit->setEnabled(!busy);
}

// The red stays until OnEnterIndex sets the label back to black for the next row.
void TfrmPropCopy::ShowProblem(const std::string& text) {
    lbHint->setStyleSheet(QStringLiteral("color: red;"));
    lbHint->setText(QString::fromStdString(text));
}

// Covers closing by the window frame: the event is refused while a copy run has the Close button
// disabled.
void TfrmPropCopy::closeEvent(QCloseEvent* e) {
    if (!btnClose->isEnabled()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// QDialog calls this for the Escape key, which would otherwise end the form in the middle of a
// run. The Close button calls done() directly and needs no test, as it cannot be clicked while
// disabled.
void TfrmPropCopy::reject() {
    if (btnClose->isEnabled())
        QDialog::reject();
}
