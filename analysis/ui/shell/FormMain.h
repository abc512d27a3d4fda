// The analysis program's main window: the tabbed command strip, the dock site with the work spaces
// (in which the analysis windows float) and the four tool panels, and the commands that create
// analysis windows and manage the work spaces. Its state apart from the widgets is the session's.
// Main thread only.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsLensSession.h"
#include "ClsWindowClasses.h"
#include "ClsWindowTable.h"

class QAction;
class QApplication;
class QDockWidget;
class QIODevice;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class TPageOwnerDraw;
class TWorkSpaceManager;

namespace lens {

class TClsLocals;
class TFormRUI;
class TfrmDAQList;
class TfrmDBList;
class TfrmDataFiles;
class TfrmWindows;
struct TUIEntry;

// The splash library's call as the main window makes it (tests watch it on its way).
struct TSplashCalls {
    void (*Show)(QApplication*, int32_t mode, const char* first, const char* second, QIODevice* picture,
                 int32_t colour, int32_t secondPicture) = nullptr;
};
// The library's own export.
TSplashCalls SplashLibraryCalls();

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* VersionText = "Version 1.9.12";
    static constexpr const char* BuildText = "Build by 2020.03.23";
    static constexpr int StartupDelayMs = 100;

    explicit TfrmMain(TSplashCalls splash = SplashLibraryCalls(), QWidget* owner = nullptr);
    ~TfrmMain() override;

    // ---- state
    TLensSession Session;
    std::unique_ptr<TClsLocals> Locals;
    std::unique_ptr<TWorkSpaceManager> WorkSpaces; // from the start-up timer on
    TWindowClasses WindowClasses;
    QBuffer LogoStream;      // the About box's picture
    QByteArray LayoutStream; // the dock layout on its way to and from the project file
    std::string OpenFilter;  // of the data-file open dialog

    // ---- closures of the analysis windows
    void OnWindowClosed(TFormRUI* window);
    void OnWindowMoved(TFormRUI* window);
    void SetModified(int = 0);
    // Whether the project holds work a save would keep beyond the data files themselves: a project
    // file it was opened from or saved to, or analysis windows. Opening and viewing data files in a
    // new project, and the panels' arrangement then, mark nothing.
    bool HoldsWork() const;
    void DataCalculate(TFormRUI* statistic, TTList<TDAQData_Info*>* channels, int endIndex, int startIndex);

    // ---- commands
    // Registers a window class beside those of the program and enables its button.
    void AddWindowClass(TWindowKind kind, TWindowClass windowClass);
    // A new window of a kind in the showing work space (the first work space, shown, when none is);
    // null when the kind has no class or its settings were cancelled.
    TFormRUI* NewWindow(TWindowKind kind);
    void btnAddScreenClick();
    void btnDelScreenClick();
    void actSpaceEditExecute();
    void btnSaveProjectClick();
    void btnSaveasProjectClick();
    // New: after the save question (when modified) every window, source and work space but the
    // first goes. False when the question was cancelled or the chosen save did not happen.
    bool actNewExecute();
    // The open dialog, the open-mode dialog, then OpenProject.
    void btnOpenProjectClick();
    // The connection dialog; on OK its connection becomes a database source.
    void btnDBConnectClick();
    // Opens a project: nothing is loaded when no file is there, yet the path is taken and the
    // project counts as saved. False when New was ended by its question or a cancelled save.
    bool OpenProject(const std::string& path, bool includeSources);
    // Rebuilds the project from the file on top of the present one (which New emptied); false with
    // the error shown when the file cannot be read or a window cannot be placed.
    bool LoadProject(const std::string& path, bool includeSources);
    // Writes the whole project; false with the error shown when it cannot be written (an earlier
    // file is then intact).
    bool SaveProject(const std::string& path);
    // Shows an error of the project commands; the common message box unless replaced.
    std::function<void(const std::string&)> ShowError;
    // The dialogs' object names (tests answer them).
    static constexpr const char* SaveDialogName = "dlgSaveProject";
    static constexpr const char* ProjectOpenModeName = "frmProjectOpenMode";
    static constexpr const char* DBConfigName = "frmDBConfig";
    void About();
    void OnViewAction(QAction* action);
    // The header menu of a work-space panel is about to open.
    void HeaderPopup(QDockWidget* panel);
    // arranged: a panel was closed or opened, moved or floated (not merely brought in front).
    void DockLayoutChanged(bool arranged = true);

    // ---- data files
    // The open dialog: each chosen path in the dialog's order to the file list, then the channel
    // list; the file list and channel list panels are shown either way.
    void btnOpenFileClick();
    // Files dropped on the first work space wait for the drop-file timer (they replace what waits).
    void DropTextTarget1Drop(const QStringList& paths);
    // The drop-file timer: every waiting path to the file list, in order.
    void TimerDropFileTimer();
    // Opens paths through the file list and rebuilds the channel list.
    void OpenDataFiles(const std::vector<std::string>& paths);
    void ShowFilePanels();
    // The open dialog's object name (tests answer it).
    static constexpr const char* OpenDialogName = "dlgOpenDataFiles";

    // ---- the hand-over and the command line
    void HandOverReceived(const QString& text);
    void OpenCommandLine();

    // ---- the dock layout
    QByteArray SaveDockLayout() const;
    // False, with the layout as it was and the reason, for bytes the dock site does not take (a
    // damaged stream, checked before the dock site reads it) or none.
    bool LoadDockLayout(const QByteArray& layout, std::string* why = nullptr);

    // The window's caption and the save buttons as the project state has them.
    void ShowProjectState();
    // Sets a button's image index (its "ImageIndex" property) and picture.
    static void SetImage(QToolButton* button, int index);

    // ---- controls
    QTabWidget* pgMainMenu = nullptr;
    QWidget* tabHome = nullptr;
    QWidget* LMDTabSheet2 = nullptr;
    QWidget* LMDTabSheet1 = nullptr;
    QWidget* tabHelp = nullptr;
    QLabel* grpProject = nullptr;
    QLabel* grpFile = nullptr;
    QLabel* grpAnalWindow = nullptr;
    QLabel* grpAnalSpace = nullptr;
    QLabel* grpDBFile = nullptr;
    QLabel* grpDBAnalysis = nullptr;
    QLabel* grpView = nullptr;
    QLabel* grpAlign = nullptr;
    QLabel* grpHelp = nullptr;
    QToolButton* btnNewProject = nullptr;
    QToolButton* btnOpenProject = nullptr;
    QToolButton* btnSaveProject = nullptr;
    QToolButton* btnSaveasProject = nullptr;
    QToolButton* btnOpenFile = nullptr;
    QToolButton* LMDSpeedButton8 = nullptr;  // spreadsheet
    QToolButton* LMDSpeedButton10 = nullptr; // trend chart
    QToolButton* LMDSpeedButton12 = nullptr; // vertical chart
    QToolButton* LMDSpeedButton13 = nullptr; // alarm list
    QToolButton* LMDSpeedButton7 = nullptr;  // statistics
    QToolButton* btnAddScreen = nullptr;
    QToolButton* btnDelScreen = nullptr;
    QToolButton* LMDSpeedButton2 = nullptr; // rename work space
    QToolButton* btnDBConnect = nullptr;
    QToolButton* btnDBGrid = nullptr;
    QToolButton* btnDBChart = nullptr;
    QToolButton* LMDSpeedButton9 = nullptr; // file list
    QToolButton* LMDSpeedButton3 = nullptr; // windows list
    QToolButton* LMDSpeedButton1 = nullptr; // channel list
    QToolButton* LMDSpeedButton4 = nullptr; // cascade
    QToolButton* LMDSpeedButton6 = nullptr; // side by side
    QToolButton* LMDSpeedButton5 = nullptr; // one above the other
    QToolButton* btnAbout = nullptr;
    QPushButton* btnVer = nullptr;
    QDockWidget* pnlAnalSpace = nullptr;
    QWidget* pnlAnalFill = nullptr;
    QScrollArea* LMDScrollBox1 = nullptr;
    QDockWidget* pnlDataFiles = nullptr;
    QDockWidget* pnlScreens = nullptr;
    QDockWidget* pnlToolDAQList = nullptr;
    QDockWidget* pnlToolDBList = nullptr;
    QLineEdit* Edit1 = nullptr;
    QMenu* pm1 = nullptr;
    QAction* actSpaceAdd = nullptr;
    QAction* actSpaceDel = nullptr;
    QAction* actSpaceEdit = nullptr;
    QAction* actFileList = nullptr;
    QAction* actDAQList = nullptr;
    QAction* actDBList = nullptr;
    QAction* actWindows = nullptr;
    QAction* actOpen = nullptr;
    QTimer TimerInit;
    TfrmWindows* frmWindows = nullptr;
    TfrmDataFiles* frmDataFiles = nullptr;
    TfrmDAQList* frmDAQList = nullptr;
    TfrmDBList* frmDBList = nullptr;

signals:
    // The start-up timer has run: the work spaces exist and the command line is taken.
    void StartupFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // creation, in this order
    void CreateControls();
    void CreatePanels();
    void ReadConfig();
    void setLocals();
    void ApplyLanguage();
    void TimerInitTimer();

    bool FormCloseQuery();
    void FormClose();
    void WriteConfig();
    void WatchDock(QDockWidget* panel);
    void ApplyWindowClasses();
    void UpdateWindowButtons();
    bool SaveProjectAs();
    // The save command: to the project's file when it exists, else through the save dialog; false
    // when nothing was saved.
    bool SaveCommand();
    // Builds the windows of the project's UI list; false when one names no work space.
    bool LoadWindows(const std::vector<TUIEntry>& entries, bool includeSources);
    // A new window's texts and the services its row names.
    void GiveWindowServices(TFormRUI* window, const TWindowRow& row);
    void EnableDBButtons(bool enabled);
    void ShowSaveButtons(bool saveAs);
    QScrollArea* ShowingWorkSpace();
    // A drag of local files over the first work space, or their drop; false for other events.
    bool FileDropEvent(QEvent* event);
    const std::string* MainText(int index) const;

    TSplashCalls FSplash;
    TPageOwnerDraw* FTabDrawer = nullptr;
    bool FStarted = false;
    bool FClosed = false;
    std::string FLastOpenName; // the open dialog's previous file name, without its folder
    bool FOpening = false;     // data files are being opened (a reader's message may be up)
    QTimer FOpenRetry;         // the drop-file timer's files wait for an opening under way
    bool FLoadingProject = false;
};

} // namespace lens
