// A standard string (UTF-8) as a Qt string.
#pragma once
#include <QString>
#include <string>

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
