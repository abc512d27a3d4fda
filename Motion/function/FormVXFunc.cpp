#include "FormVXFunc.h"

QString TFormVXFunc::Entry(const TTList<std::string>* texts, int n) {
    if (!texts || n < 0 || n >= texts->count)
        return {};
    return QString::fromStdString((*texts)[n]);
}
