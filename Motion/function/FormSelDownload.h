// The source dialog of the download window: the saved entries as lines; a double-clicked line
// becomes the chosen text.
#pragma once
#include <QDialog>
#include <string>

class QListWidget;
class QPushButton;

class TfrmSelDownload : public QDialog {
public:
    explicit TfrmSelDownload(QWidget* owner = nullptr);
    void AddEntry(const std::string& text);
    void ListBox1DblClick();
    // Esc answers as Cancel does (2).
    void reject() override { done(2); }

    QListWidget* ListBox1 = nullptr;
    QPushButton* LMDButton2 = nullptr; // OK
    QPushButton* LMDButton1 = nullptr; // Cancel
    std::string ChosenText;
};
