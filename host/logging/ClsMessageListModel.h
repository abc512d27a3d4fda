// The rows of the message window: one received line each, at most MaxRows, the oldest first. Each
// row keeps whether the window shows it; TMessageFilterModel hides the others.
#pragma once
#include <QAbstractTableModel>
#include <QDateTime>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// One received line.
struct TLinkMsg {
    int32_t Level = 0;
    double Time = 0; // day-based local date-time of receipt
    std::string Tag;
    std::string Text;
};

class TMessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int MaxRows = 1001;
    enum TColumn : int { colNo, colLevel, colTime, colTag, colMessage, ColumnCount };

    explicit TMessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends the lines in one insertion, each shown or not, then trims the oldest rows to MaxRows.
    void Append(std::vector<TLinkMsg> lines, const std::vector<bool>& visible);
    void Clear();
    // Sets every row's shown flag from the predicate.
    void SetVisibility(const std::function<bool(const TLinkMsg&)>& shown);
    bool IsVisible(int row) const;
    const TLinkMsg& Line(int row) const { return FRows[static_cast<std::size_t>(row)].Msg; }
    void SetTitle(int column, const QString& title);

    // The texts of a row's cells as the list shows them.
    QString CellText(int row, int column) const;
    static QString LevelName(int32_t level);
    static QString TimeText(double dateTime);

signals:
    // Every row's shown flag may have changed.
    void visibilityChanged();

private:
    struct TRow {
        TLinkMsg Msg;
        bool Visible = true;
    };
    std::deque<TRow> FRows;
    QString FTitles[ColumnCount];
};
