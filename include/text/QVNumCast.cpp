/*
 * Reads a QVariant as a 64-bit whole number by its stored type, giving none where the value does
 * not fit.
 */
#include "QVNumCast.h"

#include <QVariant>

std::optional<int64_t> VariantWhole(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return TruncTo<int64_t>(value.toDouble());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = value.toULongLong();
        // 9223372036854775807 still passes; one more would turn negative in the cast.
        return v <= qulonglong(INT64_MAX) ? std::optional<int64_t>(int64_t(v)) : std::nullopt;
    }
    default: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        return ok ? std::optional<int64_t>(v) : std::nullopt;
    }
    }
}
