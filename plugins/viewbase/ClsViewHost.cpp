/*
 * Passes a view window's requests to the host through stored closures, each of which may be unset
 * and is then skipped. The view tree is held by a QPointer, so once the tree is destroyed its
 * steps are skipped too, while the closures are still called. The free functions supply the views'
 * shared question, menu style and character set property.
 */
#include "ClsViewHost.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QString>

#include "FormMsg.h"

void TViewHostLinks::SetViewNode(void* node, QAbstractItemView* tree) {
    ViewNode = node;
    ViewTree = tree;
}

void TViewHostLinks::SelectViewNode(QWidget* window) const {
    if (ViewTree) {
        QItemSelectionModel* selection = ViewTree->selectionModel();
        const bool treeBlocked = ViewTree->blockSignals(true);
        // The earlier blocking states are kept and put back, so a caller that had already blocked
        // these signals finds them still blocked.
        const bool selectionBlocked = selection && selection->blockSignals(true);
        if (selection) {
            selection->clearSelection();
            selection->blockSignals(selectionBlocked);
        }
        ViewTree->blockSignals(treeBlocked);
    }
    if (Select)
        Select(ViewNode, window);
}

void TViewHostLinks::ReportChange() const {
    if (Result)
        Result(nullptr, -2, TPropChangeType(4), nullptr);
}

void TViewHostLinks::RequestClose() const {
    if (Close)
        Close(OwnerPlugin, 0);
}

void TViewHostLinks::RepaintViewNode() const {
    // An item view paints its items on the viewport, so that is the widget to update.
    if (ViewTree)
        ViewTree->viewport()->update();
}

bool ConfirmAddAgain(const std::string& tagName, const std::string& question, const std::string& okCaption,
                     const std::string& cancelCaption) {
    // Only the name is escaped; question goes into the markup as it stands, so its caller must
    // escape any plain text in it.
    const std::string name = QString::fromStdString(tagName).toHtmlEscaped().toStdString();
    const std::string text = "<p><b><font size=\"4\">" + name + "</font></b></p>" + question;
    return MsgBoxOkCancel(text, okCaption, cancelCaption, 1, 0);
}

const char* OfficeMenuStyle() {
    return "QMenu { background: #FAFAFA; color: #00156E; border: 1px solid #C5C6C5; }"
           "QMenu::item { padding: 2px 20px 2px 26px; }"
           "QMenu::item:selected { background: #CBD5E6; }"
           "QMenu::item:disabled { color: #D8C4DE; }"
           "QMenu::separator { height: 1px; background: #DDE7EE; margin: 3px 6px; }";
}

void ApplyViewCharset(QAbstractItemView* view, const std::string& language) {
    int charset = 1;
    if (language == "Korean")
        charset = 129;
    else if (language == "Japanese")
        charset = 128;
    else if (language == "Simplified Chinese")
        charset = 136;
    else if (language == "Russian")
        charset = 204;
    view->setProperty("Charset", charset);
    // Only tree views have their header marked; another kind of item view gets the property on
    // itself alone.
    if (auto* tree = qobject_cast<QTreeView*>(view))
        tree->header()->setProperty("Charset", charset);
}

