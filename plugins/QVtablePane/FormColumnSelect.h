// The grid's column chooser: the columns with tick boxes, the shown ones ticked.
#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

class TfrmColumnSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmColumnSelect(QWidget* owner);

    void AddColumn(const QString& caption, bool shown);
    bool Ticked(int item) const;
    int Count() const;
    void SetTicked(int item, bool ticked);

    QListWidget* cbxColumn = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
