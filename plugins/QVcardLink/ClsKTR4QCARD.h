// One four-axis motion card of the card plug-in: its axis parameter page, its 179 tags, the start-up
// values it loads on connect, the parameter writes of the page, the 10 ms sampling of its registers
// into the tags' data maps, and the command entry of the motion module. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClsPropValue.h"
#include "ControlCmd.h"
#include "QVIOList.h"
#include "TTList.h"

class QTimer;
class TClsDaqMM;
class TSharedMem;
struct TCardSample;
struct TLinkData;

class TKTR4QCARD {
public:
    explicit TKTR4QCARD(int cardId); // builds the page, the tags and the timer; the card is not touched
    ~TKTR4QCARD();                   // stops acquisition and closes the card when it is open
    TKTR4QCARD(const TKTR4QCARD&) = delete;
    TKTR4QCARD& operator=(const TKTR4QCARD&) = delete;

    // Opens the card and loads its start-up values; true when the card opened. A card switched off
    // (use flag 0) is left alone and answers false.
    bool Connect();
    // Stops acquisition and closes the card; a card switched off is left alone.
    void Disconnect();
    // An edit of the axis page: crSuccess, or crInputError when the value is no whole number of the
    // register's width or the card refused it.
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type);
    // Starts (maps of the selected tags, the timer) or stops (timer off, maps removed) acquisition.
    void setDAQRun(bool run);
    // Creates the data map of one tag; on failure every map of the card is removed.
    bool addRunIO(int tag);
    // One sampling step: reads the registers and appends a record to every mapped tag.
    void TimerDAQTimer();
    // Carries a motion command out on the card (see ControlCmd.h).
    bool ExecuteCommand(const TControlCmd* command);

    int CardID() const { return FCardID; }
    void* TreeNode() const { return FTreeNode; }
    void SetTreeNode(void* node) { FTreeNode = node; }
    bool InUse() const { return FUseFlag != 0; }
    void SetInUse(bool use) { FUseFlag = use ? 1 : 0; }
    bool Running() const { return FStopped == 0; }
    // The plug-in's report closure, and the one registered for this card's node (it goes first).
    void SetParamChange(TCardParamChangeEvent event) { FParamChange = event; }
    void SetOwnParamChange(TCardParamChangeEvent event) { FOwnParamChange = event; }
    // Names the axis page's rows in the language (CardLink::Text); the axis rows keep theirs.
    void ApplyTexts(const std::vector<std::string>& texts);

    TPropList& AxisPage() { return FAxisPage; }
    TTList<TIOList*>& Tags() { return FTagList; }
    // Addresses the host and the motion module keep while the card exists.
    int32_t* ConnectState() { return &FConnectState; }
    double* Rate() { return &FRate; }
    TCardCommandEvent* CommandClosure() { return &FCommand; }
    // The record of the card's tree node, kept while the card exists.
    TLinkData* MakeLink();
    TLinkData* Link() const { return FLink.get(); }

private:
    struct TTag {
        std::unique_ptr<TIOList> IO;
        std::unique_ptr<TTList<TListTypeValue>> Values;
        int32_t Active = 1;
        int32_t SavedActive = 1;
        int32_t ErrorFlag = 0;
    };

    void BuildAxisPage();
    void makeIOList();
    void ShowPage(bool show);
    void LoadStartValues();
    void RemoveMaps();
    // Reads every register of a step; false when a card read reported an error.
    bool ReadSample(TCardSample& sample);
    TPropChangeResult WriteParameter(const TPropValue& item, int index, TPropChangeType type);
    // The outcome of a command's card call: keeps the connection state, true on success.
    bool Took(uint16_t result);
    static bool OnCommand(void* card, const TControlCmd* command, int length, TControlDoneEvent done, int,
                          int);
    static int OnTagWrite(void* card, TIOList* io, int wait, const QVariant& value, TIOWriteResult result);

    int FCardID;
    void* FTreeNode = nullptr;
    TPropList FAxisPage;       // owned rows
    std::vector<TTag> FTags;   // owned tags
    TTList<TIOList*> FTagList; // the tags in tag order, for the host
    int32_t FStopped = 1;
    std::unique_ptr<QTimer> FTimer;
    int32_t FConnectState = 0;
    double FRate = 0;
    std::vector<std::unique_ptr<TSharedMem>> FMaps;
    std::vector<std::unique_ptr<TClsDaqMM>> FWriters;
    struct TRunTag {
        TIOList* IO;
        TClsDaqMM* Writer;
        int Tag;
    };
    std::vector<TRunTag> FRunning; // the mapped tags in tag order
    bool FOpen = false;            // opened by Connect, until Disconnect
    TCardParamChangeEvent FParamChange;
    TCardParamChangeEvent FOwnParamChange;
    uint8_t FUseFlag = 1;
    TCardCommandEvent FCommand;
    std::unique_ptr<TLinkData> FLink;
};
