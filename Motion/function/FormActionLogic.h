// The Logic window: a dock site of its own with the panels "All Actions" (a tree and a search box),
// "Actions" and "Action", and the buttons "Run" and "Stop". The window has no behaviour of its own:
// there are no actions to list or run, so Run and Stop stay disabled.
#pragma once
#include "FormVXFunc.h"

class QDockWidget;
class QLineEdit;
class QMainWindow;
class QToolButton;
class QTreeWidget;

class TfrmActionLogic : public TFormVXFunc {
public:
    explicit TfrmActionLogic(QWidget* parent = nullptr);

    QMainWindow* DockSite = nullptr;
    QDockWidget *pnlAllActions = nullptr, *pnlActions = nullptr, *pnlAction = nullptr;
    QTreeWidget* vstAllActions = nullptr;
    QLineEdit* edtSearch = nullptr;
    QTreeWidget* vstActions = nullptr;
    QWidget* pnlActionView = nullptr;
    QToolButton *btnRun = nullptr, *btnStop = nullptr;
};
