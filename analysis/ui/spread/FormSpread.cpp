/*
 * Shows measuring channels as a table, with a tool bar to choose the time format, filter, export,
 * print and delete. Dropped tree nodes and saved layouts both go through AddChannel into FGrid,
 * which the model exposes and the delegate paints. Commands change FGrid first and tell the model
 * afterwards: Rebuilt or Reset when rows or columns change, Refresh when only texts do. Column 0
 * stands alone and channel k owns columns 2k+1 (time) and 2k+2 (value); hiding, deleting and
 * adding all count on that layout. Exports and reports read FGrid directly, limited to the columns
 * visible at that moment.
 */
#include "FormSpread.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "ClsColorText.h"
#include "ClsGradient.h"
#include "ClsLayoutEntries.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsLogTime.h"
#include "ClsNodeTreeModel.h"
#include "ClsReportRows.h"
#include "ClsTableWindow.h"
#include "ClsViewText.h"
#include "FormLensPrevReport.h"
#include "FormMsg.h"
#include "FormReportGrid.h"
#include "FormReportGrid2.h"
#include "FormSelCalWindow.h"
#include "FormUserFormatTT.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

constexpr int NoWidth = 50;
constexpr int ChannelWidth = 100;
constexpr int RowHeight = 20;

// The grid's rows for the exporter: the visible columns' titles, then every row.
class TSpreadTable : public TTableSource {
public:
    // The columns are copied in while the grid is only referenced, so the grid must outlive this
    // object.
    TSpreadTable(const TSpreadGrid& grid, std::vector<int> columns)
        : FGrid(grid), FColumns(std::move(columns)) {}
    QStringList Header() override {
        QStringList titles;
        for (int c : FColumns)
            titles << FGrid.ColumnTitle(c);
        return titles;
    }
    qint64 Total() override { return FGrid.RowCount(); }
    bool Next(QStringList& row) override {
        if (FNext >= FGrid.RowCount())
            return false;
        row.clear();
        for (int c : FColumns)
            row << FGrid.CellText(FNext, c);
        ++FNext;
        return true;
    }
    bool NextUtf8(std::vector<std::string>& row) override {
        if (FNext >= FGrid.RowCount())
            return false;
        FGrid.RowUtf8(FNext, FColumns, row, FCache);
        ++FNext;
        return true;
    }

private:
    const TSpreadGrid& FGrid;
    std::vector<int> FColumns;
    // Next and NextUtf8 advance this same position: a row taken by one is not given by the other,
    // and an object serves a single pass, with no way back to row 0.
    int64_t FNext = 0;
    TSpreadCellCache FCache;
};

// The grid's rows for the text and CSV exports, read on the export's worker threads by blocks, each
// worker with a cache of its own (the grid does not change while the export's progress is shown).
class TSpreadBlocks : public TTableBlocks {
public:
    // One cache and one field buffer per worker are made up front, so no vector of them grows
    // while the threads run. A worker number must stay below ExportWorkers().
    TSpreadBlocks(const TSpreadGrid& grid, std::vector<int> columns)
        : FGrid(grid), FColumns(std::move(columns)), FCaches(size_t(ExportWorkers())),
          FFields(size_t(ExportWorkers())) {}
    // Appends rows first to first + count - 1 to the text: first 1000 and count 500 give rows 1000
    // to 1499. Titles are not written here. The worker's field buffer is reused from row to row,
    // and nothing is shared between workers but the grid and the column list, which are only read.
    void Format(int worker, int64_t first, int64_t count, char delimiter, std::string& out) override {
        TSpreadCellCache& cache = FCaches[size_t(worker)];
        std::vector<std::string>& fields = FFields[size_t(worker)];
        for (int64_t row = first; row < first + count; ++row) {
            FGrid.RowUtf8(row, FColumns, fields, cache);
            AppendDelimitedRow(out, fields, fields.size(), delimiter);
        }
    }

private:
    const TSpreadGrid& FGrid;
    std::vector<int> FColumns;
    std::vector<TSpreadCellCache> FCaches;
    std::vector<std::vector<std::string>> FFields;
};

// The grid's rows for the reports, read when printed: the titles, then every row.
class TSpreadReportRows : public TReportRows {
public:
    TSpreadReportRows(const TSpreadGrid& grid, std::vector<int> columns)
        : FGrid(grid), FColumns(std::move(columns)) {}
    int Count() const override {
        // The extra row is the titles. The sum is made in 64 bits and cut afterwards, so the added
        // 1 cannot overflow an int.
        return int(std::min<int64_t>(FGrid.RowCount() + 1, std::numeric_limits<int>::max()));
    }
    // Report row 0 is the titles, so every later row lies one above its grid row: report row 5
    // prints grid row 4.
    QStringList Fields(int row) const override {
        QStringList fields;
        for (int c : FColumns)
            fields << (row == 0 ? FGrid.ColumnTitle(c) : FGrid.CellText(row - 1, c));
        return fields;
    }

private:
    const TSpreadGrid& FGrid;
    std::vector<int> FColumns;
};

// The cells: backgrounds, the header row's gradient, the texts in their colours, the alarm marks.
class TSpreadDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TSpreadLook look = index.data(TSpreadModel::LookRole).value<TSpreadLook>();
        const QRect r = option.rect;
        p->save();
        // The order decides when a look has both flags: the header gradient wins over the time
        // fill.
        if (look.HeaderGradient)
            DrawGradientRect(*p, 0xFFFFFF, 0x008000, 1, r);
        else if (look.TimeFill)
            p->fillRect(r, QColor(225, 240, 255));
        else
            p->fillRect(r, option.palette.base());
        const QVariant fore = index.data(Qt::ForegroundRole);
        // The model gives a colour only for white or red text. Anything else takes the palette's
        // text colour, which Build sets to dark blue on the view.
        p->setPen(fore.isValid() ? fore.value<QColor>() : option.palette.color(QPalette::Text));
        p->setFont(option.font);
        p->drawText(r.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
        // Draws one small mark over the cell's text, x pixels from the left edge. Drawing text at
        // a point takes the baseline, hence the ascent added to the top. It leaves its own font
        // and pen on the painter, so whatever is drawn after it must set its pen again.
        auto mark = [&](const QString& text, int x, bool red) {
            QFont f = option.font;
            f.setPointSize(9);
            f.setBold(red);
            p->setFont(f);
            p->setPen(red ? QColor(Qt::red) : QColor(192, 192, 192));
            const QFontMetrics m(f);
            p->drawText(QPoint(r.left() + x, r.top() + 4 + m.ascent()), text);
        };
        if (look.AlarmTitle)
            mark(QStringLiteral("Alarm"), 50, true);
        // The digits 1 to 4 stand 7 pixels apart, at x 50, 57, 64 and 71; those whose flag is set
        // are bold red, the others grey.
        if (look.Alarms)
            for (int n = 0; n < 4; ++n)
                mark(QString::number(n + 1), 50 + 7 * n, (*look.Alarms)[size_t(n)]);
        // The view's own grid lines are switched off in Build, so each cell draws its right and
        // bottom edge here, after the background that would otherwise cover them.
        p->setPen(QColor(212, 208, 200));
        p->drawLine(r.topRight(), r.bottomRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
    }
};

} // namespace

// The grid view: drops from the channel list's trees, the press that opens the alarm hint.
class TSpreadView : public QTableView {
public:
    explicit TSpreadView(TfrmSpread* window) : QTableView(window->Client()), FWindow(window) {
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (FWindow->AcceptsDrag(e->source()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    // Qt asks again while the drag moves over the view, so the answer is given by the same test as
    // on entering.
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (FWindow->AcceptsDrag(e->source()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (!FWindow->AcceptsDrag(e->source())) {
            e->ignore();
            return;
        }
        FWindow->DropChannels(e->source());
        e->acceptProposedAction();
    }
    // The old hint is closed before the press is handled, wherever the press falls. A new one is
    // asked for only over a valid cell, and ShowAlarmHint shows nothing when the grid has no hint
    // text for it.
    void mousePressEvent(QMouseEvent* e) override {
        FWindow->raise();
        FWindow->CloseAlarmHint();
        QTableView::mousePressEvent(e);
        const QModelIndex index = indexAt(e->position().toPoint());
        if (index.isValid())
            FWindow->ShowAlarmHint(index.row(), index.column(), e->position().toPoint());
    }

private:
    TfrmSpread* FWindow;
};

TfrmSpread::TfrmSpread(QScrollArea* owner) : TFormRUI(owner) {
    WindowType = wtSpread;
    // The text is escaped, so an angle bracket in an error message is not taken as markup by the
    // box.
    ShowMessage = [](const std::string& text) {
        ShowMsgBox(QString::fromStdString(text).toHtmlEscaped().toStdString(), "OK");
    };
    Build();
}

TfrmSpread::~TfrmSpread() {
    CloseAlarmHint();
}

void TfrmSpread::Build() {
    setObjectName(QStringLiteral("frmSpread"));
    setWindowTitle(QStringLiteral("데이터 그리드"));
    resize(640, 360);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(Client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(23);
    // Panel events can reach eventFilter from here on, before the grid view is made; the check of
    // vst at its top covers that time.
    Panel1->installEventFilter(this);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    Label1 = new QLabel(QStringLiteral("시간타입"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(65);
    cbxType = new QComboBox(Panel1);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    cbxType->setFixedWidth(200);
    // The position in this list is the format number itself: it goes unchanged to
    // FGrid.SetTimeFormat and into saved layouts. Moving an entry would change what older layouts
    // show, and setLocals names the entries by the same order.
    const char* const designed[9] = {
        "일시분(dd.hh.nn)", "mm-dd hh.nn.ss",      "hh.nn",         "hh.nn.ss", "nn.ss", "nn.ss.zzz",
        "hh.nn.ss.zzz",     "yyyy.mm.dd hh:nn:ss", "User Config..."};
    for (const char* item : designed)
        cbxType->addItem(QString::fromUtf8(item));
    cbxType->setCurrentIndex(0);
    auto button = [&](QToolButton*& b, const char* name, const char* caption) {
        b = FlatTextButton(Panel1, name, QString::fromUtf8(caption));
    };
    button(btnUserFormat, "btnUserFormat", "...");
    btnUserFormat->setFixedSize(23, 23);
    // Disabled to match entry 0 chosen above; SetTimeFormatIndex enables it while the user format
    // is chosen.
    btnUserFormat->setEnabled(false);
    button(btnDateFilter, "btnDateFilter", "▾");
    btnDateFilter->setFixedSize(23, 23);
    btnDateFilter->setCheckable(true);
    btnDateFilter->setToolTip(QStringLiteral("Show DateTime Filter"));
    button(LMDSpeedButton1, "LMDSpeedButton1", "다른이름으로 저장");
    LMDSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    button(LMDSpeedButton2, "LMDSpeedButton2", "모두 삭제");
    button(btnDelCh, "btnDelCh", "채널 삭제");
    button(btnPrint, "btnPrint", "인쇄하기");
    cbxShowOnlyOneTime = new QCheckBox(QStringLiteral("동일 시간 표시"), Panel1);
    cbxShowOnlyOneTime->setObjectName(QStringLiteral("cbxShowOnlyOneTime"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label1, cbxType, btnUserFormat, btnDateFilter, LMDSpeedButton1,
                                         LMDSpeedButton2, btnDelCh, btnPrint, cbxShowOnlyOneTime})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addWidget(Panel1);
    KeepToolBarWhole();

    pnlDateTimeFilter = new QWidget(Client());
    pnlDateTimeFilter->setObjectName(QStringLiteral("pnlDateTimeFilter"));
    pnlDateTimeFilter->setFixedHeight(29);
    auto* filter = new QHBoxLayout(pnlDateTimeFilter);
    filter->setContentsMargins(2, 2, 2, 2);
    // Makes one bound of the date filter, a check box and an editor that is enabled only while the
    // box is checked. The editor starts at the current time but counts for nothing until then, as
    // btnFilterClick reads only checked bounds.
    auto picker = [&](QDateTimeEdit*& edit, QCheckBox*& box, const char* name) {
        box = new QCheckBox(pnlDateTimeFilter);
        box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Checked"));
        edit = new QDateTimeEdit(QDateTime::currentDateTime(), pnlDateTimeFilter);
        edit->setObjectName(QString::fromLatin1(name));
        // "c", the date and the time of day, in the program's one style
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        connect(box, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        filter->addWidget(box);
        filter->addWidget(edit);
    };
    picker(dtStart, dtStartChecked, "dtStart");
    filter->addWidget(new QLabel(QStringLiteral("~"), pnlDateTimeFilter));
    picker(dtEnd, dtEndChecked, "dtEnd");
    btnFilter = new QToolButton(pnlDateTimeFilter);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setText(QStringLiteral("Search"));
    filter->addWidget(btnFilter);
    filter->addStretch(1);
    pnlDateTimeFilter->hide();
    layout->addWidget(pnlDateTimeFilter);

    PopupMenu1 = MakeExportMenu(this, [this](int tag) { txt1Click(tag); });
    LMDSpeedButton1->setMenu(PopupMenu1);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    DataCalculate1 = PopupMenu2->addAction(QStringLiteral("Data Calculate"));
    DataCalculate1->setObjectName(QStringLiteral("DataCalculate1"));
    connect(DataCalculate1, &QAction::triggered, this, &TfrmSpread::DataCalculate1Click);

    Model = new TSpreadModel(FGrid, this);
    vst = new TSpreadView(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setModel(Model);
    vst->setItemDelegate(new TSpreadDelegate(vst));
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setShowGrid(false);
    vst->setWordWrap(false);
    vst->verticalHeader()->hide();
    // A fixed mode and one section size keep the rows at the same height, so the view need not
    // measure the contents of rows, however many there are.
    vst->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vst->verticalHeader()->setDefaultSectionSize(RowHeight);
    vst->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    vst->setFont(font);
    // The delegate reads this text colour for cells the model gives none.
    QPalette palette = vst->palette();
    palette.setColor(QPalette::Text, QColor(0, 0, 128));
    vst->setPalette(palette);
    QHeaderView* header = vst->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultSectionSize(ChannelWidth);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu depends on the current cell, not on the cell under the pointer: it opens only while
    // the current cell is in column 0.
    connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (vst->currentIndex().isValid() && vst->currentIndex().column() == 0)
            PopupMenu2->popup(vst->viewport()->mapToGlobal(pos));
    });
    // Both need the filter: keys, focus and resize events are watched on the view, wheel events on
    // its viewport.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
    // The hint is a window of its own at a fixed place on the screen, so it would stay behind when
    // the cells scroll away under it.
    connect(vst->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmSpread::CloseAlarmHint);
    connect(vst->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TfrmSpread::CloseAlarmHint);
    layout->addWidget(vst, 1);

    // This signal comes only from a choice made by the user. The index set by code in
    // SetTimeFormatIndex or setLocals therefore does not run cbxTypeChange, open the dialog or
    // report a modification.
    connect(cbxType, &QComboBox::activated, this, &TfrmSpread::cbxTypeChange);
    connect(btnUserFormat, &QToolButton::clicked, this, &TfrmSpread::btnUserFormatClick);
    connect(btnDateFilter, &QToolButton::clicked, this, &TfrmSpread::btnDateFilterClick);
    connect(btnFilter, &QToolButton::clicked, this, &TfrmSpread::btnFilterClick);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmSpread::LMDSpeedButton2Click);
    connect(btnDelCh, &QToolButton::clicked, this, &TfrmSpread::btnDelChClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmSpread::btnPrintClick);
    connect(cbxShowOnlyOneTime, &QCheckBox::clicked, this, &TfrmSpread::cbxShowOnlyOneTimeClick);
}

void TfrmSpread::Modified() {
    if (OnModified)
        OnModified(0);
}

// Gives the fallback when no text list is set yet, or when the entry is missing or empty. Callers
// pass the caption now shown, so an untranslated control keeps it.
QString TfrmSpread::SpreadText(int index, const QString& fallback) const {
    if (FTexts)
        if (const std::string* text = TextAt(*FTexts, index); text && !text->empty())
            return QString::fromStdString(*text);
    return fallback;
}

void TfrmSpread::setLocals(const TTList<std::string>& texts) {
    // Only the address is kept, and btnPrintClick reads the texts through it later, so the list
    // must outlive the window's use of it.
    FTexts = &texts;
    setWindowTitle(SpreadText(0, windowTitle()));
    Label1->setText(SpreadText(1, Label1->text()));
    LMDSpeedButton1->setText(SpreadText(2, LMDSpeedButton1->text()));
    LMDSpeedButton2->setText(SpreadText(3, LMDSpeedButton2->text()));
    btnDelCh->setText(SpreadText(4, btnDelCh->text()));
    btnPrint->setText(SpreadText(12, btnPrint->text()));
    cbxShowOnlyOneTime->setText(SpreadText(16, cbxShowOnlyOneTime->text()));
    const int chosen = cbxType->currentIndex();
    // Entry i takes text items[i], and the texts are not in the list's order: entry 1 takes text
    // 11, entry 2 takes text 6.
    const int items[9] = {5, 11, 6, 7, 8, 9, 10, 17, 18};
    for (int i = 0; i < 9; ++i)
        cbxType->setItemText(i, SpreadText(items[i], cbxType->itemText(i)));
    cbxType->setCurrentIndex(chosen);
    // New captions change the width the tool bar needs.
    KeepToolBarWhole();
}

void TfrmSpread::KeepToolBarWhole() {
    // The window never narrower than its tool bar: its buttons side by side, none over another.
    const QMargins frame = layout() ? layout()->contentsMargins() : QMargins();
    // With a size hint of 700 and margins of 4 on each side the window needs 708, so one 640 wide
    // grows to 708. A wider window keeps its width.
    const int needed = Panel1->sizeHint().width() + frame.left() + frame.right();
    setMinimumWidth(needed);
    if (width() < needed)
        resize(needed, height());
}

void TfrmSpread::TakeServices(const TWindowServices& services) {
    // The pointer to the windows and the calculation callback may both be empty;
    // DataCalculate1Click tests each before using it.
    FWindows = services.Windows;
    FDataCalculate = services.DataCalculate;
    FLocals = services.Locals;
}

// True only when the drag comes from a tree whose model holds channel entries. DropChannels relies
// on it when it reads each selected node's record as a TDAQData_Info.
bool TfrmSpread::AcceptsDrag(QObject* source) const {
    TLensTreeView* tree = TLensTreeView::SourceTree(source);
    return tree && tree->NodeModel() && tree->NodeModel()->HoldsChannelEntries();
}

void TfrmSpread::DropChannels(QObject* source) {
    if (!AcceptsDrag(source))
        return;
    TLensTreeView* tree = TLensTreeView::SourceTree(source);
    FGrid.EnsureNoColumn();
    // The result of AddChannel is not needed here: an entry the grid refuses is passed over and
    // the remaining nodes are still added.
    for (TTreeNode* node : tree->SelectedNodes())
        AddChannel(Record<TDAQData_Info>(node), cbxShowOnlyOneTime->isChecked());
    Rebuilt();
    CloseAlarmHint();
    Modified();
}

// Returns false, with the view untouched, when the grid refuses the entry. Otherwise the channel
// is the last one, and its two columns are the last two.
bool TfrmSpread::AddChannel(TDAQData_Info* entry, bool hideTime) {
    if (!FGrid.AddChannel(entry))
        return false;
    const int k = FGrid.ChannelCount() - 1;
    // The third channel has k = 2, so its time is column 5 and its value column 6.
    const int time = 2 * k + 1;
    // The reset must come first, as the header has no section for the new columns until then, and
    // hiding or resizing them would have no effect. Column 1 is never hidden here, so one time
    // column stays in view.
    Rebuilt();
    vst->setColumnHidden(time, hideTime && time != 1);
    FitColumns();
    return true;
}

void TfrmSpread::FitColumns() {
    // At least the designed width, and wide enough for the title, the channel's first row and the
    // first records in the time format chosen: no text of them cut.
    QHeaderView* header = vst->horizontalHeader();
    const QFontMetrics titles(header->font());
    const QFontMetrics cells(vst->font());
    // Only the first 20 rows are measured, which keeps the cost small for a grid of millions of
    // rows; a longer text further down does not widen its column.
    const int64_t rows = std::min<int64_t>(FGrid.RowCount(), 20);
    // Column 0 keeps its width. The second limit covers a header that does not yet know all of the
    // grid's columns.
    for (int c = 1; c < FGrid.ColumnCount() && c < header->count(); ++c) {
        int wanted = titles.horizontalAdvance(FGrid.ColumnTitle(c).trimmed()) + 16;
        for (int64_t r = 0; r < rows; ++r)
            wanted = std::max(wanted, cells.horizontalAdvance(FGrid.CellText(r, c).trimmed()) + 12);
        // Columns are only widened, so a wider setting made by the user stands.
        if (header->sectionSize(c) < wanted)
            header->resizeSection(c, wanted);
    }
}

void TfrmSpread::Rebuilt() {
    // The columns' widths and hidden flags by their channel entry survive the model's reset.
    QHeaderView* header = vst->horizontalHeader();
    std::vector<std::pair<int, bool>> kept(size_t(header->count()));
    for (int c = 0; c < header->count(); ++c)
        kept[size_t(c)] = {header->sectionSize(c), header->isSectionHidden(c)};
    // Columns are matched by position, which is right as long as new channels are added at the
    // end: going from 3 to 5 columns, 0 to 2 take their old settings and 3 and 4 start at
    // ChannelWidth. Removing a pair from the middle shifts the positions, so btnDelChClick does
    // its own matching.
    const int before = header->count();
    Model->Reset();
    for (int c = 0; c < Model->columnCount(); ++c) {
        if (c < before) {
            header->resizeSection(c, kept[size_t(c)].first);
            header->setSectionHidden(c, kept[size_t(c)].second);
        } else {
            header->resizeSection(c, c == 0 ? NoWidth : ChannelWidth);
        }
    }
}

// The list is in rising order, which btnPrintClick uses to find column 0 at its front. Columns
// hidden on the screen are thereby left out of files, the clipboard and the reports.
std::vector<int> TfrmSpread::VisibleColumns() const {
    std::vector<int> columns;
    for (int c = 0; c < FGrid.ColumnCount(); ++c)
        if (!vst->isColumnHidden(c))
            columns.push_back(c);
    return columns;
}

void TfrmSpread::CloseAlarmHint() {
    if (!FHint)
        return;
    QWidget* hint = FHint;
    // The member is emptied before the hint is hidden, so a call that comes back here through the
    // resulting events finds nothing to close. The deletion waits for the event loop, as this runs
    // inside event handlers.
    FHint = nullptr;
    hint->hide();
    hint->deleteLater();
}

void TfrmSpread::ShowAlarmHint(int64_t row, int column, const QPoint& viewportPos) {
    CloseAlarmHint();
    const QString text = FGrid.AlarmHint(row, column);
    if (text.isEmpty())
        return;
    auto* hint = new QLabel(text, this, Qt::Tool | Qt::FramelessWindowHint);
    hint->setObjectName(QString::fromLatin1(HintName));
    // The grid must keep the focus: losing it makes eventFilter close the hint at once.
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setAutoFillBackground(true);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 224));
    palette.setColor(QPalette::WindowText, Qt::black);
    hint->setPalette(palette);
    hint->setContentsMargins(3, 2, 3, 2);
    hint->setWordWrap(true);
    hint->setMaximumWidth(200);
    hint->adjustSize();
    // The hint starts at the cell's right edge, level with the press: a column at x 150 and 100
    // wide puts it at x 250 of the viewport.
    const int right = vst->columnViewportPosition(column) + vst->columnWidth(column);
    hint->move(vst->viewport()->mapToGlobal(QPoint(right, viewportPos.y())));
    hint->show();
    FHint = hint;
}

bool TfrmSpread::eventFilter(QObject* watched, QEvent* event) {
    if (!vst) // the base form's filters run while the window is built
        return TFormRUI::eventFilter(watched, event);
    if (watched == Panel1 && event->type() == QEvent::MouseButtonPress)
        raise();
    if (watched == vst) {
        if (event->type() == QEvent::KeyPress) {
            // Any key closes the hint, not only the ones handled here.
            CloseAlarmHint();
            const auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+C is taken before the table view can do its own copy. Further modifiers do not
            // matter, so Ctrl+Shift+C copies as well.
            if (key->key() == Qt::Key_C && key->modifiers().testFlag(Qt::ControlModifier)) {
                CopyToClipboard();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Resize) {
            CloseAlarmHint();
        }
    }
    if (watched == vst->viewport() && event->type() == QEvent::Wheel) {
        // The hint closes even when the wheel turn itself is dropped below.
        CloseAlarmHint();
        if (!vst->hasFocus())
            return true; // the wheel scrolls the grid only while it has the focus
    }
    return TFormRUI::eventFilter(watched, event);
}

// ---- commands

void TfrmSpread::SetTimeFormatIndex(int index) {
    // The upper end is allowed: SpreadTimeFormats itself stands for the user's format, and a
    // larger number from a layout falls back on it. The columns are fitted here, but the caller
    // has to refresh the model.
    index = std::clamp(index, 0, SpreadTimeFormats);
    cbxType->setCurrentIndex(index);
    FGrid.SetTimeFormat(index);
    btnUserFormat->setEnabled(index == SpreadTimeFormats);
    FitColumns();
}

// Returns false on cancel and leaves the format as it was. As with SetTimeFormatIndex, refreshing
// the model is left to the caller.
bool TfrmSpread::RunUserFormatDialog() {
    TfrmUserFormatTT dialog(this);
    dialog.setLocals(FLocals);
    dialog.SetFormatText(FGrid.UserFormat());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FGrid.SetUserFormat(dialog.FormatText());
    FitColumns();
    return true;
}

void TfrmSpread::cbxTypeChange() {
    const int index = cbxType->currentIndex();
    SetTimeFormatIndex(index);
    // The dialog opens as soon as the user entry is chosen. If it is cancelled, the entry stays
    // chosen with the format text the grid already had, so the cells are refreshed either way.
    if (index == SpreadTimeFormats) {
        RunUserFormatDialog();
        Model->Refresh();
        return;
    }
    Model->Refresh();
    vst->viewport()->update();
    Modified();
}

void TfrmSpread::btnUserFormatClick() {
    if (RunUserFormatDialog()) {
        Model->Refresh();
        vst->viewport()->update();
    }
}

// Shows or hides the filter panel and refreshes the texts only; the bounds are applied by
// btnFilterClick.
void TfrmSpread::btnDateFilterClick() {
    pnlDateTimeFilter->setVisible(btnDateFilter->isChecked());
    FGrid.SetFiltered(btnDateFilter->isChecked());
    Model->Refresh();
    vst->viewport()->update();
}

void TfrmSpread::btnFilterClick() {
    // A bound whose box is not checked stays empty, so a search may be open at either end or at
    // both.
    std::optional<double> start, end;
    if (dtStartChecked->isChecked())
        start = DateTimeFromQt(dtStart->dateTime());
    if (dtEndChecked->isChecked())
        end = DateTimeFromQt(dtEnd->dateTime());
    FGrid.Search(start, end);
    CloseAlarmHint();
    // A search can change the number of rows, so a refresh of the texts would not be enough.
    Rebuilt();
}

TExportOutcome TfrmSpread::SaveRows(const QString& path, TTableFormat format) {
    TSpreadTable table(FGrid, VisibleColumns());
    std::unique_ptr<QProgressDialog> progress;
    const int64_t rows = FGrid.RowCount();
    // The progress bar counts in int, so large row counts are divided: 5,000,000,000 rows give 2 +
    // 1 = 3 and a bar of 1,666,666,666 steps. Below the int limit the scale is 1.
    const int64_t scale = std::max<int64_t>(1, rows / std::numeric_limits<int>::max() + 1);
    if (rows > ProgressRows) {
        progress = ShowProgress(this, ProgressName, QStringLiteral("Saving the grid ..."), int(rows / scale));
    }
    TSpreadBlocks blocks(FGrid, VisibleColumns());
    // Only these two formats are given the blocks for the worker threads; the others read the
    // table row by row.
    const bool byBlocks = format == TTableFormat::Text || format == TTableFormat::Csv;
    const TExportOutcome outcome = ExportTable(
        path, format, table,
        [&](qint64 done) {
            if (!progress)
                return true;
            progress->setValue(int(std::min<int64_t>(done, rows) / scale));
            // Running the events lets the bar repaint and a press on its cancel button arrive
            // before it is tested in the next line.
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        },
        byBlocks ? &blocks : nullptr);
    // The bar goes before an error message can appear. A cancelled export is not reported as an
    // error.
    progress.reset();
    LastExportCancelled = outcome.Cancelled;
    if (!outcome.Written && !outcome.Cancelled)
        ShowMessage(outcome.Error.toStdString());
    return outcome;
}

// Copies every row of the visible columns, whatever is selected, by way of a temporary text file,
// so the clipboard gets what the text export writes. A large grid shows the same progress and can
// be cancelled.
bool TfrmSpread::CopyToClipboard() {
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString path = dir.filePath(QStringLiteral("grid.txt"));
    if (!SaveRows(path, TTableFormat::Text).Written)
        return false;
    // Declared after the directory, so the file is closed before the directory is removed on
    // return.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The clipboard is touched only now, so a failed or cancelled export leaves its former
    // contents.
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    return true;
}

void TfrmSpread::txt1Click(int tag) {
    const TTableFormatRow& row = TableFormatRow(tag);
    // An empty path means that no file was chosen, and nothing is written.
    if (const QString path = AskExportPath(this, SaveDialogName, row); !path.isEmpty())
        SaveRows(path, row.Format);
}

void TfrmSpread::btnPrintClick() {
    // The time-value report prints (time, value) pairs from its first field on: the row number
    // stays out of it, so that a channel's time and value share a page. The one-time report skips
    // its first field itself.
    std::vector<int> columns = VisibleColumns();
    const bool oneTime = cbxShowOnlyOneTime->isChecked();
    // The column may be missing from the list, so its number is tested and not just its place.
    if (!oneTime && !columns.empty() && columns.front() == 0)
        columns.erase(columns.begin());
    // The reports get a pointer to these rows and read them while printing. The rows are declared
    // before the report, and the report before the preview, so that each is destroyed only after
    // its user.
    const TSpreadReportRows rows(FGrid, columns);
    std::unique_ptr<TBandReport> report;
    if (oneTime) {
        auto grid2 = std::make_unique<TfrmReportGrid2>(this);
        grid2->SetData(&rows);
        report = std::move(grid2);
    } else {
        auto grid = std::make_unique<TfrmReportGrid>(this);
        grid->SetData(&rows);
        report = std::move(grid);
    }
    TfrmPrevReport preview(report.get(), this);
    preview.setWindowTitle(SpreadText(13, preview.windowTitle()));
    if (preview.actSetPrinter)
        preview.actSetPrinter->setToolTip(SpreadText(14, preview.actSetPrinter->toolTip()));
    if (preview.actPrint)
        preview.actPrint->setToolTip(SpreadText(12, preview.actPrint->toolTip()));
    if (preview.actExit)
        preview.actExit->setToolTip(SpreadText(15, preview.actExit->toolTip()));
    preview.SetReportType(1);
    preview.exec();
}

void TfrmSpread::DataCalculate1Click() {
    if (!FDataCalculate)
        return;
    // -1 stands for no selection.
    int first = -1, last = -1;
    if (vst->selectionModel()) {
        const QModelIndexList rows = vst->selectionModel()->selectedRows();
        if (!rows.isEmpty()) {
            int low = std::numeric_limits<int>::max(), high = -1;
            for (const QModelIndex& index : rows)
                low = std::min(low, index.row()), high = std::max(high, index.row());
            // Both ends are one below the grid's row numbers: rows 3 to 7 give first 2 and last 6.
            // A selection that includes row 0 gives first -1.
            first = low - 1;
            last = high - 1;
        }
    }
    TfrmSelCalWindow dialog(this);
    if (FWindows)
        dialog.FillFrom(*FWindows);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TFormRUI* window = nullptr;
    // The last row is passed before the first. A window already open is handed the channels even
    // with nothing selected, while the new window, asked for with a null pointer, needs first to
    // be 0 or more.
    switch (dialog.Choice(&window)) {
    case TfrmSelCalWindow::TChoice::Window:
        FDataCalculate(window, &FGrid.Channels(), last, first);
        break;
    case TfrmSelCalWindow::TChoice::NewWindow:
        if (first >= 0)
            FDataCalculate(nullptr, &FGrid.Channels(), last, first);
        break;
    case TfrmSelCalWindow::TChoice::Nothing:
        break;
    }
}

void TfrmSpread::btnDelChClick() {
    const QModelIndex focused = vst->currentIndex();
    if (!focused.isValid() || focused.column() <= 0 || focused.column() >= FGrid.ColumnCount())
        return;
    const int column = focused.column();
    // The whole-number division brings both columns of a pair to its time column: 5 gives 4 / 2 *
    // 2 + 1 = 5, and 6 gives 5 / 2 * 2 + 1 = 5.
    const int time = (column - 1) / 2 * 2 + 1;
    // The hidden flags and widths of the columns after the pair move two places left.
    QHeaderView* header = vst->horizontalHeader();
    // Collected before the channel is removed, while the header still has the old columns. With
    // the pair left out, entry c of the list belongs to column c of the new grid.
    std::vector<std::pair<int, bool>> kept;
    for (int c = 0; c < header->count(); ++c)
        if (c != time && c != time + 1)
            kept.emplace_back(header->sectionSize(c), header->isSectionHidden(c));
    FGrid.RemoveChannelOfColumn(column);
    CloseAlarmHint();
    Model->Reset();
    for (int c = 0; c < Model->columnCount() && c < int(kept.size()); ++c) {
        header->resizeSection(c, kept[size_t(c)].first);
        header->setSectionHidden(c, kept[size_t(c)].second);
    }
    Modified();
}

void TfrmSpread::LMDSpeedButton2Click() {
    FGrid.Clear();
    CloseAlarmHint();
    Model->Reset();
    Modified();
}

void TfrmSpread::cbxShowOnlyOneTimeClick() {
    const bool on = cbxShowOnlyOneTime->isChecked();
    vst->setUpdatesEnabled(false);
    // Turned on, it hides the time columns from the second channel on: with three channels 3 and 5
    // go, and 0, 1, 2, 4 and 6 stay. Turned off, it shows every column again.
    for (int c = 0; c < FGrid.ColumnCount(); ++c)
        vst->setColumnHidden(c, on && c >= 3 && c % 2 == 1);
    vst->setUpdatesEnabled(true);
    vst->viewport()->update();
}

// ---- layout

void TfrmSpread::SaveLayout(pugi::xml_node ui) {
    WriteWindowElements(ui, WindowId, *this, Tag);
    WriteFontElement(ui, GridFontOf(*vst));
    pugi::xml_node type = ui.append_child("Type");
    type.text().set(std::to_string(FGrid.TimeFormat()).c_str());
    type.append_attribute("UserFormat").set_value(FGrid.UserFormat().toStdString().c_str());
    pugi::xml_node list = ui.append_child("DAQList");
    // The attribute is changed only when WriteDAQInfo has written an entry; otherwise the last
    // child would be the element of an earlier channel. Channels of type stH4LS keep the value
    // written for them.
    for (int k = 0; k < FGrid.ChannelCount(); ++k)
        if (WriteDAQInfo(list, *FGrid.Channel(k)))
            if (pugi::xml_attribute ch = list.last_child().child("prjinfo").attribute("Ch");
                ch && FGrid.Channel(k)->Type != stH4LS)
                ch.set_value("1"); // read by no one; the spreadsheet writes "1"
}

void TfrmSpread::LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) {
    setUpdatesEnabled(false);
    // Its destructor turns painting on again however the method is left, an exception included, so
    // the window cannot stay frozen.
    struct TDrawAgain {
        QWidget* Window;
        ~TDrawAgain() { Window->setUpdatesEnabled(true); }
    } drawAgain{this};
    Tag = ReadWindowElements(ui, *this);
    TGridFont font = GridFontOf(*vst);
    if (ReadFontElement(ui, font))
        ApplyGridFont(*vst, font);
    const pugi::xml_node type = ui.child("Type");
    // A missing, unreadable or negative number becomes format 0, and SetTimeFormatIndex limits one
    // that is too large.
    SetTimeFormatIndex(std::max(ParseInt(type.text().get()).value_or(0), 0));
    FGrid.SetUserFormat(QString::fromStdString(type.attribute("UserFormat").value()));
    FGrid.EnsureNoColumn();
    // Without a source tree no channel can be looked up, so none is added and no note is made.
    // With one, a channel that is not found is noted only if sources were asked for.
    if (sourceTree && sourceTree->NodeModel())
        for (pugi::xml_node info : ui.child("DAQList").children("DAQInfo")) {
            if (TTreeNode* found = FindDAQInfo(*sourceTree->NodeModel(), info))
                AddChannel(Record<TDAQData_Info>(found), false);
            else if (includeSources)
                LayoutNotes.push_back(MissingChannelNote(info));
        }
    // Runs even if no channel was added, so the view also takes over what EnsureNoColumn did to
    // the grid.
    Rebuilt();
}

} // namespace lens
