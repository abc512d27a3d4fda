/*
 * Builds the text in one pass over the model, taking the depth from the Parent chain: a node with
 * two ancestors and the texts a and b becomes tab, tab, a, tab, b, CR LF.
 */
#include "ClsTreeText.h"

#include "ClsNodeTreeModel.h"

namespace lens {

std::string TreeText(const TNodeTreeModel& model) {
    std::string text;
    const int columns = model.columnCount();
    for (const TTreeNode* node : model.InTreeOrder()) {
        for (const TTreeNode* up = node->Parent; up; up = up->Parent)
            text += '\t';
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                text += '\t';
            text += model.data(model.IndexOf(node, column), Qt::DisplayRole).toString().toStdString();
        }
        text += "\r\n";
    }
    return text;
}

} // namespace lens
