// The motion project list: folders and motion project files kept in "MotionProjects.xml" beside
// the program, each project with the name, description, company and worker its file carries. The
// user adds folders and project files, renames folders and deletes entries; a double-click opens a
// project through the main window. Reloaded each time it is shown; disabled while connected.
#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "TTList.h"

class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTreeView;
class TProjectListModel;
class TVXProjectFile;
struct TProjectListRow;

class TfrmMotionPrjList : public QWidget {
public:
    static constexpr const char* ListFile = "MotionProjects.xml";

    explicit TfrmMotionPrjList(QWidget* owner = nullptr);
    ~TfrmMotionPrjList() override;

    // The main text list and the language's font; a null list changes nothing.
    void setLocals(const TTList<std::string>* texts, const QString& fontName);
    // Connected: the tree takes no input.
    void activate(bool connected);
    void SetOpenProjectHandler(std::function<void(const std::string&)> handler) {
        FOpenProject = std::move(handler);
    }
    TVXProjectFile* ProjectFile = nullptr;
    // The add dialog: the files chosen, in the dialog's order (empty when cancelled).
    std::function<std::vector<std::string>(QWidget*, const QString& title, const QString& filter)>
        ChooseFiles;

    void LoadProjectList();
    void btnAddFolderClick();
    void btnSetNameClick();
    void btnAddClick();
    void btnAddPrjClick();
    void btnDelClick();
    void btnUpClick() { Move(-1); }
    void btnDnClick() { Move(1); }
    void vstDblClick();
    // A press on a row (null: empty space) focuses it.
    void ClickRow(TProjectListRow* row);

    TProjectListModel& Model() const { return *FModel; }
    QTreeView* Tree() const { return vst; }
    QLabel* MessageLabel() const { return lblMessage; }
    QMenu* PopupMenu() const { return FPopup; }
    TProjectListRow* FocusedRow() const;
    const std::string& SelectedPath() const { return FSelectedPath; }

    QPushButton *btnAddFolder = nullptr, *btnSetName = nullptr, *btnAdd = nullptr, *btnDel = nullptr,
                *btnAddPrj = nullptr, *btnDn = nullptr, *btnUp = nullptr;
    QTimer* TimerLoad = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string Text(int entry, const char* design) const;
    void UpdateButtons(TProjectListRow* row);
    void Select(TProjectListRow* row);
    void Move(int step);
    void ShowListState();
    std::string AskName(const std::string& start);
    void TimerLoadTimer();

    TProjectListModel* FModel = nullptr;
    QTreeView* vst = nullptr;
    QLabel* lblMessage = nullptr;
    QMenu* FPopup = nullptr;
    QAction* FRefresh = nullptr;
    std::vector<QPixmap> ImageList1;
    TTList<std::string> FTexts;
    QString FFontName;
    std::string FSelectedPath;
    std::function<void(const std::string&)> FOpenProject;
};
