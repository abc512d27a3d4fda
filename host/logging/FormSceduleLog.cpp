/*
 * Lets the user edit log schedule entries in a dialog, working on a model that is separate from
 * the caller's schedule. SetSchedule loads the entries into the model, a selection change or mouse
 * press makes ShowEntry copy one entry into the controls, btnAddClick writes the controls back to
 * the model, and accept hands the model to the schedule. Values typed into the controls are
 * therefore lost unless they are saved before another entry is shown or OK is pressed. The row
 * delegate draws straight from the model and asks the form for its texts at each paint.
 */
#include "FormSceduleLog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ClsLogSchedule.h"
#include "ClsScheduleEntryModel.h"
#include "FormMsg.h"

namespace {

// Built-in fallback texts, also used before a text list is set. Entries the switch doesn't know
// fall out of it to the weekday range: 16 gives days[2], Tuesday. Anything else yields an empty
// string, never null, so callers can build a std::string from it.
const char* ScheduleDesignText(int entry) {
    switch (entry) {
    case TfrmSceduleLog::txCaption:
        return "로그 데이터 스케쥴링";
    case TfrmSceduleLog::txAdd:
        return "예약 추가";
    case TfrmSceduleLog::txPrefixHint:
        return "prefix name of log file";
    case TfrmSceduleLog::txActive:
        return "적용";
    case TfrmSceduleLog::txInactive:
        return "미적용";
    case TfrmSceduleLog::txStart:
        return "시작시간(시:분)";
    case TfrmSceduleLog::txStop:
        return "종료시간(시:분)";
    case TfrmSceduleLog::txWeekdays:
        return "요일반복";
    case TfrmSceduleLog::txSave:
        return "저장";
    case TfrmSceduleLog::txDelete:
        return "삭제";
    case TfrmSceduleLog::txOk:
        return "확인";
    case TfrmSceduleLog::txCancel:
        return "취소";
    case TfrmSceduleLog::txDeleteQuestion:
        return "선택한 스케쥴을 삭제하시겠습니까?";
    case TfrmSceduleLog::txSplit:
        return "분할저장(시:분)";
    default:
        break;
    }
    static const char* const days[7] = {"일요일", "월요일", "화요일", "수요일", "목요일", "금요일", "토요일"};
    if (entry >= TfrmSceduleLog::txSunday && entry < TfrmSceduleLog::txSunday + 7)
        return days[entry - TfrmSceduleLog::txSunday];
    return "";
}

const QColor Orange(255, 128, 64);
const QColor Silver(192, 192, 192);

// Builds "title : hh:mm" with both numbers padded to two digits, so 9 and 5 give "09:05". With
// shown false the numbers are ignored and dashes stand in for them.
QString TimeLine(const std::string& title, bool shown, int h, int m) {
    const QString t = QString::fromStdString(title);
    if (!shown)
        return t + QStringLiteral(" : --:--");
    return QStringLiteral("%1 : %2:%3").arg(t).arg(h, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0'));
}

// Draws an entry's row: its start, stop and split lines, the active text and the file prefix.
class TScheduleRowDelegate : public QStyledItemDelegate {
public:
    TScheduleRowDelegate(const TfrmSceduleLog* form, const TScheduleEntryModel* model, QObject* parent)
        : QStyledItemDelegate(parent), Form(form), Model(model) {}

    // The height must hold the lowest band that paint draws, which ends 80 pixels below the row's
    // top. A change to those offsets needs a matching change to RowHeight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TfrmSceduleLog::RowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != TScheduleEntryModel::colSchedule) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The base paint fills the option again from the index it is given. Passing the real index
        // would bring back the text cleared here and draw it under the bands; an invalid index has
        // no data, so the text stays empty.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QStyledItemDelegate::paint(p, plain, QModelIndex()); // selection and background only
        const TQVLogScheduleInfo& e = Model->Entry(index.row());
        const QRect r = option.rect;
        const int L = r.left(), T = r.top(), W = r.width();
        // The view uses the same painter for its other cells, so the font and pen set below must
        // be undone by the restore at the end.
        p->save();
        QFont font = option.font;
        // Takes two corner points, not a width and height. Neighbouring bands overlap by a few
        // pixels, but each text is centred vertically in its own band, so the lines stay apart.
        const auto band = [&](int x0, int y0, int x1, int y1, const QString& text, int flags) {
            p->drawText(QRect(QPoint(x0, y0), QPoint(x1, y1)), flags | Qt::TextSingleLine, text);
        };
        font.setPointSize(9);
        font.setBold(false);
        p->setFont(font);
        p->setPen(Qt::black);
        band(L + 20, T + 5, L + W, T + 30,
             TimeLine(Form->Text(TfrmSceduleLog::txStart), true, e.StartH, e.StartM),
             Qt::AlignLeft | Qt::AlignVCenter);
        band(L + 20, T + 25, L + W, T + 55,
             TimeLine(Form->Text(TfrmSceduleLog::txStop), e.StopCheck, e.StopH, e.StopM),
             Qt::AlignLeft | Qt::AlignVCenter);
        font.setPointSize(13);
        font.setBold(true);
        p->setFont(font);
        p->setPen(Orange);
        band(L + 20, T + 50, L + W, T + 80,
             TimeLine(Form->Text(TfrmSceduleLog::txSplit), e.DivideCheck, e.DivideH, e.DivideM),
             Qt::AlignLeft | Qt::AlignVCenter);
        p->setPen(e.Active ? Orange : QColor(Qt::gray));
        band(L + 250, T + 40, r.right(), r.bottom(),
             QString::fromStdString(
                 Form->Text(e.Active ? TfrmSceduleLog::txActive : TfrmSceduleLog::txInactive)),
             Qt::AlignLeft | Qt::AlignVCenter);
        p->setPen(Qt::black);
        p->drawLine(L + 250, T + 40, 2 * L + W, T + 40);
        font.setPointSize(11);
        p->setFont(font);
        band(L + 250, T, L + W, T + 40, QString::fromStdString(e.TagName), Qt::AlignLeft | Qt::AlignVCenter);
        p->restore();
    }

private:
    // Neither pointer is owned. The delegate is a child of the form's tree view, and the model is
    // a child of the form.
    const TfrmSceduleLog* Form;
    const TScheduleEntryModel* Model;
};

// The range also limits setValue: a stored number outside 0 to maximum is shown as the nearest
// limit, and a later save stores that limit.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, maximum);
    spin->setFixedWidth(64);
    return spin;
}

QLabel* MakeTitle(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(
        QStringLiteral("background: #404040; color: white; font-weight: bold; padding: 3px;"));
    return label;
}

} // namespace

TfrmSceduleLog::TfrmSceduleLog(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSceduleLog");
    setWindowTitle(QString::fromUtf8(ScheduleDesignText(txCaption)));
    resize(645, 635);
    // Must exist before the view and its delegate are set up below, as both are given this
    // pointer.
    FModel = new TScheduleEntryModel(this);

    LMDSpeedButton1 = new QToolButton(this);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    LMDSpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] { LMDSpeedButton1Click(); });

    vst = new QTreeView(this);
    vst->setObjectName("vst");
    // Setting the model also creates the view's selection model and the header's sections, so the
    // column width and the selectionChanged connection below have to come after it.
    vst->setModel(FModel);
    vst->setHeaderHidden(true);
    vst->setRootIsDecorated(false);
    vst->setItemsExpandable(false);
    vst->setUniformRowHeights(true);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view doesn't take ownership of a delegate; the parent argument is what gets it deleted.
    vst->setItemDelegate(new TScheduleRowDelegate(this, FModel, vst));
    vst->setColumnWidth(TScheduleEntryModel::colNumber, 60);
    vst->header()->setStretchLastSection(true); // the schedule column takes the rest (390 pixels)
    vst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse presses in a scroll area arrive at its viewport, so a filter on the view itself would
    // miss them.
    vst->viewport()->installEventFilter(this);
    // Covers selection changes made by keyboard or by code; eventFilter adds the presses that
    // leave the selection unchanged.
    connect(vst->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowEntry(SelectedRow()); });

    // The editor of the selected entry.
    auto* editor = new QWidget(this);
    editor->setObjectName("pnlEditor");
    lbSelLog = new QLabel(editor);
    lbSelLog->setObjectName("lbSelLog");
    QFont big = lbSelLog->font();
    big.setPointSize(28);
    big.setBold(true);
    lbSelLog->setFont(big);
    lbSelLog->setAlignment(Qt::AlignCenter);
    lbSelLog->setMinimumHeight(48);
    edtTagName = new QLineEdit(editor);
    edtTagName->setObjectName("edtTagName");
    edtTagName->setToolTip(QString::fromUtf8(ScheduleDesignText(txPrefixHint)));
    lbStart = MakeTitle(editor, "lbStart");
    LMDSpinEdit1 = MakeSpin(editor, "LMDSpinEdit1", 23);
    LMDSpinEdit2 = MakeSpin(editor, "LMDSpinEdit2", 59);
    lbStop = MakeTitle(editor, "lbStop");
    CheckBox1 = new QCheckBox(editor);
    CheckBox1->setObjectName("CheckBox1");
    // The stop hour goes up to 24, one more than the start hour, so the end of a day can be
    // entered as 24:00.
    LMDSpinEdit3 = MakeSpin(editor, "LMDSpinEdit3", 24);
    LMDSpinEdit4 = MakeSpin(editor, "LMDSpinEdit4", 59);
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Change(); });
    lbSplit = MakeTitle(editor, "lbSplit");
    CheckBox2 = new QCheckBox(editor);
    CheckBox2->setObjectName("CheckBox2");
    LMDSpinEdit5 = MakeSpin(editor, "LMDSpinEdit5", 23);
    LMDSpinEdit6 = MakeSpin(editor, "LMDSpinEdit6", 59);
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Change(); });
    lbWeek = MakeTitle(editor, "lbWeek");
    LMDSpeedButton2 = new QToolButton(editor);
    LMDSpeedButton2->setObjectName("LMDSpeedButton2");
    LMDSpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    connect(LMDSpeedButton2, &QToolButton::clicked, this, [this] { LMDSpeedButton2Click(); });
    // Index 0 is Sunday, as in Week and in the txSunday texts, while the object names count from
    // 1.
    for (int day = 0; day < 7; ++day) {
        LMDCheckBox[day] = new QCheckBox(editor);
        LMDCheckBox[day]->setObjectName(QStringLiteral("LMDCheckBox%1").arg(day + 1));
    }
    btnAdd = new QPushButton(editor);
    btnAdd->setObjectName("btnAdd");
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    btnDel = new QPushButton(editor);
    btnDel->setObjectName("btnDel");
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    cbxActive = new QCheckBox(editor);
    cbxActive->setObjectName("cbxActive");
    cbxActive->setText(QString::fromUtf8("스케쥴 적용"));
    cbxActive->hide();

    // The row and its colon label are created without a parent; adding the row to the editor's
    // layout below gives them one.
    const auto timeRow = [](QCheckBox* check, QSpinBox* h, QSpinBox* m) {
        auto* row = new QHBoxLayout;
        if (check)
            row->addWidget(check);
        row->addWidget(h);
        row->addWidget(new QLabel(QStringLiteral(":")));
        row->addWidget(m);
        row->addStretch(1);
        return row;
    };
    auto* weekTitle = new QHBoxLayout;
    weekTitle->addWidget(lbWeek, 1);
    weekTitle->addWidget(LMDSpeedButton2);
    auto* days = new QGridLayout;
    // Fills two columns row by row: Wednesday, index 3, lands in row 1, column 1, and Saturday
    // stands alone in row 3.
    for (int day = 0; day < 7; ++day)
        days->addWidget(LMDCheckBox[day], day / 2, day % 2);
    auto* editButtons = new QHBoxLayout;
    editButtons->addWidget(btnAdd);
    editButtons->addWidget(btnDel);
    auto* form = new QVBoxLayout(editor);
    form->setContentsMargins(6, 0, 0, 0);
    form->addWidget(lbSelLog);
    form->addWidget(edtTagName);
    form->addSpacing(6);
    form->addWidget(lbStart);
    form->addLayout(timeRow(nullptr, LMDSpinEdit1, LMDSpinEdit2));
    form->addWidget(lbStop);
    form->addLayout(timeRow(CheckBox1, LMDSpinEdit3, LMDSpinEdit4));
    form->addWidget(lbSplit);
    form->addLayout(timeRow(CheckBox2, LMDSpinEdit5, LMDSpinEdit6));
    form->addLayout(weekTitle);
    form->addLayout(days);
    form->addStretch(1);
    form->addLayout(editButtons);
    editor->setFixedWidth(190);

    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    // accept is virtual, so this connection reaches the override below, which writes the entries
    // back before closing.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(LMDSpeedButton1);
    top->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(vst, 1);
    middle->addWidget(editor);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    // Needs every labelled control to exist, so it comes after the layout work. The null list
    // selects the built-in texts.
    SetLocals(nullptr);
    ShowEntry(-1);
}

TfrmSceduleLog::~TfrmSceduleLog() = default;

// Falls back to the built-in text when there is no list, the entry is outside it, or its string is
// empty, so a partly filled list still gives a complete dialog.
std::string TfrmSceduleLog::Text(int entry) const {
    if (FLocals && entry >= 0 && entry < FLocals->count && !(*FLocals)[entry].empty())
        return (*FLocals)[entry];
    return ScheduleDesignText(entry);
}

// The list must stay alive while the dialog uses it, because the delegate reads it again at each
// paint. The controls get copies, so a changed list needs another call to reach them.
void TfrmSceduleLog::SetLocals(const TTList<std::string>* texts) {
    FLocals = texts;
    const auto q = [this](int entry) { return QString::fromStdString(Text(entry)); };
    const QString blanks = QStringLiteral("  ");
    setWindowTitle(q(txCaption));
    LMDSpeedButton1->setText(q(txAdd));
    lbStart->setText(blanks + q(txStart));
    lbStop->setText(blanks + q(txStop));
    lbSplit->setText(blanks + q(txSplit));
    lbWeek->setText(blanks + q(txWeekdays));
    for (int day = 0; day < 7; ++day)
        LMDCheckBox[day]->setText(q(txSunday + day));
    btnAdd->setText(q(txSave));
    btnDel->setText(q(txDelete));
    btnOk->setText(q(txOk));
    btnCancel->setText(q(txCancel));
    edtTagName->setToolTip(q(txPrefixHint));
    vst->viewport()->update();
}

// The pointer is kept for accept, so the schedule must outlive the editing. With null the model
// keeps its rows and OK writes nothing.
void TfrmSceduleLog::SetSchedule(TQVLogSchedule* schedule) {
    FSchedule = schedule;
    if (schedule)
        FModel->Load(*schedule);
}

// Several rows can be selected, and Qt doesn't promise them in row order, so the smallest is
// searched for: rows 4 and 2 give 2. Returns -1 when nothing is selected.
int TfrmSceduleLog::SelectedRow() const {
    const QModelIndexList rows = vst->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.first().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    return first;
}

void TfrmSceduleLog::EnableEditor(bool on) {
    // The list type is spelled out because the pointers are of different widget classes, from
    // which no common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{LMDSpinEdit1, LMDSpinEdit2, LMDSpinEdit3, LMDSpinEdit4,
                                                      LMDSpinEdit5, LMDSpinEdit6, edtTagName, btnAdd, btnDel,
                                                      CheckBox1, CheckBox2, LMDSpeedButton2})
        w->setEnabled(on);
    for (QCheckBox* box : LMDCheckBox)
        box->setEnabled(on);
}

void TfrmSceduleLog::ShowEntry(int row) {
    // The upper bound also covers a queued call from eventFilter whose row no longer exists when
    // it runs. The spin boxes and check boxes keep their last values here; they are just disabled.
    if (row < 0 || row >= FModel->rowCount()) {
        lbSelLog->clear();
        edtTagName->clear();
        // Without the block, clearing the selection would call this method again through
        // selectionChanged. The view misses the signal too, hence the explicit repaint that
        // follows.
        vst->selectionModel()->blockSignals(true);
        vst->clearSelection();
        vst->selectionModel()->blockSignals(false);
        vst->viewport()->update();
        EnableEditor(false);
        return;
    }
    const TQVLogScheduleInfo& e = FModel->Entry(row);
    lbSelLog->setText(QString::number(row + 1));
    EnableEditor(true);
    edtTagName->setText(QString::fromStdString(e.TagName));
    LMDSpinEdit1->setValue(e.StartH);
    LMDSpinEdit2->setValue(e.StartM);
    CheckBox1->setChecked(e.StopCheck);
    LMDSpinEdit3->setValue(e.StopH);
    LMDSpinEdit4->setValue(e.StopM);
    CheckBox2->setChecked(e.DivideCheck);
    LMDSpinEdit5->setValue(e.DivideH);
    LMDSpinEdit6->setValue(e.DivideM);
    for (int day = 0; day < 7; ++day)
        LMDCheckBox[day]->setChecked(e.Week[day]);
    // toggled is sent only when a box changes state. Going from one entry without a stop time to
    // another sends nothing, so the colours are set here in any case.
    CheckBox1Change();
    CheckBox2Change();
}

// The new entry is in the model at once, but reaches the schedule only with OK. Selecting its row
// makes it the target of the next save.
void TfrmSceduleLog::LMDSpeedButton1Click() {
    vst->clearSelection();
    const int row = FModel->Add(TQVLogScheduleInfo());
    vst->selectionModel()->select(FModel->index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vst->setCurrentIndex(FModel->index(row, 0));
    ShowEntry(row);
}

void TfrmSceduleLog::btnAddClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Starts from the stored entry so that fields without a control here, such as Active, survive
    // the save.
    TQVLogScheduleInfo e = FModel->Entry(row);
    e.TagName = edtTagName->text().toStdString();
    for (int day = 0; day < 7; ++day)
        e.Week[day] = LMDCheckBox[day]->isChecked();
    e.StartH = LMDSpinEdit1->value();
    e.StartM = LMDSpinEdit2->value();
    e.StopCheck = CheckBox1->isChecked();
    // With the box off, the stored time is kept rather than overwritten: an entry with 18:30 still
    // holds 18:30 after a save without a stop, and shows it again later.
    if (e.StopCheck) {
        e.StopH = LMDSpinEdit3->value();
        e.StopM = LMDSpinEdit4->value();
    }
    e.DivideCheck = CheckBox2->isChecked();
    if (e.DivideCheck) {
        e.DivideH = LMDSpinEdit5->value();
        e.DivideM = LMDSpinEdit6->value();
        if (e.DivideH == 0 && e.DivideM == 0)
            e.DivideCheck = false; // a zero interval means no split
    }
    FModel->Store(row, e);
    vst->viewport()->update();
}

void TfrmSceduleLog::btnDelClick() {
    if (!MsgBoxOkCancel(Text(txDeleteQuestion), Text(txOk), Text(txCancel), 0, 0))
        return;
    // Read after the question is answered, so the row is the one selected at the moment of
    // removal.
    const int row = SelectedRow();
    if (row < 0)
        return;
    FModel->Remove(row);
    // Drops whatever selection the view is left with, so the controls don't silently move on to a
    // neighbouring entry.
    ShowEntry(-1);
}

// Sunday's box decides for the week: if it is off, all seven are ticked, even if Monday already
// was; if it is on, all are cleared. It is read before the loop because the loop changes it. The
// model is untouched until the save.
void TfrmSceduleLog::LMDSpeedButton2Click() {
    const bool tick = !LMDCheckBox[0]->isChecked();
    for (QCheckBox* box : LMDCheckBox)
        box->setChecked(tick);
}

// Changes just the text colour; the spin boxes stay editable. Grey marks a time that btnAddClick
// won't store while its check box is off.
void TfrmSceduleLog::ColourSpins(QSpinBox* a, QSpinBox* b, bool on) {
    for (QSpinBox* spin : {a, b}) {
        QPalette palette = spin->palette();
        palette.setColor(QPalette::Text, on ? QColor(Qt::black) : Silver);
        spin->setPalette(palette);
    }
}

void TfrmSceduleLog::CheckBox1Change() {
    ColourSpins(LMDSpinEdit3, LMDSpinEdit4, CheckBox1->isChecked());
}

void TfrmSceduleLog::CheckBox2Change() {
    ColourSpins(LMDSpinEdit5, LMDSpinEdit6, CheckBox2->isChecked());
}

// Runs ahead of the base call, so the schedule is already up to date when the dialog reports
// acceptance. Cancel goes through reject and skips this step.
void TfrmSceduleLog::accept() {
    if (FSchedule)
        FModel->ApplyTo(*FSchedule);
    QDialog::accept();
}

void TfrmSceduleLog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ShowEntry(-1);
}

// A press on empty space deselects the entry. The filter sees a press before the view does, so
// showing a row is queued until the view has updated its selection. This also reloads a row that
// was already selected, for which no selectionChanged comes.
bool TfrmSceduleLog::eventFilter(QObject* watched, QEvent* e) {
    if (watched == vst->viewport() && e->type() == QEvent::MouseButtonPress) {
        const QModelIndex index = vst->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (!index.isValid())
            ShowEntry(-1);
        else
            QMetaObject::invokeMethod(
                this, [this, row = index.row()] { ShowEntry(row); }, Qt::QueuedConnection);
    }
    // The press is passed on rather than consumed; otherwise the view could not select the row.
    return QDialog::eventFilter(watched, e);
}
