// The tag picker TfrmDAQTags: a modal list of a design host's tag tree from which the designer picks
// I/O entries for the design editor.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QAbstractItemView;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TDesignTagRecord;

class TfrmDAQTags : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDAQTags(QWidget* owner);
    // The caption, the column headers and the buttons from the graph's language texts (RUI section
    // _1002, as TfrmGraphDesignEditor::TText lists them); an empty list keeps the design captions.
    void SetTexts(const std::vector<std::string>& texts);

    // Every node of the tree, recursively, becomes a node of the list referring to the same record.
    void LoadTree(const QAbstractItemView* tree);
    // Closes with OK only when the first selected node is an I/O entry.
    void OkClick();
    // The selected I/O entries, in tree order.
    std::vector<TDesignTagRecord*> SelectedTags() const;

    QTreeWidget* vst = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The picker's and the editor's cell texts of a design record: name, device, tag name, type, R/W,
// unit, description.
QString DesignCellText(const TDesignTagRecord* record, int column);
