/*
 * Builds the device and unit popup menus from static item tables and keeps their enabled states
 * and captions current. An action's position in its menu equals its index in the table, and masks
 * and captions both rely on that. Clicks reach the owner as the item's tag through the two
 * callbacks given to the constructor.
 */
#include "ClsNodeMenus.h"

#include <QAction>
#include <QMenu>

using namespace NodeHub;

// The cases are tested in order and the first match wins: no connection, then busy, then no units,
// then all units failed. Busy units count only when there are units. The last two cases differ in
// item 5 alone.
std::array<bool, DeviceMenuCount> DeviceMenuMask(const TDeviceMenuState& s) {
    const bool u = s.UnitCount > 0;
    std::array<int, DeviceMenuCount> m{};
    if (!s.Connected)
        m = {1, 1, 0, 0, s.SerialPort, 0, u, 0, 0, 0};
    else if (s.Running || s.DeviceReadAll || (u && s.AnyUnitBusy))
        m = {0, 0, 0, 0, 0, 0, u, 0, 0, 0};
    else if (!u)
        m = {0, 0, 0, 1, 0, 0, u, 0, 0, 0};
    else if (s.AllUnitsFailed)
        m = {0, 0, 0, 1, 0, 0, u, 1, 1, 1};
    else
        m = {0, 0, 0, 1, 0, 1, u, 1, 1, 1};
    // Items 8 and 9 do not depend on the case: these lines override whatever the tables above put
    // there.
    m[8] = 1;
    m[9] = s.HasScript;
    std::array<bool, DeviceMenuCount> result{};
    for (int i = 0; i < DeviceMenuCount; ++i)
        result[i] = m[i] != 0;
    return result;
}

namespace {

template <size_t N>
std::unique_ptr<QMenu> BuildMenu(const TMenuItemDef (&items)[N], const TNodeMenus::TClick& click) {
    auto menu = std::make_unique<QMenu>();
    for (const TMenuItemDef& def : items) {
        if (def.Tag < 0) {
            // A separator is an action too, so it takes up a position and keeps the menu in step
            // with the table.
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(def.Caption));
        action->setData(def.Tag);
        action->setEnabled(def.Enabled);
        action->setVisible(def.Visible);
        const int tag = def.Tag;
        // Captures copies, because the callback parameter is only a reference and the click comes
        // long after this function returns. With the menu as context, the connection ends when the
        // menu is destroyed.
        QObject::connect(action, &QAction::triggered, menu.get(), [click, tag] {
            if (click)
                click(tag);
        });
    }
    return menu;
}

QAction* ItemAt(QMenu* menu, int index) {
    const QList<QAction*> actions = menu->actions();
    return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

template <size_t N>
void Caption(QMenu* menu, const TMenuItemDef (&items)[N], const TTList<std::string>& texts) {
    for (size_t i = 0; i < N; ++i) {
        const int t = items[i].LangText;
        // A negative index, a short list or an empty text keeps the caption the item already has.
        if (t >= 0 && t < texts.count && !texts[t].empty())
            ItemAt(menu, static_cast<int>(i))->setText(QString::fromStdString(texts[t]));
    }
}

} // namespace

TNodeMenus::TNodeMenus(TClick onDeviceClick, TClick onUnitClick)
    : FDevice(BuildMenu(DeviceMenuItems, onDeviceClick)), FUnit(BuildMenu(UnitMenuItems, onUnitClick)) {}

// Defined here because unique_ptr needs the complete QMenu type to delete the menus.
TNodeMenus::~TNodeMenus() = default;

QAction* TNodeMenus::DeviceItem(int index) const {
    return ItemAt(FDevice.get(), index);
}

QAction* TNodeMenus::UnitItem(int index) const {
    return ItemAt(FUnit.get(), index);
}

// The device table must have at least DeviceMenuCount entries, separators included, as each item
// is used without a null check.
void TNodeMenus::ApplyDeviceMask(const TDeviceMenuState& state, const TTList<std::string>& texts) {
    const auto mask = DeviceMenuMask(state);
    for (int i = 0; i < DeviceMenuCount; ++i)
        DeviceItem(i)->setEnabled(mask[i]);
    if (texts.count > TextParamCopyCaption && !texts[TextParamCopyCaption].empty())
        DeviceItem(6)->setText(QString::fromStdString(texts[TextParamCopyCaption]));
}

void TNodeMenus::SetCaptions(const TTList<std::string>& texts) {
    Caption(FDevice.get(), DeviceMenuItems, texts);
    Caption(FUnit.get(), UnitMenuItems, texts);
}

// aboutToShow comes before the menu is displayed, so the handler can still update states and
// captions. Each call adds a connection and does not replace an earlier handler.
void TNodeMenus::SetOnDevicePopup(std::function<void()> handler) {
    QObject::connect(FDevice.get(), &QMenu::aboutToShow, FDevice.get(), std::move(handler));
}

void TNodeMenus::SetOnUnitPopup(std::function<void()> handler) {
    QObject::connect(FUnit.get(), &QMenu::aboutToShow, FUnit.get(), std::move(handler));
}
