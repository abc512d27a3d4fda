// The rows a table report prints: the caller's text lines with comma-separated fields, lists of
// fields (a comma inside a cell stays in its cell), or rows a window reads on demand. A report
// never owns them and reads a row each time it prints it.
#pragma once
#include <QStringList>
#include <vector>

namespace lens {

// The fields of a row text: every "," is a line break and the text is split into lines, so empty
// fields between commas count, a trailing comma or line break adds no field, an empty text has
// none. Fields are not unquoted.
QStringList SplitReportFields(const QString& row);
// The field without its leading and trailing blanks and control characters.
QString TrimReportField(const QString& field);

class TReportRows {
public:
    virtual ~TReportRows() = default;
    virtual int Count() const = 0;
    virtual QStringList Fields(int row) const = 0;
};

// Text lines, one a row, fields separated by commas.
class TTextRows : public TReportRows {
public:
    explicit TTextRows(const QStringList* lines) : FLines(lines) {}
    int Count() const override { return FLines ? int(FLines->size()) : 0; }
    QStringList Fields(int row) const override;

private:
    const QStringList* FLines;
};

// Rows as lists of fields.
class TFieldRows : public TReportRows {
public:
    explicit TFieldRows(const std::vector<QStringList>* rows) : FRows(rows) {}
    int Count() const override { return FRows ? int(FRows->size()) : 0; }
    QStringList Fields(int row) const override;

private:
    const std::vector<QStringList>* FRows;
};

} // namespace lens
