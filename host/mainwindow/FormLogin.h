// The login dialog: a user id and a password, handed to the caller, which checks them. The dialog
// checks nothing and writes nothing down; the password leaves it only through TakePassword.
#pragma once
#include <QDialog>

#include "ClsWindowDrag.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TClsLocals;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* owner = nullptr);
    ~TfrmLogin() override;

    // Main texts 54 and 55 (the two field labels), 49 (login) and 52 (cancel).
    void SetTexts(const TClsLocals* locals);
    QString UserId() const;
    // The password once: the field is emptied as it is handed over.
    QString TakePassword();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QLineEdit* MaskEdit2 = nullptr;
    QPushButton* LMDButton2 = nullptr; // login
    QPushButton* LMDButton1 = nullptr; // cancel

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* MakeLabel(const QString& text, const QRect& place, int pixelSize, bool bold,
                      const QColor& colour);
    QLineEdit* MakeEdit(const QRect& place);
    void ClearPassword();

    TWindowDrag FDrag;
};
