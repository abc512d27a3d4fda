// The graph's panel creator: creates, places, links and frees the graph window.
#pragma once
#include <QPointer>

#include "ClsPropValue.h"
#include "_HPinDevice.h"

class TfrmViewer;
struct TViewConnectRecord;

class TClsRuiLineGraph {
public:
    TClsRuiLineGraph() = default;
    ~TClsRuiLineGraph();
    TClsRuiLineGraph(const TClsRuiLineGraph&) = delete;
    TClsRuiLineGraph& operator=(const TClsRuiLineGraph&) = delete;

    // Creates the window when there is none (by the record's mode), links it, writes it back into
    // the record; always 1.
    int Connect(TViewConnectRecord* record);
    // Code 49: a window without owner, when there is none.
    void CreateWithoutOwner();
    void DeleteWindow();
    TfrmViewer* Window() const { return window.data(); }

    TPinzQV* Owner = nullptr;
    // Called when the window is activated, and with every change the window reports.
    std::function<void()> OnActivate;
    TPropChangeEvent OnResult;

private:
    void Link();
    QPointer<TfrmViewer> window; // the host's control frees it too
};
