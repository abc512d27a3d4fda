// The new-project choice: an empty project or the project wizard. OK stays disabled until an item
// is clicked; a double-click on an item closes the dialog with OK.
#pragma once
#include <QDialog>
#include <cstdint>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TfrmProjectNew : public QDialog {
    Q_OBJECT
public:
    static constexpr int EmptyProject = 0;
    static constexpr int ProjectWizard = 1;
    static constexpr int ItemHeight = 70;

    explicit TfrmProjectNew(QWidget* owner = nullptr);
    ~TfrmProjectNew() override;

    // -1 nothing chosen, 0 empty project, 1 project wizard.
    int32_t ChosenIndex() const { return FChosen; }

    QWidget* pnlTitle = nullptr;
    QListWidget* LMDImageListBox1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;

private:
    void ItemClicked(QListWidgetItem* item);
    void ItemDoubleClicked(QListWidgetItem* item);

    int32_t FChosen = -1;
};
