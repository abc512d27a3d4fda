// The project list: the catalogue of project files in folders kept in "Projects.xml" beside the
// program, with each project's name, description, company and worker read from the project file.
// The user adds and removes folders and project files, renames folders, adds the open project and
// searches by name; a double-click opens a project. Reloaded each time it is shown.
#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "QVClosure.h"
#include "TTList.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class TClsLocals;
class TProjectFile;
class TProjectListModel;
class TSearchBar;
struct TProjectListRow;

// Opens the chosen project: (path, the list window).
using TOpenProjectEvent = TClosure<void(const std::string& path, QWidget* list)>;

class TfrmProjectList : public QWidget {
    Q_OBJECT
public:
    // Entries of the "ProjectList" text list.
    enum TText : int {
        txCaption = 0,
        txRename = 1,
        txAddFolder = 2,
        txAdd = 3,
        txDelete = 4,
        txColumnName = 5,
        txColumnCompany = 6,
        txColumnWorker = 7,
        txColumnDescription = 8,
        txColumnPath = 9,
        txOk = 10,
        txCancel = 11,
        txNameLabel = 12,
        txMissingCompany = 13,
        txDeleteAsk = 14,
        txRefresh = 15,
        txAddProject = 16,
        txUnreadable = 17, // the mark of a project file that cannot be read
        txListError = 18,  // the catalogue cannot be read; changes are refused
    };
    static constexpr int MainFileFilter = 38; // Main section
    static constexpr const char* ListFile = "Projects.xml";

    explicit TfrmProjectList(QWidget* owner = nullptr);
    ~TfrmProjectList() override;

    void SetLocals(const TTList<std::string>& texts);
    // Reads the catalogue and rebuilds the rows (on showing, and from the menu's Refresh).
    void LoadList();

    TClsLocals* Locals = nullptr;        // Main text 38: the add dialog's filter
    TProjectFile* ProjectFile = nullptr; // the open project
    TOpenProjectEvent OnOpenProject;
    // The add dialog: the files the user chose, in the dialog's order (empty when cancelled).
    std::function<std::vector<std::string>(QWidget* parent, const QString& title, const QString& filter)>
        ChooseFiles;

    void btnAddFolderClick();
    void btnSetNameClick();
    void btnAddClick();
    void btnAddPrjClick();
    void btnDelClick();
    void vstDblClick();
    // A click on a row (null: empty space) makes it the focused row.
    void ClickRow(TProjectListRow* row);
    void SetSearchText(const QString& text);

    TProjectListModel& Model() const { return *FModel; }
    QTreeView* Tree() const { return vst; }
    TSearchBar* SearchBar() const { return Panel2; }
    QLabel* MessageLabel() const { return lblMessage; }
    QMenu* PopupMenu() const { return FPopup; }
    const std::string& SelectedPath() const { return FSelectedPath; }
    TProjectListRow* FocusedRow() const;

    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnSetName = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnAddPrj = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string Text(int entry, const char* design) const;
    void ApplyTexts();
    void BuildForm();
    void UpdateButtons(TProjectListRow* selected);
    void SelectionChanged();
    void ShowPopup(const QPoint& at);
    void ApplySearch(const QString& text);
    void EndSearch();
    void ShowEverything();
    bool CurrentProjectExists() const;
    void Reorder(int step);
    void ShowListState();
    // Asks for a folder name (caption text, start text); empty when cancelled.
    std::string AskName(int caption, const std::string& start);

    TProjectListModel* FModel = nullptr;
    QTreeView* vst = nullptr;
    TSearchBar* Panel2 = nullptr;
    QLineEdit* edtSearch = nullptr;
    QLabel* lblMessage = nullptr;
    QMenu* FPopup = nullptr;
    QAction* FMenuAdd = nullptr;
    QAction* FMenuDel = nullptr;
    QAction* FMenuRefresh = nullptr;
    QAction* FMenuRename = nullptr;
    std::vector<QPixmap> ImageList1;
    TTList<std::string> FTexts;
    std::string FSelectedPath;
};
