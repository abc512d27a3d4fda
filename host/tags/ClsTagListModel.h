// The tag list as a two-level model: the groups "Standard Tags" and "Advanced Tags" with one row per
// tag below them. A tag row points at the I/O record a device plug-in owns and at the device-tree
// record of its device; nothing of the I/O is copied, so the rows show what the plug-in holds now.
// The model indexes what adding looks up (listed I/Os, script variables, counts by signal type),
// keeps the adding order for "unsorted", and shows the rows a filter lets through.
#pragma once
#include <QAbstractItemModel>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

// One tag row. Its TLinkIOData part is what the tag list hands to views, tools and the main window.
struct TTagRow : TLinkIOData {
    int Group = 0;         // TTagListModel::StandardGroup or AdvancedGroup
    int Position = 0;      // place in its group, hidden rows included
    int Shown = -1;        // row in the model while the filter lets it through, else -1
    uint64_t Sequence = 0; // adding order
    std::string Prefix;    // the port part the tag was named with
    std::string Address;   // the address part it was named with
};

class TTagListModel : public QAbstractItemModel {
public:
    enum TColumn : int {
        colNumber = 0,
        colDevice,
        colAddress,
        colSource,
        colTagName,
        colSignal,
        colAccess,
        colReadMode,
        colUnit,
        colExpression,
        colTrigger,
        colDescription,
        colGroup,
        ColumnCount
    };
    static constexpr int StandardGroup = 0;
    static constexpr int AdvancedGroup = 1;
    static constexpr int GroupCount = 2;
    static constexpr int SignalTypes = 4;
    using TRows = std::vector<std::unique_ptr<TTagRow>>;
    using TFilter = std::function<bool(const TTagRow& row)>;

    explicit TTagListModel(QObject* parent = nullptr);
    ~TTagListModel() override;

    // ---- rows
    // Appends a tag row to a group (it is shown: adding ends any filter); the row is the model's.
    TTagRow* Append(int group, const TLinkIOData& source);
    // Takes a row out; the caller frees it.
    std::unique_ptr<TTagRow> Take(TTagRow* row);
    const TRows& Rows(int group) const { return FGroups[group].Rows; }
    int TagCount() const { return static_cast<int>(FGroups[0].Rows.size() + FGroups[1].Rows.size()); }
    // The group rows' own records (kind 2; their I/O carries the caption).
    TLinkIOData* GroupRecord(int group) { return &FGroups[group].Link; }
    bool IsGroupRecord(const TLinkIOData* record) const;

    // ---- what adding looks up
    bool HasIO(const TIOList* io) const;
    TTagRow* FindIO(int group, const TIOList* io) const; // the first row of the group
    bool HasScriptName(const std::string& name) const;
    // The tag's script variable becomes name; the index follows.
    void SetScriptName(TTagRow* row, const std::string& name);
    // Counts by signal type 0 to 3 and in all, kept as rows come and go.
    int SignalCount(int type) const { return type >= 0 && type < SignalTypes ? FSignalCounts[type] : 0; }
    // Counts and indexes built anew from the rows (after others changed the records).
    void Reindex();

    // ---- the view
    QModelIndex GroupIndex(int group) const;
    QModelIndex IndexOf(const TTagRow* row, int column = 0) const;
    // The tag row of an index; null for group rows and invalid indexes.
    TTagRow* RowOf(const QModelIndex& index) const;
    // The group of a group row's index, -1 otherwise.
    int GroupOf(const QModelIndex& index) const;
    // Rows shown in a group.
    int ShownCount(int group) const { return static_cast<int>(FGroups[group].Shown.size()); }
    // Shows only the rows the filter lets through; an empty filter shows all.
    void SetFilter(TFilter filter);
    bool Filtered() const { return static_cast<bool>(FFilter); }
    // Sorts every group by a column (-1: back to the adding order).
    void Sort(int column, Qt::SortOrder order);
    // Repaints a row, or every row.
    void RowChanged(const TTagRow* row);
    void AllChanged();

    void SetHeaderTexts(const QStringList& texts);
    void SetGroupCaption(int group, const std::string& caption);
    void SetRunning(bool running) { FRunning = running; }
    // Called after an in-place edit changed a tag.
    std::function<void(TTagRow* row)> OnEdited;

    // Texts of the cells, as the view shows them.
    static QString SignalText(int type);
    static QString AccessText(int access);
    static QString ReadModeText(const TIOList& io);
    std::string CellText(const TTagRow& row, int column) const;
    // Whether a row draws as live: its I/O enabled, its unit usable, its node in use.
    static bool IsLive(const TTagRow& row);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // The drag's format: the address of the tag tree it started in, as text.
    static constexpr const char* MimeType = "application/x-quorvista-tag-tree";
    QObject* DragSource = nullptr;

private:
    struct TGroup {
        TLinkIOData Link;
        TIOList Caption;
        TRows Rows;
        std::vector<TTagRow*> Shown;
    };
    void Count(const TTagRow& row, int step);
    void Renumber(int group, size_t from);
    void RebuildShown();
    QVariant GroupData(int group, int column, int role) const;
    QVariant TagData(const TTagRow& row, int column, int role) const;

    TGroup FGroups[GroupCount];
    std::unordered_map<const TIOList*, int> FIOs;      // rows per I/O
    std::unordered_map<std::string, int> FScriptNames; // rows per script variable
    int FSignalCounts[SignalTypes] = {};
    uint64_t FNextSequence = 0;
    TFilter FFilter;
    QStringList FHeaders;
    bool FRunning = false;
};
