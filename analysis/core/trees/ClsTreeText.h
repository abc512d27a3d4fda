// The text of a whole tree list as its copy command gives it: every node in tree order, collapsed
// ones included, one line each, a tab before a node for each level above it and between columns.
#pragma once
#include <string>

namespace lens {

class TNodeTreeModel;

std::string TreeText(const TNodeTreeModel& model);

} // namespace lens
