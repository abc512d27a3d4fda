// Choosing a work space: a list of the work spaces by number and name, and OK.
#pragma once
#include <QDialog>
#include <string>

#include "TTList.h"

class QPushButton;
class QTableWidget;
class TClsLocals;

class TfrmSelRuiPanel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelRuiPanel(QWidget* owner = nullptr);

    // Caption, OK and the two column titles from the language's Main texts 80, 67, 81 and 82.
    void SetLocals(TClsLocals* locals);
    // Appends work space n's name: row n shows n + 1 and the name.
    void AddName(const std::string& name);
    // The chosen work space, -1 for none.
    int ChosenIndex() const { return FChosenIndex; }

    QTableWidget* vst = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TTList<std::string> FNames;
    int FChosenIndex = -1;
    TClsLocals* FLocals = nullptr;
};
