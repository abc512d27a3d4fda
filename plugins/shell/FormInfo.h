// The information form of a plug-in: docked into the host's control, or opened modally for "About".
// Main thread only.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class TPinzInterface;
struct TPinzInfo;
struct TPinzLibrary;

class TfrmInfo : public QDialog {
public:
    explicit TfrmInfo(const TPinzLibrary& library, QWidget* owner = nullptr);
    ~TfrmInfo() override;

    // Fills the read-only fields of the "About" page from the information record.
    void SetInfo(const TPinzInfo& info);
    // The language texts of the generic pages (as TInfoFormDesign::TextBase lists them); an empty or
    // missing text keeps its caption.
    void SetTexts(const std::vector<std::string>& texts);
    static constexpr int TextCount = 8;
    // The form's icon bitmap, or null when the library gives none.
    QPixmap* IconBitmap() { return Icon.isNull() ? nullptr : &Icon; }

    TPinzInterface* Interface = nullptr; // the shell's, not owned

    QTabBar* TabSet1;
    QStackedWidget* nbTab;
    QLabel* Label15;
    QLabel* Image2;
    QLabel* Image1;
    QLineEdit* edtInfo0;
    QLineEdit* edtInfo1;
    QLineEdit* edtInfo2;
    QLineEdit* edtInfo3;
    QLineEdit* edtInfo4;

protected:
    // Escape closes the form only when it is a window of its own (the modal "About").
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* MakeInfoPage(const TPinzLibrary& library);
    QWidget* MakeAboutPage();

    QPixmap Icon;
};
