/*
 * Creates the graph window on demand, places it as the connect record asks, wires it to the
 * plug-in and frees it. Connect and CreateWithoutOwner both end in Link, so a window that already
 * exists is only linked again. The QPointer turns null when a parent widget deletes the window
 * first, which keeps DeleteWindow from deleting it twice.
 */
#include "ClsRuiLineGraph.h"

#include <QAction>
#include <QToolButton>

#include "FormViewer.h"
#include "QVViewContract.h"

TClsRuiLineGraph::~TClsRuiLineGraph() {
    DeleteWindow();
}

void TClsRuiLineGraph::DeleteWindow() {
    delete window.data();
    window.clear();
}

void TClsRuiLineGraph::CreateWithoutOwner() {
    if (!window)
        window = new TfrmViewer(nullptr);
    Link();
}

int TClsRuiLineGraph::Connect(TViewConnectRecord* record) {
    QWidget* host = Owner ? Owner->FormParent : nullptr;
    if (!window) {
        const intptr_t mode =
            record ? reinterpret_cast<intptr_t>(record->Word[TViewConnectRecord::wMode]) : 0;
        auto* control = record ? static_cast<QWidget*>(record->Word[TViewConnectRecord::wOwner]) : nullptr;
        if (record && (mode == TViewConnectRecord::cmDocked || mode == TViewConnectRecord::cmGraphOnly)) {
            auto* created = new TfrmViewer(control);
            if (host && host != control)
                created->setParent(host);
            created->RunMode = int32_t(mode);
            if (mode == TViewConnectRecord::cmDocked) {
                created->SetClientAlign(true);
                created->pnlMenu->hide();
                created->btnShowList->setChecked(false);
                created->btnShowListClick();
                created->SetChartNavigation(false);
            } else {
                const QWidget* box = control ? control : created->parentWidget();
                if (box)
                    created->setGeometry(0, 0, box->width() - 5, box->height() - 5);
            }
            // setParent hides a widget, so showing has to follow the move to the host.
            created->show();
            record->Word[TViewConnectRecord::wWindow] = created;
            window = created;
        } else {
            window = new TfrmViewer(host);
        }
    }
    Link();
    // The wMode slot carries the mode in and the window pointer out, so the mode has to be read
    // before this write.
    if (record)
        record->Word[TViewConnectRecord::wMode] = window.data();
    window->DAQStop();
    return 1;
}

void TClsRuiLineGraph::Link() {
    window->SetOwnerPlugin(Owner);
    // OnActivate is looked up when the window fires, so it may be assigned after linking.
    window->OnActivate = [this] {
        if (OnActivate)
            OnActivate();
    };
    window->SetResultClosure(OnResult);
}
