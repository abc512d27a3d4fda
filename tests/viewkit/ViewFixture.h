// What the view plug-ins' tests stand on: the host's tag tree with tags of their own, the map
// writer in a second process, answers to message boxes and dialogs, and the folders for pictures
// and kept files.
#pragma once
#include <QApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/LoadedPlugin.h"
#include "../datamap/DataMapPeers.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVViewContract.h"
#include "_HPinDevice.h"

// One tag the tree holds: its I/O record, the I/O's active flag, its value list and its row record.
struct TTestTag {
    TIOList IO;
    int32_t Active = 1;
    TTList<TListTypeValue> Values;
    TLinkIOData Record;
};

// The host's tag list: a tree view whose Tag is 100, two group folders and the tags below them,
// every item carrying its TLinkIOData. The tags belong to one device node below a level-1 node
// "Port"; both are real plug-in objects (pass-through nodes), the port's connected flag the tags'
// link state.
class THostTagTree {
public:
    THostTagTree();
    ~THostTagTree();

    // A tag with a fresh GUID, read access, the unit "degC" and the given decimals.
    TLinkIOData* AddTag(const std::string& name, TSignalType type = stAnalog, int decimals = 1,
                        int folder = 0);
    // A row for an I/O that a plug-in owns, on the given device node.
    TLinkIOData* AddIO(TIOList* io, TLinkData* device, int folder = 0);
    // Names 0 "OFF" and 1 "ON" as the tag's value list.
    void AddOnOff(TLinkIOData* record);
    TTestTag& Tag(const TLinkIOData* record);
    TLinkIOData* Group(int folder) { return &Groups[folder]->Record; }
    QModelIndex IndexOf(const TLinkIOData* record) const;
    // Selects exactly these records (group records included) in tree order.
    void Select(const std::vector<const TLinkIOData*>& records);

    QTreeView View;
    QStandardItemModel Model;
    TLoadedLib Tap{QV_BIN_DIR "/Plugin/QVtapNode.so"};
    TPinPtr PortPin;
    TPinPtr DevicePin;
    TDeviceXMLData DeviceData;
    TLinkData Device;
    TLinkData Port; // the device's parent: a level-1 node
    std::string Address = "1";
    int32_t CommState = 1;

private:
    std::unique_ptr<TTestTag> Groups[2];
    std::vector<std::unique_ptr<TTestTag>> Tags;
    std::vector<std::unique_ptr<TLinkIOData>> Outside;
    QStandardItem* Folders[2] = {};
};

// The map writer process (graph_map_writer), with the maps it made removed at the end.
class TViewMaps {
public:
    TViewMaps();
    ~TViewMaps();
    bool Ready() const { return Peer.greeting == std::vector<std::string>{"ready"}; }
    bool Make(const TIOList& io, int ringSize = DAQRingNodeCell);
    bool Record(const TIOList& io, double time, double value, int decimals, int state = 1,
                const std::string& text = {});
    bool Feed(int hz, const std::vector<const TIOList*>& ios);
    long Stop();

    TMapDump Peer;

private:
    std::vector<std::string> made;
};

// Answers every message box that shows with OK or Cancel, while it lives.
class TBoxAnswer {
public:
    explicit TBoxAnswer(bool ok);
    int Asked = 0;
    QString LastText; // the HTML text of the last box answered

private:
    QTimer timer;
};

// Runs a modal dialog of type D that action opens: edit fills it as soon as it shows, then OK (or
// Cancel) is pressed; a dialog that stays open after OK is cancelled. Whether OK closed it.
template <class D>
bool RunDialog(const std::function<void()>& action, const std::function<void(D&)>& edit, bool ok,
               const std::function<void(D&)>& afterOk = {}) {
    bool closedByOk = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        D* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer.stop();
        edit(*dialog);
        if (!ok) {
            dialog->reject();
            return;
        }
        dialog->btnOk->click();
        closedByOk = !dialog->isVisible();
        if (!closedByOk) {
            if (afterOk)
                afterOk(*dialog);
            dialog->reject();
        }
    });
    timer.start(5);
    action();
    return closedByOk;
}

// Where pictures for a person go.
std::string ScreenshotPath(const std::string& name);
// The kept-file folder of a topic, emptied first.
std::string KeptFolder(const std::string& topic);
