/*
 * Keeps the host's list FShown filled with rows borrowed from the general page or from one card's
 * axis page, so those rows have to leave FShown before their owner frees them. getDeviceList
 * builds the cards and the general page; after that the host drives the manager through Command.
 * Its codes store the parent node, the two handlers and the texts, and pcmHostObjects then adds
 * the card nodes, so the handlers have to arrive before it. From then on a node pointer names a
 * card, looked up by CardOfNode. The connection flag behind FConnected is shared with the shell
 * once SetShell has been called.
 */
#include "ClsMgrKTR4QCARD.h"

#include <QWidget>
#include <cstdlib>
#include <pugixml.hpp>

#include "CardLinkConst.h"
#include "ClsKTR4QCARD.h"
#include "ClsTrace.h"
#include "ControlCmd.h"
#include "PinzCodes.h"
#include "QVDeviceTree.h"
#include "QVFormat.h"
#include "_HPinDevice.h"
#include "ktr4qcard.h"

using namespace CardLink;

namespace {

// Code 88: the text as an integer, 1 when it is no number.
bool UseFlagOf(const std::string& text) {
    // The whole text must be a number: "0" gives false and "2" gives true, while "0x" stops at the
    // x and counts as no number, so it gives true.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != '\0')
        return true;
    return value != 0;
}

std::string CardEntry(int id) {
    return QVFormat(CardLink::CardText, id);
}

} // namespace

TMgrKTR4QCARD::TMgrKTR4QCARD(TPropList& shown) : FShown(shown) {}

TMgrKTR4QCARD::~TMgrKTR4QCARD() {
    FShown.Clear(); // shows rows of the pages freed here
    FCards.clear();
    FreePropList(FGeneral);
}

// Redirects the flag that Connect and Disconnect write. The current value is not carried over, and
// a null shell brings back the manager's own flag, so FConnected is never null.
void TMgrKTR4QCARD::SetShell(TPinzQV* shell) {
    FShell = shell;
    FConnected = shell ? &shell->Connected : &FOwnFlag;
}

// Can run again at any time. The rows are taken out of FShown before the cards that own them are
// freed, and the selection is dropped because its card goes too.
void TMgrKTR4QCARD::getDeviceList() {
    FShown.Clear();
    FSelected = nullptr;
    FCards.clear();
    std::vector<int> opened;
    for (int id = 0; id < MaxCards; ++id) {
        try {
            const uint16_t card = uint16_t(id);
            // An open card is in use: opening it again would reset its axes.
            const bool open = ktr4qcard_check_valid_id(card) == KTR4Q_OK;
            if (!open && ktr4qcard_open(card, nullptr) != KTR4Q_OK)
                continue;
            // Noted before the card object is made, so an id whose object throws is still closed
            // below. A card that was already open is left out and stays open.
            if (!open)
                opened.push_back(id);
            auto object = std::make_unique<TKTR4QCARD>(id);
            // Registrations are kept by card id and outlive the card objects, so a card found
            // again by a new scan gets its closures back here.
            ApplyParamChange(*object);
            FCards.push_back(std::move(object));
        } catch (const std::exception& e) {
            QV_TRACE(2, "TMgrKTR4QCARD::getDeviceList", "KTR-4Q Load Fail : %d, %s", id, e.what());
        }
    }
    // Cards are opened for real only by connect.
    for (int id : opened)
        ktr4qcard_close(uint16_t(id));
    FNoCard = FCards.empty() ? 1 : 0;
    if (FNoCard) {
        // Null and empty mean different things here: null is traced as a library that could not be
        // loaded, an empty text as "no diagnostic".
        const char* diagnostic = GetLastDiagnostic();
        QV_TRACE(3, "TMgrKTR4QCARD::getDeviceList", "KTR-4Q: no card found : %s",
                 diagnostic ? (*diagnostic ? diagnostic : "no diagnostic")
                            : "the card's low-level library could not be loaded");
    }
    // The order matters: ApplyTexts renames rows that BuildGeneralPage has just made, and Select
    // then puts those same rows into FShown.
    BuildGeneralPage();
    ApplyTexts();
    Select(nullptr);
}

// A row's text sits at txGeneralRows plus the row number. A text that is absent or empty leaves
// the row's present name, so a short language list is no error.
void TMgrKTR4QCARD::ApplyTexts() {
    for (int row = grGeneral; row <= grConfig && row < FGeneral.count; ++row)
        if (txGeneralRows + row < int(FTexts.size()) && !FTexts[std::size_t(txGeneralRows + row)].empty())
            FGeneral[row]->SetName(FTexts[std::size_t(txGeneralRows + row)]);
    for (const auto& card : FCards)
        card->ApplyTexts(FTexts);
}

// Frees the old rows first, so the caller must have emptied FShown. The rows are added in the
// order of the row numbers that PropertyChange and ApplyTexts use; a new row in between shifts
// them.
void TMgrKTR4QCARD::BuildGeneralPage() {
    FreePropList(FGeneral);
    auto add = [this](TPropType kind, const char* name, const std::string& value, int category) {
        auto* item = new TPropValue;
        item->Kind = kind;
        item->SetName(name);
        item->SetValue(value);
        item->Category = category;
        item->ListIndex = FGeneral.count;
        // A row that was not added has no owner yet, so it is deleted before the exception leaves.
        if (FGeneral.Add(item) < 0) {
            delete item;
            throw std::bad_alloc();
        }
        return item;
    };
    add(ptCategory, "General", "", 0);
    add(ptEdit, "Name", Name, 0);
    add(ptEdit, "SDK Ver", SdkVersion, 0)->Greyed = true;
    add(ptRunOut, "About", "...", 0);
    add(ptCategory, "Devices", "", 1);
    TPropValue* devices = add(ptCombobox, "Devices", "", 1);
    add(ptRunOut, "Config", "...", 1);
    devices->Choices() = CardTexts();
    const bool found = !FCards.empty();
    devices->ItemIndex = found ? 0 : -1;
    devices->Enabled = found;
    if (found)
        devices->SetValue(devices->Choices().front());
}

std::vector<std::string> TMgrKTR4QCARD::CardTexts() const {
    std::vector<std::string> texts;
    for (const auto& card : FCards)
        texts.push_back(CardEntry(card->CardID()));
    return texts;
}

// FNoCard starts at 1, so this fails until getDeviceList has found a card. One card that fails to
// open does not keep the others from being tried.
bool TMgrKTR4QCARD::Connect() {
    if (FNoCard) {
        *FConnected = 0;
        return false;
    }
    bool opened = false;
    for (const auto& card : FCards) {
        ApplyParamChange(*card);
        if (card->Connect())
            opened = true;
    }
    // Each card keeps its own state; the plug-in is connected when a card in use opened.
    *FConnected = opened ? 1 : 0;
    if (!opened)
        QV_TRACE(4, "TMgrKTR4QCARD::Connect", "KTR-4Q: no card in use opened");
    return opened;
}

void TMgrKTR4QCARD::Disconnect() {
    for (const auto& card : FCards)
        card->Disconnect();
    *FConnected = 0;
}

// Does nothing unless the shared flag is exactly 1; any other state of the shell counts as not
// connected.
void TMgrKTR4QCARD::SetDAQRun(bool run) {
    if (*FConnected != 1)
        return;
    for (const auto& card : FCards)
        card->setDAQRun(run);
}

// Sets both closures each time. A card without an entry of its own gets an empty one, which also
// wipes a closure that was released since.
void TMgrKTR4QCARD::ApplyParamChange(TKTR4QCARD& card) const {
    card.SetParamChange(FParamChange);
    const auto own = FOwnParamChange.find(card.CardID());
    card.SetOwnParamChange(own != FOwnParamChange.end() ? own->second : TCardParamChangeEvent{});
}

TKTR4QCARD* TMgrKTR4QCARD::CardOfNode(void* node) const {
    if (!node)
        return nullptr; // cards without a node are no node's
    for (const auto& card : FCards)
        if (card->TreeNode() == node)
            return card.get();
    return nullptr;
}

// A node that belongs to no card, null included, shows the general page. FShown takes only the row
// pointers; the page keeps the ownership. If adding a row fails, the rows added so far stay shown.
void TMgrKTR4QCARD::Select(void* node) {
    FShown.Clear();
    FSelected = node;
    try {
        TKTR4QCARD* card = CardOfNode(node);
        for (TPropValue* item : card ? card->AxisPage() : FGeneral)
            FShown.Add(item);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TMgrKTR4QCARD::Select", "%s", e.what());
    }
}

TPropChangeResult TMgrKTR4QCARD::PropertyChange(TPropValue* item, int index, TPropChangeType type) {
    // The card is looked up afresh on each edit instead of being kept as a pointer, so a deleted
    // card cannot be reached; index then means a row of the general page.
    if (TKTR4QCARD* card = CardOfNode(FSelected))
        return card->PropertyChange(item, index, type);
    const bool pressed = type == pcValueButton || type == pcDoubleClick;
    if (index == grAbout && pressed)
        return crShowAbout;
    if (index == grConfig && pressed && FPicker)
        FPicker(CardTexts(), FTexts);
    return crSuccess;
}

// Frees the card object but leaves its entry in FOwnParamChange, which goes by card id and is
// removed by a release.
void TMgrKTR4QCARD::DeleteCard(void* node) {
    TKTR4QCARD* card = CardOfNode(node);
    if (!card)
        return;
    if (FSelected == node)
        Select(nullptr); // the host's grid must not keep rows of the freed page
    for (auto it = FCards.begin(); it != FCards.end(); ++it)
        if (it->get() == card) {
            // Erasing invalidates the iterator, so the loop must end here.
            FCards.erase(it);
            break;
        }
}

// Works through the cards one by one, and a failure with one is swallowed so that EndUpdate still
// follows BeginUpdate. A card that failed before SetTreeNode has no node yet and is tried again by
// the next pcmHostObjects.
void TMgrKTR4QCARD::AddCardNodes(TDeviceTree& tree) {
    FTree = &tree;
    tree.BeginUpdate();
    for (const auto& card : FCards) {
        if (card->TreeNode())
            continue; // a card enters the tree once
        try {
            TLinkData* link = card->MakeLink();
            void* node = tree.AddChild(FParentNode, link, 2);
            link->UsePin = card->InUse() ? 1 : 0;
            link->Pinz = FShell;
            link->Parent = FParentLink;
            link->Node = node;
            link->Name = std::to_string(card->CardID());
            // This is a pointer, not a copied value, so the record follows the card's state as it
            // changes.
            link->ConnectState = card->ConnectState();
            link->Progress = card->Rate();
            // Set before the handlers run, so a command they send for this node already finds its
            // card through CardOfNode.
            card->SetTreeNode(node);
            if (FOnLink)
                FOnLink(link, 0, &card->Tags());
            if (FOnNodeAdded)
                FOnNodeAdded(link, 0);
        } catch (...) {
            // the next card follows
        }
    }
    tree.Expand(FParentNode);
    tree.EndUpdate();
}

// Answers go back in the record itself, through Value or Param3. Codes not listed leave it as it
// came.
void TMgrKTR4QCARD::Command(TPinDevice& c) {
    switch (c.Code) {
    case pcmAddDevice:
        FParentNode = c.Param1;
        FParentLink = PinzParam2<pcmAddDevice, TPinzBy::Card>(c);
        return;
    case pcmAddUnit:
        c.Value = 1; // the cards are the only children
        return;
    case pcmPropertyGrid:
        if (c.Param1)
            FGrid = c.Param1;
        return;
    case pcmSelectObject:
        Select(c.Param1);
        return;
    case pcmDeleteObject:
        DeleteCard(c.Param1);
        return;
    case pcmUnitInfo:
        if (auto* list = PinzParam3<pcmUnitInfo>(c))
            list->Clear();
        return;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode: {
        // Both codes replace the whole list. The texts are found by position, so an empty element
        // still takes its place, while comments and blank text between the elements are skipped.
        // Without the section the list ends up empty and the names stay as they are.
        FTexts.clear();
        const pugi::xml_node node(PinzParam3<pcmFirstXmlNode>(c));
        const std::string section = "_" + std::to_string(KindID);
        for (pugi::xml_node text : node.child(section.c_str()).children())
            if (text.type() == pugi::node_element)
                FTexts.emplace_back(text.child_value());
        ApplyTexts();
        return;
    }
    case pcmAddress:
        // The host gets the address of the member, so it is valid only as long as this manager.
        c.Param3 = &FPortText;
        return;
    case pcmActivity:
        c.Param3 = &FNoCard;
        return;
    case pcmStatus: {
        TKTR4QCARD* card = CardOfNode(c.Param1);
        c.Param3 = card ? card->ConnectState() : nullptr;
        return;
    }
    case pcmIOListHandler:
        FOnLink = PinzCopy3<pcmIOListHandler>(c);
        FLinkArgument = c.Param1;
        return;
    case pcmHostObjects: {
        const auto* common = PinzParam3<pcmHostObjects>(c);
        // The host's tree control is also the tree interface the plug-ins drive.
        auto* tree = common ? dynamic_cast<TDeviceTree*>(common->DeviceTree) : nullptr;
        // With a handler still unset or no card found, no node is added and the host has to send
        // the code again.
        if (tree && !FCards.empty() && FOnLink && FOnNodeAdded)
            AddCardNodes(*tree);
        return;
    }
    case CodeTagList: {
        TKTR4QCARD* card = CardOfNode(c.Param1);
        c.Param3 = card ? &card->Tags() : nullptr;
        return;
    }
    case CodeCommandClosure:
        // A node without a card leaves Param3 as the caller set it, unlike CodeTagList, which sets
        // it to null.
        if (TKTR4QCARD* card = CardOfNode(c.Param1))
            c.Param3 = card->CommandClosure();
        return;
    case pcmNodeEventHandler:
        FOnNodeAdded = PinzCopy3<pcmNodeEventHandler>(c);
        return;
    case CodeParamChange: {
        // A device registers for its card's node; without a node the closure is every card's.
        const TCardParamChangeEvent given = PinzCopy3<CodeParamChange, TPinzBy::Card>(c);
        if (c.Value == ClosureRelease) {
            // Taken back also when the card's node went first.
            KeepClosure(FParamChange, given, c, FKeeperLife);
            // The same closure may be registered for several cards, so each entry equal to it
            // goes, and then all cards are given what is left.
            std::erase_if(FOwnParamChange, [&](const auto& entry) { return entry.second == given; });
            for (const auto& card : FCards)
                ApplyParamChange(*card);
        } else if (!c.Param1) {
            KeepClosure(FParamChange, given, c, FKeeperLife);
            for (const auto& card : FCards)
                card->SetParamChange(FParamChange);
        } else if (TKTR4QCARD* card = CardOfNode(c.Param1)) {
            // The index operator makes the entry when the card has none yet. A node that belongs
            // to no card never gets here, so nothing is stored for it.
            KeepClosure(FOwnParamChange[card->CardID()], given, c, FKeeperLife);
            ApplyParamChange(*card);
        }
        return;
    }
    case pcmUsePin:
        if (TKTR4QCARD* card = CardOfNode(c.Param1))
            card->SetInUse(UseFlagOf(c.Text));
        return;
    default:
        return;
    }
}
