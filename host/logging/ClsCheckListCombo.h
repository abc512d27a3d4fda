// A drop-down list of tick boxes: clicking an item ticks or unticks it and keeps the list open; the
// closed box shows the ticked items' texts joined by ", ".
#pragma once
#include <QComboBox>

class QStandardItemModel;

class TCheckListCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TCheckListCombo(QWidget* parent = nullptr);

    void SetItems(const QStringList& texts);
    void SetItemText(int index, const QString& text);
    bool Checked(int index) const;
    // Sets one item without the checkChanged signal.
    void SetChecked(int index, bool checked);
    int Count() const;
    // The text the closed box shows.
    QString Summary() const;

signals:
    // The user ticked or unticked an item.
    void checkChanged(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QStandardItemModel* FItems;
};
