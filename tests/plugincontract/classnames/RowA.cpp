/*
 * Formats a probe row as name, colon and width: ProbeRowA gives "a:1".
 */
#include "RowA.h"

std::string TProbeRow::Text() const {
    return Name + ":" + std::to_string(Width);
}

std::string ProbeRowA() {
    return TProbeRow{"a", 1}.Text();
}
