/*
 * Shows the rows of one SQL statement in a grid. The statement comes from the table combo, the
 * connection dialog, the SQL editor or a saved layout; each route puts it in DBModule->SQL, and
 * TagSource opens it on that module's connection. The model therefore has to be cleared before the
 * connection is replaced or closed. The editor side analyses its text after a pause, marks tables
 * and aliases, and offers field names after a dot. Export and print read their rows from
 * TagSource, and handlers that touch the database mostly run inside Guarded, which turns
 * exceptions into messages.
 */
#include "FormDBGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include "ClsDBModule.h"
#include "ClsGridModel.h"
#include "ClsLensLocals.h"
#include "ClsPasswordBox.h"
#include "ClsSqlText.h"
#include "ClsSqlTokens.h"
#include "ClsTableWindow.h"
#include "ClsTrace.h"
#include "ClsViewText.h"
#include "FormDBConfig.h"
#include "FormLensPrevReport.h"
#include "FormMsg.h"
#include "FormReportGrid.h"

namespace lens {

namespace {

QString GridQ(const std::string& text) {
    return QString::fromStdString(text);
}

// The editor's SQL words: the keywords bold, the section words bold italic.
class TSqlLexer : public QsciLexerSQL {
public:
    explicit TSqlLexer(QObject* parent) : QsciLexerSQL(parent) {
        QFont mono(QStringLiteral("Courier New"));
        mono.setStyleHint(QFont::Monospace);
        mono.setFixedPitch(true);
        mono.setPointSize(10);
        setDefaultFont(mono);
        // Each style gets the fixed-pitch font first; a style not named below would otherwise keep
        // the base class's own font and break the even columns.
        for (int style = 0; style <= QuotedOperator; ++style)
            setFont(mono, style);
        auto styled = [&](int style, const QColor& color, bool bold, bool italic = false) {
            QFont font = mono;
            font.setBold(bold);
            font.setItalic(italic);
            setFont(font, style);
            setColor(color, style);
        };
        styled(Keyword, Qt::black, true);
        styled(KeywordSet5, Qt::black, true, true);
        styled(DoubleQuotedString, Qt::blue, false);
        styled(SingleQuotedString, Qt::blue, false);
        for (int comment : {int(Comment), int(CommentLine), int(CommentDoc)}) {
            styled(comment, Qt::red, false);
            setPaper(QColor(0xE8, 0xE8, 0xE8), comment);
        }
        styled(Operator, QColor(0x80, 0x00, 0x00), true);
        styled(Number, QColor(0x00, 0x00, 0x80), true);
    }
    // Set 1 feeds the Keyword style and set 5 the KeywordSet5 style. A section word stands in set
    // 5 only, so in "group by" the first word is bold italic and the second just bold. The words
    // must be in lower case, since Scintilla's SQL lexer lowers the text before it compares.
    const char* keywords(int set) const override {
        if (set == 1)
            return "all and any as avg between by count create delete distinct exists grant in index inner insert "
                   "is join left like max min not null on option or outer some table union update view";
        if (set == 5)
            return "from group having order select where";
        return nullptr;
    }
};

// The picture of a field in the completion list.
QPixmap FieldPicture() {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x30, 0x50, 0x80));
    p.setBrush(QColor(0xB8, 0xD0, 0xF0));
    p.drawRect(1, 2, 11, 9);
    p.drawLine(1, 5, 12, 5);
    return pixmap;
}

// Scintilla leaves the indicators below 8 to lexers, so the window's own start at 8.
enum TIndicator { inTable = 8, inAlias = 9 };

// Scintilla counts bytes of UTF-8; the tokens count UTF-16 units.
int BytePosition(const QString& text, int position) {
    // A Hangul syllable is one UTF-16 unit but three bytes: in "한 a" the letter a is at position 2
    // and at byte 3 + 1 = 4. For plain ASCII both counts agree.
    return int(text.left(position).toUtf8().size());
}

} // namespace

TfrmDBGrid::TfrmDBGrid(QScrollArea* owner) : TFormRUI(owner), DBModule(std::make_unique<TDBModule>()) {
    DBModule->Connection.Provider = DesignProvider;
    ShowMessage = [](const std::string& text) {
        // Error texts can hold characters such as < and &. Escaped, "a<b" goes out as "a&lt;b" and
        // is not taken for markup.
        ShowMsgBox(QString::fromStdString(text).toHtmlEscaped().toStdString(), "OK");
    };
    Build();
}

// TagSource is a child object of the window and is deleted by Qt in the base destructor, after the
// members are gone. Without the explicit order here it would still hold cursors when DBModule is
// destroyed.
TfrmDBGrid::~TfrmDBGrid() {
    // The model's cursors go before the connection they read.
    TagSource->Clear();
    DBModule.reset();
}

void TfrmDBGrid::Build() {
    setObjectName(QStringLiteral("frmDBGrid"));
    setWindowTitle(QStringLiteral("데이터 그리드"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(Client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 3, 4, 3);
    Label1 = new QLabel(QStringLiteral("Table"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbxTable = new QComboBox(Panel1);
    cbxTable->setObjectName(QStringLiteral("cbxTable"));
    cbxTable->setMinimumWidth(160);
    btnDBConfig = new QPushButton(QStringLiteral("Table / Fields"), Panel1);
    btnDBConfig->setObjectName(QStringLiteral("btnDBConfig"));
    btnSQL = new QPushButton(QStringLiteral("SQL Script"), Panel1);
    btnSQL->setObjectName(QStringLiteral("btnSQL"));
    btnSQL->setCheckable(true);
    LMDSpeedButton1 = new QToolButton(Panel1);
    LMDSpeedButton1->setObjectName(QStringLiteral("LMDSpeedButton1"));
    LMDSpeedButton1->setText(QStringLiteral("Save as"));
    LMDSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    LMDSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnPrint = new QPushButton(QStringLiteral("Print"), Panel1);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, cbxTable, btnDBConfig, btnSQL, LMDSpeedButton1, btnPrint})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addWidget(Panel1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const char* const items[] = {"*.txt", "*.csv", "*.html", "*.rtf"};
    // The tag is the position in items and also the row that txt1Click looks up in the format
    // table, so both must keep the same order: tag 1 is "*.csv" here and has to be the CSV row
    // there.
    for (int tag = 0; tag < 4; ++tag) {
        QAction* item = PopupMenu1->addAction(QString::fromLatin1(items[tag]));
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { txt1Click(tag); });
    }
    LMDSpeedButton1->setMenu(PopupMenu1);

    // The panel has to exist before it can take its place between the tool bar and the grid.
    BuildSqlPanel();
    layout->addWidget(pnlSQL);

    TagSource = new TGridModel(this);
    LMDDBGrid1 = new QTableView(Client());
    LMDDBGrid1->setObjectName(QStringLiteral("LMDDBGrid1"));
    LMDDBGrid1->setModel(TagSource);
    LMDDBGrid1->setWordWrap(false);
    // One fixed height, taken from the font, spares the view from measuring the contents of the
    // rows, which matters with a large result.
    LMDDBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    LMDDBGrid1->verticalHeader()->setDefaultSectionSize(LMDDBGrid1->fontMetrics().height() + 6);
    LMDDBGrid1->horizontalHeader()->setDefaultSectionSize(120);
    LMDDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(LMDDBGrid1, 1);
    // The function is looked up when the signal arrives, so a ShowMessage replaced after
    // construction is used here as well.
    connect(TagSource, &TGridModel::ReadFailed, this, [this](const QString& error) { ShowMessage(error.toStdString()); });

    // This signal also fires when code changes the index or fills the combo, so code that only
    // updates the display has to block it, as FillTables does.
    connect(cbxTable, &QComboBox::currentIndexChanged, this, &TfrmDBGrid::cbxTableChange);
    connect(btnDBConfig, &QPushButton::clicked, this, &TfrmDBGrid::btnDBConfigClick);
    connect(btnSQL, &QPushButton::toggled, this, &TfrmDBGrid::btnSQLClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmDBGrid::btnPrintClick);
}

void TfrmDBGrid::BuildSqlPanel() {
    pnlSQL = new QWidget(Client());
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    pnlSQL->setFixedHeight(90);
    pnlSQL->hide();
    auto* row = new QHBoxLayout(pnlSQL);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    stv = new QTreeWidget(pnlSQL);
    stv->setObjectName(QStringLiteral("stv"));
    stv->setHeaderHidden(true);
    stv->setFixedWidth(170);
    smmSQL = new QsciScintilla(pnlSQL);
    smmSQL->setObjectName(QStringLiteral("smmSQL"));
    smmSQL->setLexer(new TSqlLexer(smmSQL));
    // The byte positions worked out with toUtf8 in this file hold only while the editor keeps its
    // text as UTF-8.
    smmSQL->setUtf8(true);
    smmSQL->setMarginWidth(1, 0);
    smmSQL->setWrapMode(QsciScintilla::WrapWord);
    // The completion entries refer to this picture by its number, written after a question mark.
    smmSQL->registerImage(FieldImage, FieldPicture());
    smmSQL->indicatorDefine(QsciScintilla::StraightBoxIndicator, inTable);
    smmSQL->setIndicatorForegroundColor(QColor(0x30, 0x90, 0x30, 90), inTable);
    smmSQL->indicatorDefine(QsciScintilla::DotBoxIndicator, inAlias);
    smmSQL->setIndicatorForegroundColor(QColor(0x90, 0x30, 0x90), inAlias);
    btnSQLExec = new QPushButton(QStringLiteral("Exec"), pnlSQL);
    btnSQLExec->setObjectName(QStringLiteral("btnSQLExec"));
    btnSQLExec->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    row->addWidget(stv);
    row->addWidget(smmSQL, 1);
    row->addWidget(btnSQLExec);

    CompletionTimer = new QTimer(this);
    CompletionTimer->setObjectName(QStringLiteral("CompletionTimer"));
    CompletionTimer->setSingleShot(true);
    CompletionTimer->setInterval(CompletionDelayMs);
    AnalysisTimer = new QTimer(this);
    AnalysisTimer->setSingleShot(true);
    AnalysisTimer->setInterval(200);
    connect(btnSQLExec, &QPushButton::clicked, this, &TfrmDBGrid::btnSQLExecClick);
    // Typing a dot starts the wait for the field list; another dot within the delay starts it
    // afresh, so one list is asked for.
    connect(smmSQL, &QsciScintillaBase::SCN_CHARADDED, this, [this](int added) {
        if (added == '.')
            CompletionTimer->start();
    });
    connect(CompletionTimer, &QTimer::timeout, this, &TfrmDBGrid::AutoCompletePopup2GetAutoCompleteList);
    // Each change starts the 200 ms again, so the analysis runs once typing pauses and not for
    // every key.
    connect(smmSQL, &QsciScintilla::textChanged, AnalysisTimer, qOverload<>(&QTimer::start));
    connect(AnalysisTimer, &QTimer::timeout, this, &TfrmDBGrid::smmSQLFinishAnalysis);
    connect(smmSQL, &QsciScintilla::userListActivated, this,
            [this](int, const QString& shown) { InsertCompletion(shown); });
    auto* complete = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), smmSQL);
    // The shortcut works only while the editor itself has the focus, so Ctrl+Space stays free
    // elsewhere in the window.
    complete->setContext(Qt::WidgetShortcut);
    connect(complete, &QShortcut::activated, this, &TfrmDBGrid::AutoCompletePopup1GetAutoCompleteList);
}

void TfrmDBGrid::setLocals(const TTList<std::string>& texts) {
    // Only the address is kept, here and in setConfigLocals, so the lists have to outlive the
    // window or be replaced before they go.
    FTexts = &texts;
    auto apply = [&](int index, const std::function<void(const QString&)>& set) {
        if (const std::string* text = TextAt(texts, index))
            set(GridQ(*text));
    };
    apply(0, [this](const QString& t) { setWindowTitle(t); });
    apply(1, [this](const QString& t) { Label1->setText(t); });
    apply(2, [this](const QString& t) { LMDSpeedButton1->setText(t); });
    apply(3, [this](const QString& t) { btnDBConfig->setText(t); });
    apply(12, [this](const QString& t) { btnSQL->setText(t); });
    apply(13, [this](const QString& t) { btnSQLExec->setText(t); });
    apply(14, [this](const QString& t) { btnPrint->setText(t); });
}

void TfrmDBGrid::setConfigLocals(const TTList<std::string>& texts) {
    FConfigTexts = &texts;
}

bool TfrmDBGrid::Connected() const {
    return DBModule->Connected();
}

QString TfrmDBGrid::SqlText() const {
    return smmSQL->text();
}

void TfrmDBGrid::Guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        // Work that sets the wait cursor skips its own restore when it throws, so it is done here.
        // With no override cursor set, Qt ignores the call.
        QApplication::restoreOverrideCursor();
        ShowMessage(error.what());
    }
}

void TfrmDBGrid::FillTables() {
    // Adding the first name selects it. Unblocked, cbxTableChange would open that table and
    // replace the statement just taken over.
    const QSignalBlocker quiet(cbxTable);
    cbxTable->clear();
    for (const std::string& table : DBModule->GetTableList())
        cbxTable->addItem(GridQ(table));
    const int index = DBModule->FindTableIndex();
    // An index past the end selects nothing: with 5 tables, 7 becomes -1. A negative index passes
    // through and selects nothing too.
    cbxTable->setCurrentIndex(index < cbxTable->count() ? index : -1);
}

void TfrmDBGrid::SetDBModule(const TDBModule& source) {
    const QSignalBlocker quiet(cbxTable);
    // The model lets go of its cursors before AssignFrom changes the connection beneath them. A
    // stored password that could not be read belongs to the former connection and is dropped with
    // it.
    TagSource->Clear();
    FUnreadablePassword.clear();
    // Throws when the connection cannot be taken over, so callers have to run this under Guarded
    // or a try of their own.
    if (!DBModule->AssignFrom(source))
        throw EDatabase("The database is not connected.");
    // A statement of another kind is never run again here: it waits in the editor.
    if (DBModule->IsPlainSelect(DBModule->SQL))
        TagSource->Open(*DBModule, DBModule->SQL);
    FillTables();
}

void TfrmDBGrid::cbxTableChange() {
    // An index of -1 means that no table is chosen, for example after the combo has been emptied.
    const int index = cbxTable->currentIndex();
    if (index < 0)
        return;
    Guarded([&] {
        DBModule->OpenTable(index);
        TagSource->Open(*DBModule, DBModule->SQL);
        // Reached only when the table was opened, so a failed choice does not mark the project as
        // changed. The handler is optional.
        if (OnModified)
            OnModified(0);
    });
}

void TfrmDBGrid::btnDBConfigClick() {
    TfrmDBConfig dialog(this);
    dialog.setObjectName(QString::fromLatin1(DBConfigName));
    // Guarded reports a failure and then returns as usual. The flag is set true at the end of the
    // work only, so a preload that threw stops the method before the dialog opens.
    bool ready = true;
    Guarded([&] {
        ready = false;
        if (Connected()) {
            const std::string sql = DBModule->SQL;
            // The dialog works on a module of its own; the window's module takes over the result
            // only after the dialog is accepted. Without a connection none of this runs and the
            // dialog opens on its connection page.
            dialog.DBModule->AssignFrom(*DBModule);
            dialog.DBModule->TableList = DBModule->GetTableList();
            dialog.ShowTablePage();
            const int index = DBModule->FindTableIndex();
            if (index >= 0 && index < dialog.cbbTableList->count()) {
                const QSignalBlocker quiet(dialog.cbbTableList);
                dialog.cbbTableList->setCurrentIndex(index);
                // The dialog listens for a choice by the user, not for setCurrentIndex, so its
                // handler is called directly. It lists the fields with every tick set, and only
                // then can MarkFieldsOfSQL take away the ticks of fields the statement lacks.
                dialog.cbbTableListChange();
                dialog.MarkFieldsOfSQL(sql);
            }
        }
        ready = true;
    });
    if (!ready)
        return;
    // Set after the preload, so the texts find the page that will be shown and the field rows
    // already listed.
    if (FConfigTexts)
        dialog.setLocals(*FConfigTexts);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetDBModule(*dialog.DBModule);
        // Restores the cursor when all went well; after a throw Guarded does it.
        QApplication::restoreOverrideCursor();
        smmSQL->setText(GridQ(DBModule->SQL));
        if (OnModified)
            OnModified(0);
    });
}

void TfrmDBGrid::btnSQLClick() {
    pnlSQL->setVisible(btnSQL->isChecked());
    if (btnSQL->isChecked()) {
        // Opening the panel loads the statement in use in place of whatever the editor held. The
        // analysis is called at once, so the tree and the marks are there without waiting for the
        // timer.
        smmSQL->setText(GridQ(DBModule->SQL));
        smmSQLFinishAnalysis();
    }
}

void TfrmDBGrid::btnSQLExecClick() {
    const QString text = SqlText();
    if (text.trimmed().isEmpty())
        return;
    Guarded([&] {
        // Stored in the module as well as run, because SaveLayout and the next opening of the
        // panel read the statement from there.
        DBModule->SQL = text.toStdString();
        // The user's own statement, run as typed: Exec is for that.
        TagSource->Open(*DBModule, DBModule->SQL);
        if (OnModified)
            OnModified(0);
    });
}

void TfrmDBGrid::smmSQLFinishAnalysis() {
    const QString text = SqlText();
    const TSqlAnalysis analysis = AnalyseSql(text);
    stv->clear();
    auto* tables = new QTreeWidgetItem(stv, {QStringLiteral("Tables")});
    for (const TSqlTableRef& ref : analysis.Tables)
        new QTreeWidgetItem(tables, {ref.TreeText()});
    stv->expandAll();
    // The highlighters: table names and aliases, wherever they stand.
    const int length = int(text.toUtf8().size());
    for (int indicator : {int(inTable), int(inAlias)}) {
        smmSQL->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
        smmSQL->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0, length);
    }
    auto mark = [&](int indicator, const TSqlToken& token) {
        // The fill call takes a start and a length, both in bytes. In "SELECT * FROM 표" the name
        // starts at byte 14 and ends at 17, so the length is 3 although the token is one character
        // long.
        const int start = BytePosition(text, token.Start);
        smmSQL->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
        smmSQL->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start,
                              BytePosition(text, token.End()) - start);
    };
    for (const TSqlTableRef& ref : analysis.Tables) {
        mark(inTable, analysis.Tokens[size_t(ref.TableToken)]);
        if (ref.AliasToken < 0)
            continue;
        // The alias is marked at each use and not only where it is declared, in either case: in
        // "FROM orders o WHERE O.id = 1" both o and O are marked.
        for (const TSqlToken& token : analysis.Tokens)
            if (token.Kind == TSqlTokenKind::Identifier && token.Text.compare(ref.Alias, Qt::CaseInsensitive) == 0)
                mark(inAlias, token);
    }
}

TfrmDBGrid::TCompletion TfrmDBGrid::CompletionAt(int caret) {
    TCompletion completion;
    const QString text = SqlText();
    const TSqlAnalysis analysis = AnalyseSql(text);
    const QString name = CompletionName(analysis, text, caret);
    // Gives an empty completion when there is no name to complete or no connection to ask for its
    // fields; no list is then shown.
    if (name.isEmpty() || !Connected())
        return completion;
    try {
        const std::string table = CompletionTable(analysis, name, DBModule->GetTableList());
        if (table.empty())
            return completion;
        // The database's own name, quoted: nothing of the editor's text reaches the statement.
        for (const TDBField& field : DBModule->StatementFields("SELECT * FROM " + DBModule->QuoteName(table))) {
            // Insert and Display run in step: entry i of one is the text for entry i of the other.
            // The number after the question mark tells Scintilla which registered picture to draw.
            completion.Insert.append(GridQ(field.Name));
            completion.Display.append(GridQ(field.Name) + QStringLiteral("?%1").arg(FieldImage));
        }
    } catch (const std::exception& error) {
        // The request came from typing a dot, so a failure goes to the trace and the user is not
        // stopped by a message.
        QV_TRACE(2, "TfrmDBGrid::AutoCompletePopup2GetAutoCompleteList", "%s", error.what());
        return {};
    }
    // Added to the front of both lists, which keeps them in step. The fields ID and NAME give the
    // texts *, ID, NAME under the entries <ALL>, ID, NAME. Without fields there is no <ALL>
    // either.
    if (!completion.Insert.isEmpty()) {
        completion.Insert.prepend(QStringLiteral("*"));
        completion.Display.prepend(QStringLiteral("<ALL>"));
    }
    return completion;
}

void TfrmDBGrid::AutoCompletePopup2GetAutoCompleteList() {
    const QString text = SqlText();
    const int bytes = int(smmSQL->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    // Turns the caret from bytes into UTF-16 units, the opposite of BytePosition: after "한." the
    // caret is at byte 4, and the first 4 bytes decode to 2 units.
    const int caret = int(QString::fromUtf8(text.toUtf8().left(bytes)).size());
    // Kept in the window because the pick arrives later, as a signal that carries only the shown
    // text; InsertCompletion finds the text to insert in it.
    LastCompletion = CompletionAt(caret);
    if (LastCompletion.Display.isEmpty())
        return;
    // Scintilla by default expects a sorted list. The custom order lets the entries stay as given,
    // with <ALL> first and the fields in the order the database returned them.
    smmSQL->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, QsciScintillaBase::SC_ORDER_CUSTOM);
    smmSQL->showUserList(1, LastCompletion.Display);
}

void TfrmDBGrid::InsertCompletion(const QString& shown) {
    for (int i = 0; i < LastCompletion.Display.size(); ++i) {
        const QString entry = LastCompletion.Display[i];
        // The shown text is accepted with or without its picture number, and the first match wins.
        // Choosing <ALL> inserts the star at the caret, or over a selection if there is one.
        if (entry == shown || entry.section(u'?', 0, 0) == shown) {
            smmSQL->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL,
                                  LastCompletion.Insert[i].toUtf8().constData());
            return;
        }
    }
}

void TfrmDBGrid::AutoCompletePopup1GetAutoCompleteList() {
    const QString text = SqlText();
    const int bytes = int(smmSQL->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const int caret = int(QString::fromUtf8(text.toUtf8().left(bytes)).size());
    // The editor's own completion command offers nothing; it only knows where it stands.
    const bool inFrom = InFromRangeAfterName(AnalyseSql(text), caret);
    QV_TRACE(4, "TfrmDBGrid::AutoCompletePopup1GetAutoCompleteList", "in a FROM range: %d", int(inFrom));
}

TExportOutcome TfrmDBGrid::SaveRows(const QString& path, TTableFormat format) {
    std::unique_ptr<TTableSource> source = TagSource->ExportSource();
    const qint64 total = source->Total();
    QProgressDialog progress(QStringLiteral("Saving the rows ..."), QStringLiteral("Cancel"), 0,
                             int(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max())), this);
    progress.setObjectName(QString::fromLatin1(ProgressName));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(200);
    // Reaching the maximum would otherwise reset and hide the dialog while the export may still be
    // working.
    progress.setAutoReset(false);
    const TExportOutcome outcome = ExportTable(path, format, *source, [&](qint64 done) {
        // With a maximum of 0 the count is passed on as it is. For a window-modal dialog setValue
        // also processes events, which is how a click on Cancel is noticed; the next line then
        // tells ExportTable to stop.
        progress.setValue(int(std::min<qint64>(done, progress.maximum() > 0 ? progress.maximum() : done)));
        return !progress.wasCanceled();
    });
    progress.reset();
    // A cancelled export is the user's own choice and brings no message; the caller can still see
    // it in the outcome.
    if (!outcome.Written && !outcome.Cancelled)
        ShowMessage(outcome.Error.toStdString());
    return outcome;
}

void TfrmDBGrid::txt1Click(int tag) {
    const TTableFormatRow& row = TableFormatRow(tag);
    // An empty path means that no file was chosen, so nothing is written.
    if (const QString path = AskExportPath(this, SaveDialogName, row); !path.isEmpty())
        SaveRows(path, row.Format);
}

void TfrmDBGrid::btnPrintClick() {
    TfrmReportGrid report;
    const std::unique_ptr<TReportRows> rows = TagSource->ReportRows();
    // The report gets a bare pointer while this method keeps the ownership, so the rows have to
    // live until the preview has returned.
    report.SetData(rows.get());
    ShowReportPreview(report, this);
}

void TfrmDBGrid::SaveLayout(pugi::xml_node ui) {
    auto text = [&](const char* name, const std::string& value) { ui.append_child(name).text().set(value.c_str()); };
    WriteWindowElements(ui, WindowId, *this, Tag);
    text("Table", std::to_string(cbxTable->currentIndex()));
    const TDBConnection& c = DBModule->Connection;
    // A password that could not be read when the layout was loaded is written back exactly as it
    // was found. Otherwise the current one is protected first, and if that fails the method throws
    // before the DataModule element is added, so the plain password is never written instead.
    std::string stored = FUnreadablePassword, error;
    if (stored.empty() && !ProtectPassword(c.Password, stored, &error))
        throw EDatabase("The database grid's password cannot be protected: " + error);
    pugi::xml_node data = ui.append_child("DataModule");
    data.append_attribute("ProviderName").set_value(c.Provider.c_str());
    data.append_attribute("Server").set_value(c.Server.c_str());
    data.append_attribute("Port").set_value(c.Port);
    data.append_attribute("Username").set_value(c.UserName.c_str());
    data.append_attribute("Password").set_value(stored.c_str());
    data.append_attribute("Database").set_value(c.Database.c_str());
    data.append_attribute("SQL").set_value(DBModule->SQL.c_str());
}

void TfrmDBGrid::LoadLayout(pugi::xml_node ui, TLensTreeView*, bool) {
    // The settings are read into a module of their own, and the window's module is left alone
    // until the connection stands or has failed.
    auto loaded = std::make_unique<TDBModule>();
    setUpdatesEnabled(false);
    // The destructor turns drawing on again on every way out, the early return and an exception
    // included.
    struct TDrawAgain {
        QWidget* Window;
        ~TDrawAgain() { Window->setUpdatesEnabled(true); }
    } drawAgain{this};
    auto number = [&](const char* name, int fallback) {
        // A missing element or a text that is no number gives the fallback.
        return ParseInt(ui.child(name).text().get()).value_or(fallback);
    };
    Tag = ReadWindowElements(ui, *this);
    const int table = number("Table", 0);
    if (table < cbxTable->count())
        cbxTable->setCurrentIndex(table);

    const pugi::xml_node data = ui.child("DataModule");
    TDBConnection& c = loaded->Connection;
    c.Provider = data.attribute("ProviderName").value();
    c.Server = data.attribute("Server").value();
    c.Port = ParseInt(data.attribute("Port").value()).value_or(0);
    c.UserName = data.attribute("Username").value();
    std::string error;
    // Fills c.Password and reports how that went; the result is needed again in keepUnconnected.
    const TStoredPassword password = ReadStoredPassword(data.attribute("Password").value(), c.Password, &error);
    c.Database = data.attribute("Database").value();
    loaded->SQL = data.attribute("SQL").value();
    if (password == TStoredPassword::Unreadable)
        QV_TRACE(2, "TfrmDBGrid::LoadLayout", "%s", error.c_str());
    // Unconnected, the window keeps what the file says, so that the next save loses nothing.
    auto keepUnconnected = [&] {
        // The cursors go before the connection, in the same order as in the destructor. The
        // unreadable password is kept as the text from the file, which SaveLayout then writes
        // back.
        TagSource->Clear();
        DBModule->Disconnect();
        DBModule->Connection = loaded->Connection;
        DBModule->SQL = loaded->SQL;
        FUnreadablePassword =
            password == TStoredPassword::Unreadable ? std::string(data.attribute("Password").value()) : std::string();
    };
    // With no statement there is nothing to show, so no connection is tried.
    if (loaded->SQL.empty()) {
        keepUnconnected();
        return;
    }
    try {
        loaded->ApplyConnectionOptions();
        loaded->Connect();
        // A statement that is no plain SELECT is not run by this call; the next line puts it in
        // the editor, where Exec can run it.
        SetDBModule(*loaded);
        smmSQL->setText(GridQ(DBModule->SQL));
    } catch (const std::exception& failure) {
        // Runs after SetDBModule may already have cleared the model and the kept password, and
        // sets both again from the file. The message names the window, since several may be
        // loading from one project.
        keepUnconnected();
        ShowMessage(windowTitle().toStdString() + ": " + failure.what());
    }
}

} // namespace lens
