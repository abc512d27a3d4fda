/*
 * Creates random GUID texts with Qt and checks given texts against a fixed pattern.
 */
#include "QVGuid.h"

#include <QUuid>

std::string NewGuidText() {
    // QUuid writes its hexadecimal digits in lower case; the stored form needs upper.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
}

bool IsGuidText(std::string_view text) {
    static constexpr std::string_view pattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Braces and dashes must match exactly; an X takes one hexadecimal digit.
        if (pattern[i] != 'X') {
            if (c != pattern[i])
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}
