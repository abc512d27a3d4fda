// The RS-232 plug-in's information form: the generic form with a port search, the connector's pin
// markers and the pin descriptions. Main thread only.
#pragma once
#include <array>

#include "FormInfo.h"

class QComboBox;
class QPushButton;

class TfrmComInfo : public TfrmInfo {
public:
    static constexpr int PinCount = 9;

    explicit TfrmComInfo(const TPinzLibrary& library, QWidget* owner = nullptr);

    // Lists the ports again into cbxPort, chooses the first and shows the count.
    void btnSearchClick();
    // Highlights the description of pin tag + 1, and puts it back.
    void Label17MouseEnter(int tag);
    void Label17MouseLeave(int tag);

    QPushButton* btnSearch;
    QLabel* pnlNum;
    QComboBox* cbxPort;
    QLabel* lbHardware;
    QLabel* lbPinout;
    std::array<QLabel*, PinCount> Markers{}; // Label17 to Label25
    std::array<QLabel*, PinCount> Pins{};    // lbPin1 to lbPin9

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Header(const char* name, const char* text);
    void ApplyLanguage();
};
