// The Supported list of a device definition header read as paths: the kinds of plug-in objects from
// the top of the tree down to the device plug-in, -1 separating the alternatives.
#pragma once
#include <cstdint>
#include <vector>

#include "TTList.h"

class TSupportedPath {
public:
    static constexpr int32_t Separator = -1;
    static constexpr int32_t EndMark = -2; // ends the kinds a self-registering definition names

    explicit TSupportedPath(const TTList<int32_t>& supported);

    // Number of separators in the list.
    int Separators() const;
    // Entries of the list, separators included.
    int Entries() const { return static_cast<int>(FList.size()); }
    // The kinds of alternative n (the n-th run between separators); empty runs count too.
    std::vector<int32_t> Alternative(int n) const;
    // Every run of kinds, in list order; a trailing separator closes the last run.
    std::vector<std::vector<int32_t>> Alternatives() const;
    // Whether a kind (not a separator) is in the list.
    bool Contains(int32_t kind) const;
    // The plug-in kind of a self-registering definition: the last kind that is not a separator,
    // before the first end mark or the end of the list; 0 when there is none.
    int32_t SelfRegisterKind() const;

private:
    std::vector<int32_t> FList;
};
