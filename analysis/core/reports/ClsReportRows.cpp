/*
 * Supplies report rows as lists of fields, splitting text lines on each call or copying ready
 * lists; a row out of range or a null table gives an empty list.
 */
#include "ClsReportRows.h"

namespace lens {

// "a,,b" gives "a", "" and "b"; "a," gives just "a".
QStringList SplitReportFields(const QString& row) {
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QChar c = row[i];
        if (c == u',' || c == u'\n') {
            fields.append(field);
            field.clear();
        } else if (c == u'\r') {
            fields.append(field);
            field.clear();
            // CR LF is one break; without the skip the LF would add an empty field.
            if (i + 1 < row.size() && row[i + 1] == u'\n')
                ++i;
        } else {
            field += c;
        }
    }
    // The last line counts only when it holds text: a closing break adds no field.
    if (!field.isEmpty())
        fields.append(field);
    return fields;
}

// A text of blanks alone ends with first equal to last and gives an empty string.
QString TrimReportField(const QString& field) {
    qsizetype first = 0, last = field.size();
    while (first < last && field[first].unicode() <= u' ')
        ++first;
    while (last > first && field[last - 1].unicode() <= u' ')
        --last;
    return field.mid(first, last - first);
}

QStringList TTextRows::Fields(int row) const {
    if (!FLines || row < 0 || row >= FLines->size())
        return {};
    return SplitReportFields(FLines->at(row));
}

QStringList TFieldRows::Fields(int row) const {
    if (!FRows || row < 0 || size_t(row) >= FRows->size())
        return {};
    return (*FRows)[size_t(row)];
}

} // namespace lens
