// The database grid window: the rows of a table or of an SQL statement of its own connection in a
// grid in which millions of rows scroll (the rows are read in blocks as they show). Its bar chooses
// the table, opens the connection dialog on the table and fields, shows the SQL panel (the syntax
// tree of the statement, the editor with highlighting and field completion after ".", Exec),
// saves the rows in four formats and prints them. Its layout and connection live in the project
// (ID "3"), the password only in protected form; a stored statement runs at load only when it is
// one plain SELECT. Main thread only.
#pragma once
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "ClsTableExport.h"
#include "FormRUI.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QsciScintilla;

namespace lens {

class TDBModule;
class TGridModel;

class TfrmDBGrid : public TFormRUI {
    Q_OBJECT
public:
    static constexpr const char* WindowId = "3";
    // The connection's design-time provider, written by a window that never connected.
    static constexpr const char* DesignProvider = "Access";
    static constexpr const char* SaveDialogName = "SaveDialog1";
    static constexpr const char* DBConfigName = "frmDBConfig";
    static constexpr const char* ProgressName = "dlgSaveProgress";
    static constexpr int CompletionDelayMs = 100;
    static constexpr int FieldImage = 7;

    explicit TfrmDBGrid(QScrollArea* owner);
    ~TfrmDBGrid() override;

    // DBGrid texts: 0 caption, 1 the table label, 2 Save as, 3 Table / Fields, 12 SQL Script,
    // 13 Exec, 14 Print.
    void setLocals(const TTList<std::string>& texts) override;
    // The DBConfig texts, for the connection dialog.
    void setSecondLocals(const TTList<std::string>& texts) override { setConfigLocals(texts); }
    void setConfigLocals(const TTList<std::string>& texts);

    // Takes a connection: reconnects with its settings, shows its statement's rows when it is one
    // plain SELECT and lists the tables. EDatabase when it cannot connect.
    void SetDBModule(const TDBModule& source);
    bool Connected() const;

    void SaveLayout(pugi::xml_node ui) override;
    void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) override;

    // The entries the completion after "." offers at a caret (characters before it): the texts
    // inserted, and the texts shown ("<ALL>" first, then the fields with their picture).
    struct TCompletion {
        QStringList Insert;
        QStringList Display;
    };
    TCompletion CompletionAt(int caret);
    // Writes the rows in a format with the progress dialog; reports a failure through ShowMessage.
    TExportOutcome SaveRows(const QString& path, TTableFormat format);

    // ---- handlers
    void cbxTableChange();
    void btnDBConfigClick();
    void btnSQLClick();
    void btnSQLExecClick();
    void smmSQLFinishAnalysis();
    void AutoCompletePopup1GetAutoCompleteList();
    void AutoCompletePopup2GetAutoCompleteList();
    void txt1Click(int tag);
    void btnPrintClick();

    std::unique_ptr<TDBModule> DBModule;
    TGridModel* TagSource = nullptr;
    int Tag = 0;
    // Errors of the connection, the statements and the files; a message box by default.
    std::function<void(const std::string&)> ShowMessage;

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbxTable = nullptr;
    QPushButton* btnDBConfig = nullptr;
    QPushButton* btnSQL = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr; // Save as
    QPushButton* btnPrint = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QWidget* pnlSQL = nullptr;
    QTreeWidget* stv = nullptr;
    QsciScintilla* smmSQL = nullptr;
    QPushButton* btnSQLExec = nullptr;
    QTableView* LMDDBGrid1 = nullptr;
    QTimer* CompletionTimer = nullptr;
    QTimer* AnalysisTimer = nullptr;
    // What the completion of the last "." offered.
    TCompletion LastCompletion;

private:
    void Build();
    void BuildSqlPanel();
    void FillTables();
    void Guarded(const std::function<void()>& work);
    void InsertCompletion(const QString& shown);
    QString SqlText() const;

    const TTList<std::string>* FTexts = nullptr; // the language component's
    const TTList<std::string>* FConfigTexts = nullptr;
    // A stored password of the layout that this user's key does not open: written back as it was.
    std::string FUnreadablePassword;
};

} // namespace lens
