/*
 * Builds the message box held in frmMsg and runs it either modally or as a wait box that the
 * caller drives. The show functions take the box, set its captions, call SetLayout and only then
 * set up the delay or progress, because SetLayout measures the captions and resets the bar. A
 * modal call frees the box once it is answered. A wait box lives until UpdateWaitMsg gets -1 or a
 * later modal call takes it over and frees it. The OK delay passes from StartDelay through
 * showEvent to Timer1Timer by way of FOkDelay.
 */
#include "FormMsg.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "ClsIniFile.h"
#include "QVPaths.h"

TfrmMsg* frmMsg = nullptr;

namespace {
// Top of the button row. It equals the cut height of layout kind 4, so in that layout the whole
// row lies below the edge of the box.
constexpr int ButtonTop = 229;
constexpr int TickMs = 200;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, ButtonTop, TfrmMsg::ButtonWidth, 33);
    b->setFlat(true);
    // Without this, QDialog would make the focused button the default one and Enter would press
    // it.
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #808080; color: white; border: none; }"
                                    "QPushButton:pressed { background: #606060; }"
                                    "QPushButton:disabled { background: #B4B4B4; color: #E8E8E8; }"));
    return b;
}

// The language chosen in config.ini beside the program.
std::string ConfigLanguage() { return TIniFile(DataFile("config.ini")).ReadString("Config", "Language", "English"); }

// The box on screen, or a new one; the language's font applied.
TfrmMsg* TakeBox() {
    // A wait box still held here is reused rather than replaced, so texts, sizes and enabled
    // states of its last use remain until the caller sets them again.
    if (!frmMsg)
        frmMsg = new TfrmMsg;
    frmMsg->FLanguage = ConfigLanguage();
    if (frmMsg->FLanguage == "Japanese")
        SetFormFontName(frmMsg, QString::fromLatin1("Yu Gothic UI"));
    return frmMsg;
}

// The pointer is cleared with the delete because UpdateWaitMsg, IsMsgShowing and TakeBox all test
// it for null.
void FreeBox() {
    delete frmMsg;
    frmMsg = nullptr;
}

// Must run after SetLayout, which hides the bar, and before the box is shown, since showEvent
// reads FOkDelay to start the timer. The bar's range is the delay in milliseconds, so elapsed time
// can be used as its value. A delay of 0 or less leaves OK enabled and the bar hidden.
void StartDelay(TfrmMsg* box, int delayMs) {
    box->FOkDelay = delayMs;
    box->btnOk->setEnabled(delayMs <= 0); // a wait box taken over had OK disabled
    if (delayMs > 0) {
        box->btnOk->setEnabled(false);
        box->ElBiProgressBar1->setRange(0, delayMs);
        box->ElBiProgressBar1->setValue(0);
        box->ElBiProgressBar1->show();
    }
}

// The answer is taken before the box is freed; the caller's box pointer is dangling once this
// returns.
int RunModal(TfrmMsg* box) {
    const int result = box->exec();
    FreeBox();
    return result;
}
} // namespace

TfrmMsg::TfrmMsg(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmMsg"));
    setFixedSize(404, 271);
    QFont f;
    // Heap texts: Qt's font cache keeps the names after a plug-in that showed a box is unloaded.
    f.setFamilies({QString::fromUtf8("굴림"), QString::fromUtf8("Gulim"), QString::fromUtf8("Noto Sans CJK KR")});
    f.setPointSize(9);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    // Panel covers the whole form, so its white shows as a 2-pixel frame round pnlText.
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel1"));
    Panel->setAutoFillBackground(true);
    QPalette white = Panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel->setPalette(white);

    pnlText = new QWidget(Panel);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    pnlText->setGeometry(2, 2, 400, 217);
    pnlText->setAutoFillBackground(true);
    QPalette light = pnlText->palette();
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    pnlText->setPalette(light);
    lbMsg = new QLabel(pnlText);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setTextFormat(Qt::RichText);
    lbMsg->setAlignment(Qt::AlignCenter);
    lbMsg->setWordWrap(true);
    lbMsg->setGeometry(8, 8, 384, 201);
    // Clicks on the label go to the label and not to the form, so eventFilter has to watch it for
    // dragging.
    lbMsg->installEventFilter(this);

    ElBiProgressBar1 = new QProgressBar(Panel);
    ElBiProgressBar1->setObjectName(QStringLiteral("ElBiProgressBar1"));
    ElBiProgressBar1->setGeometry(2, 220, 400, 6);
    ElBiProgressBar1->setTextVisible(false);
    ElBiProgressBar1->hide();
    pnlProgress = new QWidget(Panel);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    pnlProgress->setGeometry(2, 220, 400, 6);
    pnlProgress->installEventFilter(this);
    pnlProgress->hide();

    btnOk = MakeButton(Panel, "btnOk", QStringLiteral("OK"), 70);
    btnCancel = MakeButton(Panel, "btnCancel", QStringLiteral("Cancel"), 162);
    btnIgnore = MakeButton(Panel, "btnIgnore", QStringLiteral("나가기"), 254);
    QFont bold = btnIgnore->font();
    bold.setBold(true);
    btnIgnore->setFont(bold);
    btnIgnore->hide();
    // The codes given to done() become the result of exec(). On a modeless box done() only hides
    // it; frmMsg stays set until the box is freed.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnIgnore, &QPushButton::clicked, this, [this] { done(mrIgnore); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TfrmMsg::Timer1Timer);
    // Qt holds back the resize event of a hidden widget until it is shown, while SetLayout needs
    // Panel's width before that, so the panel is sized here too.
    Panel->setGeometry(rect());
}

void TfrmMsg::SetText(const std::string& text, bool dropLineFeeds) {
    QString s = QString::fromStdString(text);
    // Rich text treats a line feed as a space, so "a\nb" would show as "a b"; taken out, it shows
    // as "ab".
    if (dropLineFeeds)
        s.remove(u'\n');
    lbMsg->setText(s);
}

// A range of 0 to 0 puts QProgressBar into its busy state. Switching off touches the range only
// when it is in that state, so a real range is kept.
void TfrmMsg::SetMarquee(bool on) {
    if (on) {
        ElBiProgressBar1->setRange(0, 0);
        ElBiProgressBar1->show();
    } else if (ElBiProgressBar1->maximum() == 0) {
        ElBiProgressBar1->setRange(0, 100);
    }
}

void TfrmMsg::DesignedPositions() {
    btnOk->move(70, ButtonTop);
    btnCancel->move(162, ButtonTop);
    btnIgnore->move(254, ButtonTop);
    btnOk->show();
    btnCancel->show();
    btnIgnore->hide();
}

// Runs from SetLayout, so captions must be set before it. Width is recomputed from the present
// caption, which also lets a reused box shrink back to ButtonWidth.
void TfrmMsg::FitCaptions() {
    // A button is as wide as the design's, or wider where its caption needs it (the third one is bold).
    for (QPushButton* b : {btnOk, btnCancel, btnIgnore})
        b->setFixedWidth(
            std::max(ButtonWidth, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 2 * CaptionMargin));
}

// Positions are computed from the middle of Panel, 202 for a width of 404. With 86-pixel buttons a
// pair stands at 111 and 207, and a single button at 159. Kinds outside 0 to 7 leave the buttons
// as they were, except in button mode 0, which shows Cancel alone whatever the kind.
void TfrmMsg::SetLayout(int buttonMode, int layoutKind) {
    FButtonMode = buttonMode;
    // Kept because showEvent and Timer1Timer act on the kind later.
    FLayoutKind = layoutKind;
    setFixedSize(404, 271); // a reused box may have been cut to 229
    SetMarquee(false);
    ElBiProgressBar1->hide();
    FitCaptions();
    const int mid = Panel->width() / 2;
    const int w = btnOk->width();
    auto place = [](QPushButton* b, bool shown, int x) {
        b->setVisible(shown);
        b->move(x, ButtonTop);
    };
    auto pair = [&] {
        place(btnOk, true, mid - w - 5);
        place(btnCancel, true, mid + 5);
        place(btnIgnore, false, btnIgnore->x());
    };
    auto okAlone = [&] {
        place(btnOk, true, mid - w / 2);
        place(btnCancel, false, btnCancel->x());
        place(btnIgnore, false, btnIgnore->x());
    };
    auto cancelAlone = [&] {
        place(btnOk, false, btnOk->x());
        place(btnCancel, true, mid - btnCancel->width() / 2);
        place(btnIgnore, false, btnIgnore->x());
    };
    if (buttonMode == 0) {
        cancelAlone();
        return;
    }
    switch (layoutKind) {
    case 0:
    case 2:
        okAlone();
        break;
    case 1:
        if (buttonMode == 1)
            pair();
        else
            DesignedPositions();
        break;
    case 3:
        if (buttonMode == 2) {
            // The three in a row about the middle, 5 pixels apart.
            const int left = mid - (w + btnCancel->width() + btnIgnore->width() + 10) / 2;
            place(btnOk, true, left);
            place(btnCancel, true, left + w + 5);
            place(btnIgnore, true, left + w + 5 + btnCancel->width() + 5);
        } else {
            DesignedPositions();
        }
        break;
    case 4:
        DesignedPositions();
        // Here only button mode 2 is cut; showEvent cuts the box for kind 4 in every mode.
        if (buttonMode == 2)
            setFixedHeight(229);
        break;
    case 5:
        pair();
        break;
    case 6:
        pair();
        // Comes after the bar was hidden and reset above; set earlier, the marquee would be lost.
        SetMarquee(true);
        break;
    case 7:
        cancelAlone();
        SetMarquee(true);
        break;
    default:
        break;
    }
}

void TfrmMsg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Counting starts when the box appears, not when the delay was set, so time spent preparing
    // the box is not taken off the wait.
    if (FOkDelay > 0) {
        FElapsed = 0;
        Timer1->start(TickMs);
    }
    if (FLayoutKind == 4)
        setFixedHeight(229);
    FLanguage = ConfigLanguage();
}

void TfrmMsg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    Panel->setGeometry(rect());
    Panel->update();
}

// Time is counted in whole ticks, so the wait is rounded up: a delay of 500 ends on the third
// tick, at 600. The value is capped at the bar's maximum because QProgressBar ignores a value
// beyond its range.
void TfrmMsg::Timer1Timer() {
    FElapsed += TickMs;
    ElBiProgressBar1->setValue(std::min(FElapsed, ElBiProgressBar1->maximum()));
    if (FElapsed < FOkDelay)
        return;
    Timer1->stop();
    btnOk->setEnabled(true);
    // Kinds 2 and 5 answer themselves: when the delay ends the box closes as if OK had been
    // pressed. Without a delay the timer never starts and they wait for the user.
    if (FLayoutKind == 2 || FLayoutKind == 5)
        done(mrOk);
}

// The box has no caption: a press on the text or the progress strip drags it.
bool TfrmMsg::eventFilter(QObject* watched, QEvent* e) {
    if (watched != lbMsg && watched != pnlProgress)
        return QDialog::eventFilter(watched, e);
    // The cast is only used in the mouse cases below; other event types fall to the default
    // without touching it.
    auto* me = static_cast<QMouseEvent*>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
            FDragging = true;
            // The offset from the window's corner to the pointer stays fixed during the drag. With
            // the window at (100, 100) and a press at (130, 120) it is (30, 20), so a move to
            // (150, 140) puts the window at (120, 120).
            FDragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        return false;
    case QEvent::MouseMove:
        if (FDragging)
            move(me->globalPosition().toPoint() - FDragOffset);
        return false;
    case QEvent::MouseButtonRelease:
        FDragging = false;
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

void ShowMsgBox(const std::string& text, const std::string& buttonCaption) {
    TfrmMsg* box = TakeBox();
    box->btnCancel->setText(QString::fromStdString(buttonCaption));
    // Button mode 0 shows btnCancel alone, which is why the single caption goes to that button.
    box->SetLayout(0, 0);
    box->SetText(text, false);
    box->FOkDelay = 0;
    RunModal(box);
}

bool MsgBoxOkCancel(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                    int layoutKind, int okDelayMs) {
    TfrmMsg* box = TakeBox();
    box->btnOk->setText(QString::fromStdString(okCaption));
    box->btnCancel->setText(QString::fromStdString(cancelCaption));
    box->SetLayout(1, layoutKind);
    box->SetText(text);
    StartDelay(box, okDelayMs);
    // Anything but OK counts as false, including Esc, which reject() turns into mrCancel.
    return RunModal(box) == TfrmMsg::mrOk;
}

int MsgBoxChoice(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                 int layoutKind, int okDelayMs, const std::string& thirdCaption) {
    TfrmMsg* box = TakeBox();
    box->btnOk->setText(QString::fromStdString(okCaption));
    box->btnCancel->setText(QString::fromStdString(cancelCaption));
    box->btnIgnore->setText(QString::fromStdString(thirdCaption));
    // The third button is shown only by layout kind 3; the other kinds from 0 to 7 hide it,
    // whatever its caption.
    box->SetLayout(2, layoutKind);
    box->SetText(text);
    StartDelay(box, okDelayMs);
    return RunModal(box);
}

void ShowWaitMsg(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                 int layoutKind, int progressScale) {
    TfrmMsg* box = TakeBox();
    box->btnOk->setText(QString::fromStdString(okCaption));
    box->btnCancel->setText(QString::fromStdString(cancelCaption));
    box->SetLayout(2, layoutKind);
    box->SetText(text);
    box->FOkDelay = 0;
    box->btnOk->setEnabled(false);
    // Kinds 6 and 7 have a marquee that a real range would end. For the others the scale is at
    // least 1, since 0 would turn the bar into a marquee.
    if (layoutKind != 6 && layoutKind != 7) {
        box->ElBiProgressBar1->setRange(0, std::max(1, progressScale));
        box->ElBiProgressBar1->setValue(0);
        box->ElBiProgressBar1->show();
    }
    box->setModal(false);
    box->show();
    // Lets the box be drawn before the caller goes on with work that may keep the event loop from
    // running.
    QCoreApplication::processEvents();
}

void UpdateWaitMsg(int position, const std::string& text) {
    if (!frmMsg)
        return;
    if (frmMsg->FLanguage == "Japanese") // the language the box was taken with
        SetFormFontName(frmMsg, QString::fromLatin1("Yu Gothic UI"));
    // An empty text means no change, so progress can be reported without repeating the message.
    if (!text.empty())
        frmMsg->SetText(text);
    if (position == -1) {
        FreeBox();
        return;
    }
    frmMsg->ElBiProgressBar1->setValue(position);
    // Paints at once instead of waiting for the event loop, which the caller's work may be holding
    // up.
    frmMsg->repaint();
}

bool IsMsgShowing() { return frmMsg && frmMsg->isVisible(); }

void SetFormFontName(QWidget* form, const QString& fontName) {
    QFont f = form->font();
    f.setFamilies({fontName});
    form->setFont(f);
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Each control's own font is copied and only its family changed, so sizes and the bold of
        // btnIgnore survive. Controls with a font of their own would not take the family from the
        // form alone.
        QFont cf = w->font();
        cf.setFamilies({fontName});
        w->setFont(cf);
    }
}

void SetMsgButtonHandlers(std::function<void()> cancelClick, std::function<void()> okClick) {
    if (!frmMsg)
        return;
    // This also removes the constructor's done() calls, so OK and Cancel no longer close the box
    // by themselves. An empty handler leaves its button without an action; btnIgnore keeps its
    // own.
    QObject::disconnect(frmMsg->btnCancel, &QPushButton::clicked, nullptr, nullptr);
    QObject::disconnect(frmMsg->btnOk, &QPushButton::clicked, nullptr, nullptr);
    if (cancelClick)
        QObject::connect(frmMsg->btnCancel, &QPushButton::clicked, frmMsg, std::move(cancelClick));
    if (okClick)
        QObject::connect(frmMsg->btnOk, &QPushButton::clicked, frmMsg, std::move(okClick));
}
