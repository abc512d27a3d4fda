/*
 * Runs a two-page dialog that ends with a connected DBModule holding one chosen table and its
 * SELECT. The first page gathers the settings, which TakeConnectionFields copies into the module
 * before ConnectDB opens it. btnOkClick then fills the table list and turns to the second page,
 * where picking a table lists its fields as ticked rows. A second OK builds the statement from the
 * ticks and accepts. The provider table decides which inputs are usable, and changing the provider
 * empties them. One button serves both pages, so what it does and says depends on the page shown.
 */
#include "FormDBConfig.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClsLensLocals.h"
#include "ClsOdbcNames.h"
#include "ClsSqlText.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// "on": enabled and white; "off": disabled and silver.
void SetOn(QWidget* control, bool on) {
    // Edits and combos paint their background from the Base role and buttons from the Button role,
    // so both are set and one function serves each kind of control on the page.
    control->setEnabled(on);
    QPalette colours = control->palette();
    colours.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    colours.setColor(QPalette::Button, on ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    control->setPalette(colours);
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Column positions in vstFields. The header labels, the ticks and the cell texts all go by these,
// so a new column order has to change the header list in BuildPageTables too.
constexpr int UseColumn = 0, NameColumn = 1, TypeColumn = 2;

} // namespace

TfrmDBConfig::TfrmDBConfig(QWidget* owner) : QDialog(owner), DBModule(std::make_unique<TDBModule>()) {
    setObjectName(QStringLiteral("frmDBConfig"));
    setWindowTitle(QStringLiteral("Database"));
    setSizeGripEnabled(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(12);
    setFont(tahoma);
    auto* outer = new QVBoxLayout(this);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    outer->addWidget(PageControl, 1);
    // Both builders take PageControl as parent and add their page to it, so it has to exist first.
    // The signals are connected further down, once the controls and the two buttons filled in by
    // OkCancelRow exist.
    BuildPageConnect();
    BuildPageTables();
    lblStatus = NewLabel(this, "lblStatus", QString());
    lblStatus->setWordWrap(true);
    lblStatus->setStyleSheet(QStringLiteral("color: #b00000;"));
    outer->addWidget(lblStatus);

    outer->addLayout(
        OkCancelRow(this, QStringLiteral("Connect"), QStringLiteral("Cancel"), true, btnOk, btnCancel));
    resize(470, 360);

    connect(btnOk, &QPushButton::clicked, this, &TfrmDBConfig::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDBPath, &QToolButton::clicked, this, &TfrmDBConfig::btnDBPathClick);
    connect(LMDButton1, &QPushButton::clicked, this, &TfrmDBConfig::LMDButton1Click);
    connect(cbbDBProvider, &QComboBox::currentIndexChanged, this, &TfrmDBConfig::cbbDBProviderChange);
    connect(lbxDatabase, &QComboBox::currentTextChanged, this, &TfrmDBConfig::lbxDatabaseChange);
    connect(cbbTableList, &QComboBox::activated, this, &TfrmDBConfig::cbbTableListChange);
    // A click on a tick arrives here as a change of the use column, and the caption beside the
    // tick follows. Changes of the other columns need nothing.
    connect(vstFields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == UseColumn)
            ShowFieldUse(item);
    });
    PageControl->setCurrentWidget(tsConnect);
    // When the default provider is already the current entry, setCurrentIndex emits no signal. The
    // direct call makes sure the inputs are set up for the provider in either case; running the
    // handler twice does no harm, as it starts from empty inputs.
    cbbDBProvider->setCurrentIndex(DefaultProviderIndex);
    cbbDBProviderChange();
}

TfrmDBConfig::~TfrmDBConfig() = default;

void TfrmDBConfig::BuildPageConnect() {
    tsConnect = new QWidget(PageControl);
    tsConnect->setObjectName(QStringLiteral("tsConnect"));
    auto* grid = new QGridLayout(tsConnect);
    lblConnectTitle = NewLabel(tsConnect, "lblConnectTitle", QStringLiteral("Connection"));
    QFont bold = lblConnectTitle->font();
    bold.setBold(true);
    lblConnectTitle->setFont(bold);
    grid->addWidget(lblConnectTitle, 0, 0, 1, 3);
    lblProvider = NewLabel(tsConnect, "lblProvider", QStringLiteral("Provider"));
    lblServer = NewLabel(tsConnect, "lblServer", QStringLiteral("Server"));
    lblPort = NewLabel(tsConnect, "lblPort", QStringLiteral("Port"));
    lblUserName = NewLabel(tsConnect, "lblUserName", QStringLiteral("User Name"));
    lblPassword = NewLabel(tsConnect, "lblPassword", QStringLiteral("Password"));
    lblDatabase = NewLabel(tsConnect, "lblDatabase", QStringLiteral("Database"));
    // Row 0 holds the title, so label i goes to row i + 1: lblPort is entry 2 and lands in row 3,
    // beside edtDBPort. The inputs below use the same row numbers.
    QLabel* labels[] = {lblProvider, lblServer, lblPort, lblUserName, lblPassword, lblDatabase};
    for (int i = 0; i < 6; ++i)
        grid->addWidget(labels[i], i + 1, 0);

    cbbDBProvider = new QComboBox(tsConnect);
    cbbDBProvider->setObjectName(QStringLiteral("cbbDBProvider"));
    // Entry i of the combo is row i of the provider table; cbbDBProviderChange looks the row up by
    // the combo's index, so the list must stay unsorted and complete.
    for (int i = 0; i < ProviderCount; ++i)
        cbbDBProvider->addItem(QString::fromLatin1(ProviderRow(i).Name));
    grid->addWidget(cbbDBProvider, 1, 1, 1, 2);
    cbbDBServer = new QComboBox(tsConnect);
    cbbDBServer->setObjectName(QStringLiteral("cbbDBServer"));
    cbbDBServer->setEditable(true);
    cbbDBServer->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(cbbDBServer, 2, 1, 1, 2);
    edtDBPort = new QLineEdit(tsConnect);
    edtDBPort->setObjectName(QStringLiteral("edtDBPort"));
    // The port and the password field send their keys through eventFilter first: the port to
    // refuse characters, the password to act on Enter.
    edtDBPort->installEventFilter(this);
    grid->addWidget(edtDBPort, 3, 1, 1, 2);
    edtDBUserName = new QLineEdit(tsConnect);
    edtDBUserName->setObjectName(QStringLiteral("edtDBUserName"));
    grid->addWidget(edtDBUserName, 4, 1, 1, 2);
    edtDBPassword = new QLineEdit(tsConnect);
    edtDBPassword->setObjectName(QStringLiteral("edtDBPassword"));
    edtDBPassword->setEchoMode(QLineEdit::Password);
    edtDBPassword->installEventFilter(this);
    grid->addWidget(edtDBPassword, 5, 1);
    LMDButton1 = new QPushButton(QStringLiteral("DB List"), tsConnect);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    grid->addWidget(LMDButton1, 5, 2);
    edtDatabase = new QLineEdit(tsConnect);
    edtDatabase->setObjectName(QStringLiteral("edtDatabase"));
    grid->addWidget(edtDatabase, 6, 1);
    // The database list lies over the edit; when shown it covers it.
    lbxDatabase = new QComboBox(tsConnect);
    lbxDatabase->setObjectName(QStringLiteral("lbxDatabase"));
    lbxDatabase->setEditable(true);
    lbxDatabase->setInsertPolicy(QComboBox::NoInsert);
    // Same cell as edtDatabase. The edit keeps the value that TakeConnectionFields reads, and
    // lbxDatabaseChange copies the combo's text into it, so the value is right whichever of the
    // two is showing.
    grid->addWidget(lbxDatabase, 6, 1);
    btnDBPath = new QToolButton(tsConnect);
    btnDBPath->setObjectName(QStringLiteral("btnDBPath"));
    btnDBPath->setText(QStringLiteral("..."));
    grid->addWidget(btnDBPath, 6, 2);
    grid->setColumnStretch(1, 1);
    // The empty row 7 takes the spare height, which keeps the input rows together at the top.
    grid->setRowStretch(7, 1);
    PageControl->addWidget(tsConnect);
}

void TfrmDBConfig::BuildPageTables() {
    tsTableField = new QWidget(PageControl);
    tsTableField->setObjectName(QStringLiteral("tsTableField"));
    auto* column = new QVBoxLayout(tsTableField);
    lblTableTitle = NewLabel(tsTableField, "lblTableTitle", QStringLiteral("Table and Fields"));
    QFont bold = lblTableTitle->font();
    bold.setBold(true);
    lblTableTitle->setFont(bold);
    column->addWidget(lblTableTitle);
    auto* row = new QHBoxLayout;
    lblTable = NewLabel(tsTableField, "lblTable", QStringLiteral("Table"));
    row->addWidget(lblTable);
    cbbTableList = new QComboBox(tsTableField);
    cbbTableList->setObjectName(QStringLiteral("cbbTableList"));
    row->addWidget(cbbTableList, 1);
    column->addLayout(row);
    lblFields = NewLabel(tsTableField, "lblFields", QStringLiteral("Fields"));
    column->addWidget(lblFields);
    vstFields = new QTreeWidget(tsTableField);
    vstFields->setObjectName(QStringLiteral("vstFields"));
    vstFields->setColumnCount(3);
    vstFields->setHeaderLabels({QStringLiteral("Use"), QStringLiteral("Table"), QStringLiteral("Fields")});
    vstFields->setRootIsDecorated(false);
    vstFields->header()->resizeSection(UseColumn, 90);
    vstFields->header()->resizeSection(NameColumn, 180);
    column->addWidget(vstFields, 1);
    PageControl->addWidget(tsTableField);
}

const std::string* TfrmDBConfig::Text(int index) const {
    // Null when the list has no text at this index; the callers then keep the caption they have or
    // fall back to an English one.
    return TextAt(FTexts, index);
}

void TfrmDBConfig::setLocals(const TTList<std::string>& texts) {
    // The texts are copied, so the caller's list may go away while the dialog is open. ApplyTexts
    // can then run again at each page change.
    FTexts.Clear();
    for (const std::string& text : texts)
        FTexts.Add(text);
    ApplyTexts();
}

void TfrmDBConfig::ApplyTexts() {
    // Runs the setter only for a text that exists, so a short list leaves the remaining captions
    // as they were built.
    const auto set = [this](int index, const std::function<void(const QString&)>& apply) {
        if (const std::string* text = Text(index))
            apply(Q(*text));
    };
    set(0, [this](const QString& t) { setWindowTitle(t); });
    set(1, [this](const QString& t) { lblConnectTitle->setText(t); });
    // The order has to match texts 2 to 7: lblPort is entry 2 here and so takes text 2 + 2 = 4.
    QLabel* labels[] = {lblProvider, lblServer, lblPort, lblUserName, lblPassword, lblDatabase};
    for (int i = 0; i < 6; ++i)
        set(2 + i, [label = labels[i]](const QString& t) { label->setText(t); });
    set(8, [this](const QString& t) { lblTableTitle->setText(t); });
    set(9, [this](const QString& t) {
        lblTable->setText(t);
        vstFields->headerItem()->setText(NameColumn, t);
    });
    set(10, [this](const QString& t) {
        lblFields->setText(t);
        vstFields->headerItem()->setText(TypeColumn, t);
    });
    set(11, [this](const QString& t) { vstFields->headerItem()->setText(UseColumn, t); });
    // The OK button is the one caption that depends on the page, so it needs a fallback for each
    // page instead of keeping its old text; otherwise "Connect" would stay on the table page.
    const bool tablePage = PageControl->currentWidget() == tsTableField;
    if (const std::string* ok = Text(tablePage ? 12 : 16))
        btnOk->setText(Q(*ok));
    else
        btnOk->setText(tablePage ? QStringLiteral("OK") : QStringLiteral("Connect"));
    set(13, [this](const QString& t) { btnCancel->setText(t); });
    // Rows that are already listed carry a caption made from the earlier texts, so each is written
    // again.
    for (int i = 0; i < vstFields->topLevelItemCount(); ++i)
        ShowFieldUse(vstFields->topLevelItem(i));
}

void TfrmDBConfig::ShowStatus(const std::string& text) {
    lblStatus->setText(Q(text));
}

void TfrmDBConfig::cbbDBProviderChange() {
    const int index = cbbDBProvider->currentIndex();
    const TProviderRow& row = ProviderRow(index);
    // 1. the inputs empty
    cbbDBServer->setEditText(QString());
    // The values belong to the provider just left, so none is carried over. lbxDatabase needs both
    // calls below: clear removes its items, and setEditText empties a text that was typed with no
    // item behind it.
    edtDBPort->clear();
    edtDBUserName->clear();
    edtDBPassword->clear();
    edtDatabase->clear();
    lbxDatabase->clear();
    lbxDatabase->setEditText(QString());
    ShowStatus({});
    // 2. the controls by the provider table
    SetOn(cbbDBServer, row.Server);
    SetOn(edtDBPort, row.Port);
    SetOn(edtDBUserName, row.Login);
    SetOn(edtDBPassword, row.Login);
    SetOn(edtDatabase, row.DatabaseEdit);
    SetOn(lbxDatabase, row.DatabaseEdit);
    SetOn(btnDBPath, row.DatabaseEdit);
    // 3. the browse filter and the database list
    lbxDatabase->setVisible(true);
    // Kept for btnDBPathClick, which reads the filter only when the browse button is pressed. The
    // index counts from 1.
    OpenFilter = DialogFilter(row.Filter);
    OpenFilterIndex = row.FilterIndex;
    lbxDatabase->setVisible(row.DatabaseList);
    // The list shares its cell with edtDatabase and must lie on top when shown. When the provider
    // has no database list it is hidden and the edit beneath can be used.
    lbxDatabase->raise();
    // 4. the data sources of the user for ODBC
    cbbDBServer->clear();
    if (row.Route == TProviderRoute::OdbcDsn)
        for (const std::string& name : UserDataSourceNames())
            cbbDBServer->addItem(Q(name));
    // Adding the first item to an empty combo also selects it and puts its name in the edit part,
    // so the text is emptied again after the loop.
    cbbDBServer->setEditText(QString());
    // Comes last because the status line was emptied at the start; a missing driver is told as
    // soon as the provider is chosen, before a connect is tried.
    const std::string missing = MissingDriverText(row.Name);
    if (!missing.empty())
        ShowStatus(missing);
}

void TfrmDBConfig::TakeConnectionFields() {
    TDBConnection& c = DBModule->Connection;
    c.Provider = cbbDBProvider->currentText().toStdString();
    c.Server = cbbDBServer->currentText().toStdString();
    bool number = false;
    const int port = edtDBPort->text().toInt(&number);
    // An empty field, a text that is no number or one too large for an int gives port 0: "3306"
    // becomes 3306, while "" and "99999999999" become 0.
    c.Port = number ? port : 0;
    c.UserName = edtDBUserName->text().toStdString();
    c.Password = edtDBPassword->text().toStdString();
    c.Database = edtDatabase->text().toStdString();
}

bool TfrmDBConfig::ConnectDB() {
    try {
        // The old connection is closed before its settings are overwritten. The options are then
        // derived from the new fields, so the fields have to be taken before
        // ApplyConnectionOptions and the options applied before Connect.
        DBModule->Disconnect();
        TakeConnectionFields();
        DBModule->ApplyConnectionOptions();
        DBModule->Connect();
    } catch (const std::exception& error) {
        ShowStatus(error.what());
        return false;
    }
    ShowStatus({});
    return DBModule->Connected();
}

void TfrmDBConfig::ShowTablePage() {
    cbbTableList->clear();
    for (const std::string& table : DBModule->TableList)
        cbbTableList->addItem(Q(table));
    // Filling the combo selects its first entry. Going back to -1 leaves the choice to the user,
    // and btnOkClick does nothing until there is one.
    cbbTableList->setCurrentIndex(-1);
    // The rows on view belong to a table chosen earlier, so they go with the old list.
    vstFields->clear();
    PageControl->setCurrentWidget(tsTableField);
    // The page has changed, and with it the caption of the OK button.
    ApplyTexts();
}

void TfrmDBConfig::btnOkClick() {
    if (PageControl->currentWidget() == tsConnect) {
        if (!ConnectDB())
            return;
        DBModule->GetTableList();
        ShowTablePage();
        return;
    }
    // From here on the table page is showing. Without a chosen table the click is ignored and the
    // dialog stays open.
    const int chosen = cbbTableList->currentIndex();
    if (chosen < 0)
        return;
    try {
        // the table the user chose, by its name
        const std::string table = cbbTableList->itemText(chosen).toStdString();
        // The chosen position counts in the list as it was shown, so it is used before
        // GetTableList reads the list again. After that only the name counts: a table that was
        // entry 3 may now be entry 4, or may be gone, which ends in the error below.
        DBModule->OpenTable(chosen);
        DBModule->GetTableList();
        const int32_t index = DBModule->IndexOfTable(table);
        if (index < 0)
            throw EDatabase("The database has no table \"" + table + "\" any more.");
        DBModule->TableIndex = index;
        DBModule->TableName = table;
        // Row i of the tree stands for field i of the opened table, and the loop stops at the
        // shorter of the two. With the fields ID, NAME and DAY and ticks on rows 0 and 2, ticked
        // becomes ID, DAY, in table order.
        const std::vector<TDBField>& fields = DBModule->Fields();
        std::vector<std::string> ticked;
        for (int i = 0; i < vstFields->topLevelItemCount() && size_t(i) < fields.size(); ++i)
            if (vstFields->topLevelItem(i)->checkState(UseColumn) == Qt::Checked)
                ticked.push_back(fields[size_t(i)].Name);
        DBModule->SQL = DBModule->SelectOf(table, ticked);
    } catch (const std::exception& error) {
        ShowStatus(error.what());
        return;
    }
    // Reached only when the statement has been built, so an accepted dialog always carries one.
    accept();
}

void TfrmDBConfig::cbbTableListChange() {
    const int chosen = cbbTableList->currentIndex();
    // The old rows go first; if the table cannot be opened, the list stays empty and the status
    // line has the reason.
    vstFields->clear();
    ShowStatus({});
    if (chosen < 0)
        return;
    try {
        DBModule->OpenTable(chosen);
    } catch (const std::exception& error) {
        ShowStatus(error.what());
        return;
    }
    // Each tick and text set below would emit itemChanged. With the signals held back,
    // ShowFieldUse is called once per row, after the row is complete.
    const QSignalBlocker quiet(vstFields);
    for (const TDBField& field : DBModule->Fields()) {
        auto* item = new QTreeWidgetItem(vstFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(UseColumn, Qt::Checked);
        item->setText(NameColumn, Q(field.Name));
        item->setText(TypeColumn, Q(FieldTypeName(field.Type)));
        ShowFieldUse(item);
    }
}

void TfrmDBConfig::ShowFieldUse(QTreeWidgetItem* item) {
    const bool ticked = item->checkState(UseColumn) == Qt::Checked;
    const std::string* text = Text(ticked ? 14 : 15);
    // Setting the text of the use column is itself a change of that column and would call this
    // method again through itemChanged.
    const QSignalBlocker quiet(vstFields);
    item->setText(UseColumn, text ? Q(*text) : (ticked ? QStringLiteral("Use") : QStringLiteral("No Use")));
}

void TfrmDBConfig::MarkFieldsOfSQL(const std::string& sql) {
    std::vector<TDBField> result;
    if (DBModule->IsPlainSelect(sql))
        result = DBModule->StatementFields(sql);
    for (int i = 0; i < vstFields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vstFields->topLevelItem(i);
        const std::string name = item->text(NameColumn).toStdString();
        bool found = false;
        for (const TDBField& field : result)
            found = found || field.Name == name;
        // The signals stay on here: a tick that changes reaches ShowFieldUse through itemChanged,
        // and its caption changes with it.
        item->setCheckState(UseColumn, found ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmDBConfig::btnDBPathClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(OpenDialogName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = Q(OpenFilter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    // The index counts from 1 and the list from 0, so index 2 selects filters[1]. An index outside
    // the list leaves the dialog's own choice.
    if (OpenFilterIndex >= 1 && OpenFilterIndex <= filters.size())
        dialog.selectNameFilter(filters[OpenFilterIndex - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().front();
    // Both controls take the path, so it is visible whether or not the list covers the edit.
    edtDatabase->setText(chosen);
    lbxDatabase->setEditText(chosen);
}

void TfrmDBConfig::LMDButton1Click() {
    std::vector<std::string> names;
    if (cbbDBProvider->currentText() == QStringLiteral("PostgreSQL")) {
        // through the server's maintenance database: the database field may name none yet
        try {
            TakeConnectionFields();
            names = DBModule->PostgresDatabaseNames();
        } catch (const std::exception& error) {
            ShowStatus(error.what());
            return;
        }
        ShowStatus({});
    } else {
        // The other providers list their databases over a connection made with the current inputs,
        // so this connects the module. ConnectDB has already shown the reason when it fails.
        if (!ConnectDB())
            return;
        try {
            names = DBModule->DatabaseNames();
        } catch (const std::exception& error) {
            ShowStatus(error.what());
            return;
        }
    }
    lbxDatabase->clear();
    for (const std::string& name : names)
        lbxDatabase->addItem(Q(name));
    // The first name becomes the current text, and lbxDatabaseChange carries it into edtDatabase,
    // ready for Connect.
    if (lbxDatabase->count() > 0)
        lbxDatabase->setCurrentIndex(0);
}

void TfrmDBConfig::lbxDatabaseChange() {
    edtDatabase->setText(lbxDatabase->currentText());
}

bool TfrmDBConfig::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == edtDBPort) {
            // Only digits and Backspace are typed into the port.
            const QString text = key->text();
            // Arrow keys give no text and Backspace gives an unprintable one, so both pass. "7"
            // passes as a digit; "a" is printable and no digit, so it is swallowed.
            const bool typed = !text.isEmpty() && text.at(0).isPrint();
            if (typed &&
                !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
                return true;
        }
        // Enter in the password field asks for the database list. Returning true keeps the key
        // from the dialog, where Enter would press the default button.
        if (watched == edtDBPassword && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            LMDButton1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lens
