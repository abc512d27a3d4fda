// What a view window keeps of the host: its plug-in object, the host's closures (layout-change
// result, close request, node selection) and its node in the host's view tree; and the small
// pieces of look and dialogue both views share. Main thread only.
#pragma once
#include <QPointer>
#include <string>

#include "ClsPropValue.h"
#include "QVViewContract.h"

class QAbstractItemView;
class QWidget;
class TPinzQV;

class TViewHostLinks {
public:
    void SetViewNode(void* node, QAbstractItemView* tree);
    // Clears the view tree's selection (its change signals suppressed), then asks the host to
    // select the view's node.
    void SelectViewNode(QWidget* window) const;
    // The layout-change report: the result closure with (no item, -2, 4, no buffer).
    void ReportChange() const;
    // The user closed the window: the host removes the view.
    void RequestClose() const;
    // Redraws the view's node (its title changed).
    void RepaintViewNode() const;

    TPinzQV* OwnerPlugin = nullptr;
    TPropChangeEvent Result;
    TViewCloseRequest Close;
    TViewSelectNode Select;
    void* ViewNode = nullptr;
    QPointer<QAbstractItemView> ViewTree;
};

// Asks whether a tag that is shown already is added once more: the tag's name (shown as text,
// never read as markup) in large bold type above the question; true when the user confirms.
bool ConfirmAddAgain(const std::string& tagName, const std::string& question, const std::string& okCaption,
                     const std::string& cancelCaption);

// The office look of the views' pop-up menus.
const char* OfficeMenuStyle();

// The character set of the program's language ("Korean" 129, "Japanese" 128, "Simplified Chinese"
// 136, "Russian" 204, any other 1), kept on the view and its header as the property "Charset" for
// what reads it: Qt's fonts are Unicode.
void ApplyViewCharset(QAbstractItemView* view, const std::string& language);
