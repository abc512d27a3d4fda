// The tool windows of the main window in the panels of its dock site: the panels, the windows in
// them with the values all of them share, the run mode's tool bound to them, the bars of each run
// mode, showing a closed panel again and freeing the windows. A part of the main window: the panels
// and windows are the window's. Main thread only.
#pragma once
#include <QObject>

#include "ClsHostWiring.h"
#include "FormMain.h"

class QAction;
class QDockWidget;

class TMainDocking : public QObject {
public:
    explicit TMainDocking(TfrmMain& window);

    QDockWidget* NewPanel(TfrmMain::TPanel panel, const char* name, const char* caption, int image);
    void InitDocking();
    // Shows the panel the showing action holds; a panel closed by the user is docked anew at its side.
    void ShowPanel(QAction* action);
    void FreeDockedForms();
    // The bars, the ribbon and the dock site as the run mode shows them.
    void ApplyModeBars();
    // The windows and objects as the host's wiring reaches them.
    THostParts Parts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void WatchPanelClose(QDockWidget* panel);
    Qt::DockWidgetArea ShowSide(TfrmMain::TPanel panel) const;
    void PutIntoPanel(TfrmMain::TPanel panel, QWidget* window);
    // The project window and the project list in their panels.
    void CreateProjectWindows();
    // The run mode's tool gets the host's windows and panels.
    void BindHMITool();

    TfrmMain& FMain;
    bool FDockingDone = false;
};
