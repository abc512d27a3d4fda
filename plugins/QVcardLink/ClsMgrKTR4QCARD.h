// The card manager of the card plug-in: finds the cards, owns one card object per card, shows the
// general page or the page of the selected card, adds the card nodes to the host's tree, connects,
// runs and stops the cards and answers the host's commands. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClsPropValue.h"
#include "ControlCmd.h"
#include "QVDeviceTree.h"

class TKTR4QCARD;
class TPinzQV;
struct TPinDevice;

// Shows the card pick dialog with one entry per card; its answer changes nothing.
// The pick dialog: the cards' entries and the language texts (CardLink::Text).
using TCardPickDialog =
    std::function<void(const std::vector<std::string>& entries, const std::vector<std::string>& texts)>;

class TMgrKTR4QCARD {
public:
    // shown: the list the host shows (the plug-in's page), refilled, never owned.
    explicit TMgrKTR4QCARD(TPropList& shown);
    ~TMgrKTR4QCARD();
    TMgrKTR4QCARD(const TMgrKTR4QCARD&) = delete;
    TMgrKTR4QCARD& operator=(const TMgrKTR4QCARD&) = delete;

    // Probes card ids 0 to 15, makes a card object per card found and the general page, and shows it.
    void getDeviceList();
    // Opens the cards in use; true when at least one of them opened.
    bool Connect();
    void Disconnect();
    // Starts or stops the cards' acquisition while connected.
    void SetDAQRun(bool run);
    void Select(void* node);
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type);
    void Command(TPinDevice& command);

    void SetShell(TPinzQV* shell);
    void SetPicker(TCardPickDialog picker) { FPicker = std::move(picker); }

    int CardCount() const { return int(FCards.size()); }
    TKTR4QCARD* Card(int index) const { return FCards[std::size_t(index)].get(); }
    TPropList& GeneralPage() { return FGeneral; }
    const std::vector<std::string>& Texts() const { return FTexts; }
    bool NoCard() const { return FNoCard != 0; }

private:
    TKTR4QCARD* CardOfNode(void* node) const;
    // Hands a card the report closures meant for it.
    void ApplyParamChange(TKTR4QCARD& card) const;
    void BuildGeneralPage();
    // Names the general page's rows and every card's axis page in the language.
    void ApplyTexts();
    void AddCardNodes(TDeviceTree& tree);
    void DeleteCard(void* node);
    std::vector<std::string> CardTexts() const;

    void* FGrid = nullptr; // the host's property grid (code 4)
    TPropList FGeneral;    // owned rows
    TPropList& FShown;
    int32_t FOwnFlag = 0;
    int32_t* FConnected = &FOwnFlag; // the plug-in object's connection flag once it is known
    TPinzQV* FShell = nullptr;
    std::string FPortText;
    std::vector<std::string> FTexts; // codes 15 and 16
    int32_t FNoCard = 1;             // its first byte is the no-card byte of code 21
    std::vector<std::unique_ptr<TKTR4QCARD>> FCards;
    TDeviceTree* FTree = nullptr;
    void* FParentNode = nullptr;
    TTagListEvent FOnLink; // code 30: (the card node's record, 0, the card's tag list)
    void* FLinkArgument = nullptr;
    TUnitAddedEvent FOnNodeAdded; // code 73: (the card node's record, 0)
    TLinkData* FParentLink = nullptr;
    TCardParamChangeEvent FParamChange;                   // registered without a node
    std::map<int, TCardParamChangeEvent> FOwnParamChange; // by card id, registered for its node
    const TKeeperLife FKeeperLife;                        // of the closures above
    void* FSelected = nullptr;
    TCardPickDialog FPicker;
};
