/*
 * Works out how a tree node appears from the TNodeFacts passed in, keeping nothing but a pointer
 * to the text list. The answer depends on what the node is: without plug-in, named, described by a
 * library header, or a link, tested in that order by Text. Live values are fetched anew through
 * LinkLoad on each call and never remembered, so a change shows only when the caller asks again,
 * and two calls in a row may see different states.
 */
#include "ClsNodeLook.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "QVColors.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

namespace {
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

bool HasStatus(const TLinkData& d) {
    return d.ConnectState != nullptr;
}
// Call only after HasStatus has confirmed the pointer.
int32_t Status(const TLinkData& d) {
    return LinkLoad(d.ConnectState);
}
bool Named(const TLinkData& d) {
    return !d.Name.empty();
}
} // namespace

// A missing or too short text list gives an empty text instead of an access past its end.
std::string TNodeLook::Entry(int n) const {
    return FTexts && n >= 0 && n < FTexts->count ? (*FTexts)[n] : std::string();
}

// Gives -1 without a record or plug-in, so such a node never passes as a link.
int TNodeLook::Role(const TNodeFacts& node) {
    return node.Data && node.Data->Pinz ? node.Data->Pinz->TreeRole : -1;
}

// Only root nodes are numbered, counting from 1: row 0 gives "1:".
std::string TNodeLook::Prefix(const TNodeFacts& node) const {
    return node.Level == 0 ? std::to_string(node.Row + 1) + ":" : std::string();
}

// On false, text is left untouched and the caller chooses its own fallback.
bool TNodeLook::StatusText(int32_t status, std::string& text) const {
    switch (status) {
    case 0:
        text = Entry(txDisconnected);
        return true;
    case 1:
        text = Entry(txConnected);
        return true;
    case 2:
        text = Entry(txConnecting);
        return true;
    case 3:
        text = Entry(txReconnecting);
        return true;
    case 4:
        text = Entry(txReconnecting) + "2";
        return true;
    default:
        return false;
    }
}

std::string TNodeLook::LinkStatus(const TLinkData& d) const {
    if (!d.UsePin)
        return Entry(txNotUsed);
    if (!HasStatus(d))
        return Entry(txDisconnected);
    std::string text;
    const int32_t s = Status(d);
    // An unknown status stays readable: 7 gives the disconnected text followed by "7".
    return StatusText(s, text) ? text : Entry(txDisconnected) + std::to_string(s);
}

// Unlike LinkStatus it ignores UsePin, shows 3 and 4 alike and hides unknown numbers behind the
// disconnected text.
std::string TNodeLook::VirtualStatus(const TLinkData& d) const {
    switch (HasStatus(d) ? Status(d) : 0) {
    case 1:
        return Entry(txConnected);
    case 2:
        return Entry(txConnecting);
    case 3:
    case 4:
        return Entry(txReconnecting);
    default:
        return Entry(txDisconnected);
    }
}

std::string TNodeLook::UnitStatus(const TLinkData& d) const {
    if (!d.UsePin)
        return Entry(txNotUsed);
    if (!HasStatus(d))
        return {};
    const int32_t errors = LinkLoad(d.UnitPinState);
    const int32_t s = Status(d);
    std::string text;
    if (!StatusText(s, text))
        return "X";
    // The error count appears only while reconnecting: status 3 with 2 errors adds "(2)", status 4
    // ends in "2(2)".
    return (s == 3 || s == 4) && errors >= 1 ? text + "(" + std::to_string(errors) + ")" : text;
}

std::string TNodeLook::Text(const TNodeFacts& node, int column) const {
    const TLinkData* d = node.Data;
    if (!d)
        return {};
    if (!d->Pinz) // a saved node whose plug-in is not there shows its kind
        return column == colName && node.KeptId ? Prefix(node) + "ID=" + *node.KeptId : std::string();
    const std::string address = d->ModelName ? *d->ModelName : std::string();
    // The name is tested before the role, so a named link gets these texts, while TextColour tests
    // the role first and gives it link colours.
    if (Named(*d)) {
        switch (column) {
        case colName: {
            const std::string detail = d->UnitName ? *d->UnitName : std::string();
            return Prefix(node) + d->Name + (detail.empty() ? std::string() : " - " + detail);
        }
        case colAddress:
            return address;
        default:
            return UnitStatus(*d);
        }
    }
    // A device described by its header. With VirtualDevice 2 it shows its own address and
    // connection; otherwise the vendor and the number of children, such as "(3) EA".
    if (!IsLink(node) && d->DeviceData) {
        const TDeviceXMLData& h = *d->DeviceData;
        switch (column) {
        case colName:
            return Prefix(node) + h.ProductName;
        case colAddress:
            return h.VirtualDevice == 2 && d->ModelName ? address : h.Vendor;
        default:
            return h.VirtualDevice == 2 ? VirtualStatus(*d) : "(" + std::to_string(node.ChildCount) + ") EA";
        }
    }
    // Links, and device nodes whose definition is not in the library.
    switch (column) {
    case colName:
        return Prefix(node) + d->Pinz->GetName();
    case colAddress:
        return address;
    default:
        return LinkStatus(*d);
    }
}

QColor TNodeLook::TextColour(const TNodeFacts& node, int column) const {
    const TLinkData* d = node.Data;
    if (column == colName || !d)
        return Qt::black;
    if (IsLink(node) || (!Named(*d) && !d->DeviceData)) {
        // Activity outranks the connection state here; in Bold it likewise switches the bold face
        // off.
        if (d->Activity && LinkLoad(d->Activity) == 1)
            return Qt::black;
        if (!HasStatus(*d))
            return Grey;
        return Status(*d) == 1 ? Green : Grey;
    }
    if (!Named(*d))
        return Navy;
    if (!HasStatus(*d))
        return Grey;
    // Connected: red as soon as the unit reports a pin state above 0, else blue.
    if (Status(*d) == 1)
        return LinkLoad(d->UnitPinState) > 0 ? Red : Blue;
    return Grey;
}

bool TNodeLook::Bold(const TNodeFacts& node, int column) const {
    const TLinkData* d = node.Data;
    if (!d)
        return false;
    if (column == colName) {
        const int role = Role(node);
        return node.Level <= 1 && (role == 1 || role == 2);
    }
    // The same link test as in TextColour, but an unnamed node without header must also have its
    // plug-in.
    const bool link = IsLink(node) || (!Named(*d) && !d->DeviceData && d->Pinz);
    if (!link || (d->Activity && LinkLoad(d->Activity) == 1))
        return false;
    return HasStatus(*d) && Status(*d) == 1;
}

bool TNodeLook::ActivityFill(const TNodeFacts& node) const {
    return node.Data && IsLink(node) && node.Data->Activity && LinkLoad(node.Data->Activity) == 1;
}

// Sets fraction and colour only when it returns true. A link with an Activity pointer never gets a
// strip, whatever the value there, as ActivityFill serves that cell.
bool TNodeLook::ProgressStrip(const TNodeFacts& node, double& fraction, QColor& colour) const {
    const TLinkData* d = node.Data;
    if (!d || !d->Progress || (IsLink(node) && d->Activity))
        return false;
    const double raw = LinkLoad(d->Progress);
    // NaN is the one value unequal to itself, and clamp would let it through. A raw 250 becomes
    // 100, so fraction is 1.0.
    const double percent = raw == raw ? std::clamp(raw, 0.0, 100.0) : 0.0; // NaN counts as 0
    fraction = percent / 100.0;
    if (!HasStatus(*d))
        colour = Qt::black;
    else if (Status(*d) != 1)
        colour = Grey;
    else
        colour = percent >= 100.0 ? Green : Blue;
    return true;
}

int TNodeLook::MenuMark(const TNodeFacts& node) const {
    if (!node.Data || !node.Data->PopupMenu)
        return -1;
    const QList<QAction*> actions = node.Data->PopupMenu->actions();
    // Disabled actions, separators and items whose text is "-" don't count, so a menu made only of
    // these gives 0.
    const bool usable = std::any_of(actions.begin(), actions.end(), [](const QAction* a) {
        return a->isEnabled() && !a->isSeparator() && a->text() != "-";
    });
    return usable ? 1 : 0;
}
