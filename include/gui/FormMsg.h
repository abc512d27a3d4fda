// The common message box: borderless, an HTML text, one to three buttons, an optional delay before
// OK may be pressed, and a modeless wait box with a progress bar or a marquee. One box per module
// is on screen at a time (frmMsg); the functions below create, show and free it.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TfrmMsg : public QDialog {
    Q_OBJECT
public:
    // Answers of exec(), as the buttons give them.
    enum { mrOk = 1, mrCancel = 2, mrIgnore = 5 };
    // A button's width in the design, and the room a longer caption keeps on either side.
    static constexpr int ButtonWidth = 86, CaptionMargin = 10;

    explicit TfrmMsg(QWidget* owner = nullptr);

    // Places and shows the buttons for button mode 0 (one), 1 (two), 2 (three or modeless) and
    // layout kind 0 to 7.
    void SetLayout(int buttonMode, int layoutKind);
    // Sets the HTML text; line feeds are taken out (line breaks come from the markup).
    void SetText(const std::string& text, bool dropLineFeeds = true);
    // One tick of the OK delay (200 ms).
    void Timer1Timer();
    void reject() override { done(mrCancel); }

    QWidget* Panel = nullptr;
    QWidget* pnlText = nullptr;
    QLabel* lbMsg = nullptr;
    QProgressBar* ElBiProgressBar1 = nullptr;
    QWidget* pnlProgress = nullptr; // the progress fill strip (hidden)
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnIgnore = nullptr;
    QTimer* Timer1 = nullptr;

    int32_t FElapsed = 0;
    int32_t FButtonMode = 0;
    int32_t FLayoutKind = 0;
    int32_t FOkDelay = 0;
    std::string FLanguage;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetMarquee(bool on);
    void DesignedPositions();
    void FitCaptions();
    QPoint FDragOffset;
    bool FDragging = false;
};

// The box on screen, or null.
extern TfrmMsg* frmMsg;

void ShowMsgBox(const std::string& text, const std::string& buttonCaption);
bool MsgBoxOkCancel(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                    int layoutKind, int okDelayMs);
// 1 OK, 2 Cancel, 5 the third button.
int MsgBoxChoice(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                 int layoutKind, int okDelayMs, const std::string& thirdCaption);
void ShowWaitMsg(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                 int layoutKind, int progressScale);
// A new text when not empty; position -1 closes and frees the box, else sets the progress.
void UpdateWaitMsg(int position, const std::string& text);
bool IsMsgShowing();
// Sets the font family of the form and every control on it.
void SetFormFontName(QWidget* form, const QString& fontName);
// Installs click handlers of btnCancel and btnOk of the box on screen (the motion module reports
// the buttons of its modeless boxes this way).
void SetMsgButtonHandlers(std::function<void()> cancelClick, std::function<void()> okClick);
