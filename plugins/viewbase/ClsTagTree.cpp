/*
 * Finds tags in item models by walking their rows and reading the record pointer each item carries
 * under TagRecordRole. ForEachItem is the common walk: the searches by GUID stop it at their first
 * match, while SelectedItems lets it run to the end. FindTagByAddress looks only at the direct
 * children of the first two top rows. The returned records belong to the tree, not to the caller.
 * Apart from the searches, the code filters drag events by their source tree and keeps a hint
 * label over an empty view.
 */
#include "ClsTagTree.h"

#include <QAbstractItemModel>
#include <algorithm>
#include <QAbstractItemView>
#include <QCursor>
#include <QDropEvent>
#include <QLabel>
#include <QPointer>
#include <QToolTip>
#include <QItemSelectionModel>
#include <QVariant>
#include <QWidget>

#include "ClsTrace.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVViewContract.h"
#include "_HPinDevice.h"

int WidgetTag(const QObject* object) {
    return object ? object->property(TagProperty).toInt() : 0;
}

bool IsHostTagTree(const QObject* object) {
    return qobject_cast<const QAbstractItemView*>(object) && WidgetTag(object) == TagTreeTag;
}

void* ItemRecord(const QModelIndex& index) {
    return index.isValid() ? index.data(TagRecordRole).value<void*>() : nullptr;
}

// The first call creates the label and its follower; a later call finds the label by its object
// name and changes only the text, so the model given first stays the one that is followed. The
// follower is a child of the label and the label a child of area, so all go together.
void ShowEmptyHint(QWidget* area, QAbstractItemModel* rows, const QString& text) {
    // Keeps the hint over its area and shown exactly while there are no rows.
    struct TFollower : QObject {
        QLabel* Hint;
        QPointer<QAbstractItemModel> Rows;
        TFollower(QLabel* hint, QAbstractItemModel* rows) : QObject(hint), Hint(hint), Rows(rows) {}
        void Update() {
            // A plate of its own in the middle of the area: readable over a plot's lines and labels.
            const QRect area = Hint->parentWidget()->rect().adjusted(8, 8, -8, -8);
            // An area 600 wide leaves 584 after the margins and gets a plate of 420; one 30 wide
            // leaves 14 and gets the minimum of 40. The height follows the wrapped text, at least
            // 24, but is cut to the area's.
            const int width = std::max(40, std::min(area.width(), 420));
            const int height = std::min(area.height(), std::max(Hint->heightForWidth(width), 24));
            Hint->setGeometry(
                QRect(0, 0, width, height).translated(area.center() - QPoint(width / 2, height / 2)));
            // Rows turns null when the model is destroyed, which counts as having no rows.
            Hint->setVisible((!Rows || Rows->rowCount() == 0) && !Hint->text().isEmpty());
        }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
                Update();
            // False lets area handle its own resize and show events as usual.
            return false;
        }
    };
    auto* hint = area->findChild<QLabel*>(QStringLiteral("lblEmptyHint"), Qt::FindDirectChildrenOnly);
    auto* follower = hint ? static_cast<TFollower*>(hint->property("qvFollower").value<void*>()) : nullptr;
    if (!hint) {
        hint = new QLabel(area);
        hint->setObjectName(QStringLiteral("lblEmptyHint"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->setStyleSheet(QStringLiteral("QLabel { color: #f4f4f4; background: #3a3a3a; "
                                           "border: 1px solid #a0a0a0; border-radius: 4px; padding: 8px; }"));
        follower = new TFollower(hint, rows);
        hint->setProperty("qvFollower", QVariant::fromValue<void*>(follower));
        area->installEventFilter(follower);
        if (rows) {
            // The label is the context object of these connections, so they end with it and never
            // call a deleted follower.
            const auto update = [follower] { follower->Update(); };
            QObject::connect(rows, &QAbstractItemModel::rowsInserted, hint, update);
            QObject::connect(rows, &QAbstractItemModel::rowsRemoved, hint, update);
            QObject::connect(rows, &QAbstractItemModel::modelReset, hint, update);
        }
    }
    hint->setText(text);
    if (follower)
        follower->Update();
}

namespace {

// False means that visit asked to stop, and it is passed up through every level. The row count is
// read once per parent, so visit must not insert or remove rows.
bool VisitBelow(const QAbstractItemModel* model, const QModelIndex& parent,
                const std::function<bool(const QModelIndex&)>& visit) {
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex item = model->index(row, 0, parent);
        if (!visit(item) || !VisitBelow(model, item, visit))
            return false;
    }
    return true;
}

} // namespace

void ForEachItem(const QAbstractItemView* tree, const std::function<bool(const QModelIndex&)>& visit) {
    if (tree && tree->model())
        VisitBelow(tree->model(), QModelIndex(), visit);
}

// Walking the tree instead of asking the selection for its indexes gives tree order, and one
// column 0 item per row however many columns are selected.
std::vector<QModelIndex> SelectedItems(const QAbstractItemView* tree) {
    std::vector<QModelIndex> items;
    const QItemSelectionModel* selection = tree ? tree->selectionModel() : nullptr;
    if (!selection)
        return items;
    ForEachItem(tree, [&](const QModelIndex& item) {
        if (selection->isSelected(item) || selection->isRowSelected(item.row(), item.parent()))
            items.push_back(item);
        return true;
    });
    return items;
}

std::string MapIDText(const TIOList* io) {
    return io && io->HasGuid ? GuidToText(io->Guid) : std::string();
}

// The tree's items must carry TLinkIOData records, as the pointer is cast unchecked; a design
// host's tree carries TDesignTagRecord and needs FindDesignTagByGuid. Groups and items without an
// I/O are passed over.
TLinkIOData* FindTagNode(const QAbstractItemView* tree, const std::string& mapId, QModelIndex* found) {
    TLinkIOData* result = nullptr;
    ForEachItem(tree, [&](const QModelIndex& item) {
        auto* record = static_cast<TLinkIOData*>(ItemRecord(item));
        if (!record || !record->IO || record->Kind == likGroup)
            return true;
        const bool match = mapId.empty() ? !record->IO->HasGuid : MapIDText(record->IO) == mapId;
        if (!match)
            return true;
        result = record;
        if (found)
            *found = item;
        return false;
    });
    return result;
}

// The search starts at the parent, so widget itself is not tested. The nearest design host ends
// it, even when its property holds no tree. There the property carries a pointer, not the number
// WidgetTag reads.
QAbstractItemView* DesignHostTree(const QWidget* widget) {
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w->inherits(DesignHostClass))
            return static_cast<QAbstractItemView*>(w->property(TagProperty).value<void*>());
    return nullptr;
}

bool ParentInDesign(const QWidget* widget) {
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return parent && parent->property(DesignStateProperty).toBool();
}

TLinkIOData* FindDesignTagByGuid(const QAbstractItemView* tree, const std::string& guidText) {
    TLinkIOData* result = nullptr;
    ForEachItem(tree, [&](const QModelIndex& item) {
        auto* record = static_cast<TDesignTagRecord*>(ItemRecord(item));
        if (!record || record->Kind != 1 || !record->Link || !record->Link->IO)
            return true;
        const TIOList* io = record->Link->IO;
        const std::string text = io->HasGuid ? GuidToText(io->Guid) : std::string();
        QV_TRACE(0, "TfrmViewer::getDAQIODataFromGUID", "get Map : %s, %s, %s", io->TagName.c_str(),
                 text.c_str(), guidText.c_str());
        if (text != guidText)
            return true;
        result = record->Link;
        return false;
    });
    return result;
}

// A tag must agree in vendor, product name, I/O number and device address in each of the three
// attempts; the tag name counts only in the first.
TLinkIOData* FindTagByAddress(const QAbstractItemView* tree, const TTagAddress& address,
                              QPersistentModelIndex* node) {
    if (!tree || !tree->model())
        return nullptr;
    const QAbstractItemModel* model = tree->model();
    auto matches = [&](const QModelIndex& item) -> TLinkIOData* {
        auto* record = static_cast<TLinkIOData*>(ItemRecord(item));
        if (!record || !record->IO || !record->Device)
            return nullptr;
        const TLinkData* device = record->Device;
        const std::string deviceAddress =
            device->ModelName ? *device->ModelName : std::string(); // the address text
        const bool same = device->DeviceData && device->DeviceData->Vendor == address.Vendor &&
                          device->DeviceData->ProductName == address.DeviceName &&
                          record->IO->IONumber == address.IONumber && deviceAddress == address.Address;
        return same ? record : nullptr;
    };
    auto found = [&](const QModelIndex& item, TLinkIOData* record) {
        if (node)
            *node = item;
        return record;
    };
    // Level 0 is the first top row, any other level the second.
    const QModelIndex folder = model->index(address.Level == 0 ? 0 : 1, 0);
    if (folder.isValid()) {
        if (!address.TagName.empty()) {
            for (int i = 0; i < model->rowCount(folder); ++i) {
                const QModelIndex child = model->index(i, 0, folder);
                TLinkIOData* record = matches(child);
                if (record && record->IO->TagName == address.TagName)
                    return found(child, record);
            }
        } else if (TLinkIOData* record = matches(model->index(address.Index, 0, folder))) {
            return found(model->index(address.Index, 0, folder), record);
        }
    }
    // The layout's name or position did not lead to the tag, for instance after it was renamed or
    // moved, so the device and I/O number alone decide.
    for (int top = 0; top < 2; ++top) {
        const QModelIndex parent = model->index(top, 0);
        for (int i = 0; parent.isValid() && i < model->rowCount(parent); ++i)
            if (TLinkIOData* record = matches(model->index(i, 0, parent)))
                return found(model->index(i, 0, parent), record);
    }
    return nullptr;
}

bool HandleTagDrop(QEvent* event, bool running, const std::function<void(QAbstractItemView*)>& add,
                   const QString& whileRunning) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!running && IsHostTagTree(drag->source())) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
            // Shown on entering only; a move event comes with nearly every pointer step and would
            // raise the tip again and again.
            if (running && event->type() == QEvent::DragEnter && IsHostTagTree(drag->source()) &&
                !whileRunning.isEmpty())
                QToolTip::showText(QCursor::pos(), whileRunning);
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        auto* source = qobject_cast<QAbstractItemView*>(drop->source());
        // Tested again because the view may have started running since the drag came in. A refused
        // drop still answers true, as the event has been dealt with.
        if (running || !IsHostTagTree(source)) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        add(source);
        return true;
    }
    default:
        return false;
    }
}
