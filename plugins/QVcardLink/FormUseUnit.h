// The card pick dialog of the general page's "Config" button: the cards found, OK once one is
// picked. Main thread only.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TfrmUseUnit : public QDialog {
public:
    explicit TfrmUseUnit(QWidget* owner = nullptr);

    void SetEntries(const std::vector<std::string>& entries);

    QListWidget* lbxDevice;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void lbxDeviceClick();
};

// Shows the dialog once, modally, over the application's active window, its buttons named by the
// language texts (CardLink::Text); its answer changes nothing.
void ShowUseUnit(const std::vector<std::string>& entries, const std::vector<std::string>& texts);
