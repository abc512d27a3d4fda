// The connection dialog: page 0 takes a provider and the connection settings and connects, page 1
// lists the database's tables and the chosen table's fields with a tick each. OK on page 1 leaves
// the dialog's module connected with the chosen table and the SELECT of the ticked fields (every
// name quoted by the provider's rule) as its statement. A failed connect keeps the page and says
// why in one line (never with the password). Main thread only.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "ClsDBModule.h"
#include "TTList.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lens {

class TfrmDBConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBConfig(QWidget* owner = nullptr);
    ~TfrmDBConfig() override;

    // The DBConfig texts: 0 caption, 1 and 8 the page titles, 2 to 7 the labels of page 0, 9 and
    // 10 the labels of page 1 (and the headers of the field columns), 11 the use column, 12 and
    // 16 the OK caption on page 1 and 0, 13 Cancel, 14 and 15 a ticked and an unticked field.
    void setLocals(const TTList<std::string>& texts);
    // Connects the module with the inputs; false (the reason in the status line) on any error.
    bool ConnectDB();
    // The connection fields of page 0 into the module's connection (nothing connected).
    void TakeConnectionFields();
    // Ticks exactly the field rows whose names are result columns of the statement (case-sensitive);
    // a statement that is not one plain SELECT is not run and ticks none.
    void MarkFieldsOfSQL(const std::string& sql);
    // The page-1 state a database grid preloads: the table list of the module, the chosen entry.
    void ShowTablePage();

    // ---- handlers
    void btnOkClick();
    void btnDBPathClick();
    void cbbDBProviderChange();
    void LMDButton1Click();
    void lbxDatabaseChange();
    void cbbTableListChange();

    std::unique_ptr<TDBModule> DBModule;
    // The file the browse button takes (tests answer its dialog by this object name).
    static constexpr const char* OpenDialogName = "OpenDialog";

    QStackedWidget* PageControl = nullptr;
    QWidget* tsConnect = nullptr;
    QWidget* tsTableField = nullptr;
    QLabel* lblConnectTitle = nullptr;
    QLabel* lblTableTitle = nullptr;
    QLabel* lblProvider = nullptr;
    QLabel* lblServer = nullptr;
    QLabel* lblPort = nullptr;
    QLabel* lblUserName = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblDatabase = nullptr;
    QLabel* lblTable = nullptr;
    QLabel* lblFields = nullptr;
    QLabel* lblStatus = nullptr;
    QComboBox* cbbDBProvider = nullptr;
    QComboBox* cbbDBServer = nullptr;
    QLineEdit* edtDBPort = nullptr;
    QLineEdit* edtDBUserName = nullptr;
    QLineEdit* edtDBPassword = nullptr;
    QLineEdit* edtDatabase = nullptr;
    QToolButton* btnDBPath = nullptr;
    QComboBox* lbxDatabase = nullptr;
    QPushButton* LMDButton1 = nullptr;
    QComboBox* cbbTableList = nullptr;
    QTreeWidget* vstFields = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The browse filter and its 1-based index as the provider set them.
    std::string OpenFilter;
    int OpenFilterIndex = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPageConnect();
    void BuildPageTables();
    void ApplyTexts();
    void ShowStatus(const std::string& text);
    void ShowFieldUse(QTreeWidgetItem* item);
    const std::string* Text(int index) const;

    TTList<std::string> FTexts;
};

} // namespace lens
