/*
 * Copies a flat list of kinds and answers questions about it, with Separator entries dividing it
 * into alternatives that are rebuilt on each call.
 */
#include "ClsSupportedPath.h"

#include <algorithm>

TSupportedPath::TSupportedPath(const TTList<int32_t>& supported)
    : FList(supported.begin(), supported.end()) {}

int TSupportedPath::Separators() const {
    return static_cast<int>(std::count(FList.begin(), FList.end(), Separator));
}

std::vector<int32_t> TSupportedPath::Alternative(int n) const {
    const std::vector<std::vector<int32_t>> all = Alternatives();
    return n >= 0 && n < static_cast<int>(all.size()) ? all[static_cast<size_t>(n)] : std::vector<int32_t>{};
}

// A, B, Separator, C gives {A, B} and {C}. A leading or doubled separator adds an empty run, a
// trailing one adds none.
std::vector<std::vector<int32_t>> TSupportedPath::Alternatives() const {
    std::vector<std::vector<int32_t>> runs;
    std::vector<int32_t> run;
    bool open = false;
    for (const int32_t kind : FList) {
        if (kind == Separator) {
            runs.push_back(std::move(run));
            // A moved-from vector has unspecified content; clear makes it reusable.
            run.clear();
            open = false;
            continue;
        }
        run.push_back(kind);
        open = true;
    }
    if (open)
        runs.push_back(std::move(run));
    return runs;
}

bool TSupportedPath::Contains(int32_t kind) const {
    return kind != Separator && std::find(FList.begin(), FList.end(), kind) != FList.end();
}

// The last kind before EndMark wins, or 0 if there is none.
int32_t TSupportedPath::SelfRegisterKind() const {
    int32_t kind = 0;
    for (const int32_t entry : FList) {
        if (entry == EndMark)
            break;
        if (entry != Separator)
            kind = entry;
    }
    return kind;
}
