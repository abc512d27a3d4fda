// The DAQ-interface chooser: when a device can hang below more than one kind of interface, the
// user picks a new interface of one of the device's groups, or an existing interface node of the
// device tree that fits one of them.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "TTList.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TDeviceXMLData;
class TPinzFileList;
struct TLinkData;

// An existing interface as the chooser is shown it: a root node of the device tree.
struct TComInterfaceNode {
    TLinkData* Node = nullptr;        // the tree's record, handed back as the chosen node
    int32_t Kind = 0;                 // kind id of the node's plug-in
    std::string Name;                 // the interface object's name
    std::string Address;              // the tree's second column; may be empty
    std::vector<std::string> Devices; // names of the devices below it, at any depth
};

class TfrmComInterface : public QDialog {
    Q_OBJECT
public:
    enum { NewTag = 0, AddedTag = 1000 }; // the lists' tags, added to the group index

    explicit TfrmComInterface(QWidget* owner = nullptr);

    // The "Interface" texts: caption, OK, Cancel, the two headings; the list is kept.
    void SetTexts(const TTList<std::string>& texts);
    // One entry a group of the device's interface list, named by the plug-in of the group's kind.
    void FillNewList(const TDeviceXMLData& device, const TPinzFileList& files);
    // The existing interfaces that fit a group; one that holds a device of this name cannot be
    // chosen.
    void FillAddedList(const TDeviceXMLData& device, const std::vector<TComInterfaceNode>& interfaces);
    // Modal; true after OK.
    bool Execute();
    // Below 1000: the group of a new interface; 1000 + n: group n below Node().
    int32_t Answer() const { return FAnswer; }
    TLinkData* Node() const { return FNode; }
    // The existing interfaces offered in the second list.
    const std::vector<TLinkData*>& Offered() const { return FOffered; }

    QLabel* Label1 = nullptr;
    QTreeWidget* vst = nullptr;
    QLabel* Label2 = nullptr;
    QTreeWidget* vst2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct TEntry {
        int32_t Kind = 0;
        std::string Name;
        bool Disabled = false;
        int32_t Group = 0;
        TLinkData* Node = nullptr;
    };
    QTreeWidget* MakeList(int tag, const QRect& place);
    void Fill(QTreeWidget* list, std::vector<TEntry>& entries, std::vector<TEntry> fresh);
    void OnSelect(QTreeWidget* list, bool close);
    const TEntry* EntryOf(QTreeWidget* list) const;

    std::vector<TEntry> FNew;
    std::vector<TEntry> FAdded;
    std::vector<TLinkData*> FOffered;
    std::vector<std::string> FTexts;
    int32_t FAnswer = 0;
    TLinkData* FNode = nullptr;
};
