// The views' access to the host's tag tree and to a design host's tag tree (conventions in
// QVViewContract.h). Main thread only.
#pragma once
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <functional>
#include <string>
#include <vector>

#include "ClsViewLayout.h"

class QAbstractItemModel;
class QAbstractItemView;
class QEvent;
class QObject;
class QWidget;
struct TDesignTagRecord;
struct TIOList;
struct TLinkIOData;

// The dynamic property "Tag" of an object, 0 when it has none.
int WidgetTag(const QObject* object);
// The host's tag list: an item view whose Tag is 100.
bool IsHostTagTree(const QObject* object);

// The record pointer an item carries, or null.
void* ItemRecord(const QModelIndex& index);

// Visits every item of the tree's model depth first (each item before its children, the children
// before the next sibling) until visit answers false.
void ForEachItem(const QAbstractItemView* tree, const std::function<bool(const QModelIndex&)>& visit);
// The selected items with their records, in tree order.
std::vector<QModelIndex> SelectedItems(const QAbstractItemView* tree);

// The MapID text of an I/O: its GUID text when it has one, else the empty text.
std::string MapIDText(const TIOList* io);
// The first tag of the host's tree whose I/O has this MapID text; an empty text matches the first
// I/O without a GUID. found (when given) receives its item.
TLinkIOData* FindTagNode(const QAbstractItemView* tree, const std::string& mapId,
                         QModelIndex* found = nullptr);

// The tag tree of the nearest ancestor of widget that is a design host, or null.
QAbstractItemView* DesignHostTree(const QWidget* widget);
// Whether widget's parent is being designed.
bool ParentInDesign(const QWidget* widget);
// The first I/O entry of a design host's tree whose I/O's GUID text is guidText.
TLinkIOData* FindDesignTagByGuid(const QAbstractItemView* tree, const std::string& guidText);

// The tag of an older layout entry: with a tag name the first matching child of the level's
// folder with that name, else the matching child at the index; when neither is found the first
// matching child of the first folder, then of the second. node (when given) receives its item.
TLinkIOData* FindTagByAddress(const QAbstractItemView* tree, const TTagAddress& address,
                              QPersistentModelIndex* node = nullptr);

// The drag events of a view's tag list: drags from the host's tag tree are accepted while the
// view is not running; a drop calls add with the source tree. A drag of tags that comes in while
// running shows whileRunning beside the pointer. True when the event was one of them.
bool HandleTagDrop(QEvent* event, bool running, const std::function<void(QAbstractItemView*)>& add,
                   const QString& whileRunning = {});

// A grey text over area (how tags come in), shown while the view's rows are none; a child of area
// that lets drags and clicks through.
void ShowEmptyHint(QWidget* area, QAbstractItemModel* rows, const QString& text);
