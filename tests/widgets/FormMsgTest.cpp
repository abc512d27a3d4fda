// The message box: texts, buttons and answers, the OK delay, the wait box and its end.
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "FormMsg.h"
#include "GridFixture.h"

namespace {
// Runs fn once the box is on screen (inside the modal loop of the call that shows it).
void WhenShown(std::function<void(TfrmMsg*)> fn) {
    // The timer has no parent and frees itself once it has found the box. Call this before the
    // function that shows the box: a modal call does not return until the box closes, so only a
    // timer running inside its loop can reach the buttons.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (frmMsg && frmMsg->isVisible()) {
            // Stopped before fn runs, so events handled during fn cannot start it a second time.
            // deleteLater is needed because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            TfrmMsg* box = frmMsg;
            fn(box);
            // Should the box still be open long after, end it, so a fault fails instead of hanging.
            QTimer::singleShot(10000, box, [box] { box->done(0); });
        }
    });
    timer->start();
}

void Press(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
} // namespace

// What the box showed is copied into locals from inside the modal loop, since frmMsg is already
// null when the call returns.
TEST(FormMsg, OkCancelAnswersAndDropLineFeeds) {
    QString shown;
    bool cancelVisible = false;
    int okX = 0, cancelX = 0;
    WhenShown([&](TfrmMsg* box) {
        shown = box->lbMsg->text();
        cancelVisible = box->btnCancel->isVisible();
        okX = box->btnOk->x();
        cancelX = box->btnCancel->x();
        Press(box->btnOk);
    });
    EXPECT_TRUE(MsgBoxOkCancel("<b>Delete</b>\r\nthe device?", "OK", "Cancel", 1, 0));
    // Only the line feed goes: "\r\n" becomes "\r", and the markup stays in the text.
    EXPECT_EQ(shown, "<b>Delete</b>\rthe device?");
    EXPECT_TRUE(cancelVisible);
    // The pair sits around the middle at 202: an 86 wide OK starts at 111 and ends at 197, 5 short
    // of the middle, and Cancel starts 5 past it at 207.
    EXPECT_EQ(okX, 202 - 86 - 5);
    EXPECT_EQ(cancelX, 207);
    EXPECT_EQ(frmMsg, nullptr); // freed after the modal show

    WhenShown([](TfrmMsg* box) { Press(box->btnCancel); });
    EXPECT_FALSE(MsgBoxOkCancel("Stop?", "Yes", "No", 1, 0));
    // Escape must give the same answer as the Cancel button.
    WhenShown([](TfrmMsg* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_FALSE(MsgBoxOkCancel("Stop?", "Yes", "No", 1, 0));
}

TEST(FormMsg, ChoiceReturnsTheButtonsResults) {
    // The button is an index into the array built inside the lambda; the result is what
    // MsgBoxChoice must return for it.
    struct {
        int button;
        int result;
    } cases[] = {{0, 1}, {1, 2}, {2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QStringList captions;
        WhenShown([&](TfrmMsg* box) {
            QPushButton* buttons[] = {box->btnOk, box->btnCancel, box->btnIgnore};
            // A hidden button adds an empty string, so the one comparison of captions after the
            // call checks both visibility and text. They are collected before the press, which
            // ends the box.
            for (QPushButton* b : buttons)
                captions << (b->isVisible() ? b->text() : QString());
            // With three buttons the middle one is centred on 202, so half its width of 86 plus a
            // gap of 5 puts the third at 250.
            EXPECT_EQ(box->btnIgnore->x(), 202 + 43 + 5);
            Press(buttons[c.button]);
        });
        EXPECT_EQ(MsgBoxChoice("Save?", "Save", "Cancel", 3, 0, "Discard"), c.result);
        EXPECT_EQ(captions, (QStringList{"Save", "Cancel", "Discard"}));
    }
}

// Each caption shows whole (the third button's is bold), and the buttons stay apart and inside the box.
TEST(FormMsg, ButtonsAreAsWideAsTheirCaptions) {
    const QStringList cases[] = {
        {"OK", "Cancel", "Close without saving"},
        {"Save the project", "Keep working", "Close without saving"},
        {QString::fromUtf8("확인"), QString::fromUtf8("취소"), QString::fromUtf8("저장하지 않고 닫기")}};
    for (const QStringList& captions : cases) {
        SCOPED_TRACE(captions.join('|').toStdString());
        WhenShown([&](TfrmMsg* box) {
            // Holds the right edge of the previous button. The comparison is strict: a button at
            // 10 that is 86 wide gives 96, so the next must start at 97 or later.
            int right = 0;
            for (QPushButton* b : {box->btnOk, box->btnCancel, box->btnIgnore}) {
                EXPECT_TRUE(b->isVisible());
                // Measured with the button's own font, so a bold caption is held to its wider bold
                // size.
                EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text()))
                    << b->text().toStdString();
                EXPECT_GT(b->x(), right) << b->text().toStdString();
                right = b->x() + b->width();
            }
            EXPECT_LE(right, box->width());
            Press(box->btnCancel);
        });
        EXPECT_EQ(MsgBoxChoice("Save?", captions[0].toStdString(), captions[1].toStdString(), 3, 0,
                               captions[2].toStdString()),
                  TfrmMsg::mrCancel);
    }
}

// The single button is btnCancel with the given caption, while btnOk is hidden.
TEST(FormMsg, ShowMsgBoxHasOneCentredButton) {
    bool okHidden = false;
    int centre = 0;
    QString caption;
    WhenShown([&](TfrmMsg* box) {
        okHidden = box->btnOk->isHidden();
        centre = box->btnCancel->x() + box->btnCancel->width() / 2;
        caption = box->btnCancel->text();
        Press(box->btnCancel);
    });
    ShowMsgBox("Done.", "Close");
    EXPECT_TRUE(okHidden);
    EXPECT_EQ(centre, 202);
    EXPECT_EQ(caption, "Close");
}

// The delay is driven tick by tick: OK comes after the fifth tick of a 1,000 ms delay.
TEST(FormMsg, OkDelayEnablesAfterFifthTick) {
    std::vector<bool> enabled;
    int scale = 0;
    WhenShown([&](TfrmMsg* box) {
        box->Timer1->stop(); // the test is the clock
        scale = box->ElBiProgressBar1->maximum();
        // Taken before the first tick, so the vector ends with six entries: this one and one after
        // each of the five ticks. Only the last may be true.
        enabled.push_back(box->btnOk->isEnabled());
        for (int tick = 1; tick <= 5; ++tick) {
            box->Timer1Timer();
            enabled.push_back(box->btnOk->isEnabled());
        }
        EXPECT_EQ(box->ElBiProgressBar1->value(), 1000);
        // This press also relies on the delay being over, because a disabled button ignores clicks
        // and the box would stay open.
        Press(box->btnOk);
    });
    EXPECT_TRUE(MsgBoxOkCancel("Wait for it", "OK", "Cancel", 1, 1000));
    EXPECT_EQ(scale, 1000);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, true}));
}

TEST(FormMsg, DelayedBoxOfKindTwoClosesItselfWithOk) {
    // On its own timer: the modal loop ends when the delay has run out. A guard answers Cancel
    // should the box not close by itself.
    QTimer guard;
    // Being a local object, the guard stops when the test ends and cannot close the box of a later
    // test.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (frmMsg)
            frmMsg->done(TfrmMsg::mrCancel);
    });
    guard.start(10000);
    EXPECT_TRUE(MsgBoxOkCancel("Closing soon", "OK", "Cancel", 2, 400));
    // A single shot timer is inactive once it has fired, so an active guard proves the box closed
    // by itself.
    EXPECT_TRUE(guard.isActive());
}

TEST(FormMsg, WaitBoxWithProgressAndMarquee) {
    UpdateWaitMsg(-1, ""); // no box: nothing happens
    EXPECT_FALSE(IsMsgShowing());
    // Unlike the modal calls this one returns with the box open, so the test reads frmMsg directly
    // and must end the box itself with a negative position.
    ShowWaitMsg("Loading", "OK", "Cancel", 1, 200);
    ASSERT_TRUE(IsMsgShowing());
    EXPECT_FALSE(frmMsg->btnOk->isEnabled());
    EXPECT_FALSE(frmMsg->ElBiProgressBar1->isHidden());
    EXPECT_EQ(frmMsg->ElBiProgressBar1->maximum(), 200);
    UpdateWaitMsg(50, "Loading devices");
    EXPECT_EQ(frmMsg->ElBiProgressBar1->value(), 50);
    EXPECT_EQ(frmMsg->lbMsg->text(), "Loading devices");
    UpdateWaitMsg(-1, "");
    EXPECT_EQ(frmMsg, nullptr);
    EXPECT_FALSE(IsMsgShowing());

    ShowWaitMsg("Scanning", "OK", "Cancel", 6, 0);
    // Qt draws a progress bar whose minimum and maximum are both 0 as a busy indicator.
    EXPECT_EQ(frmMsg->ElBiProgressBar1->maximum(), 0); // a running marquee
    EXPECT_FALSE(frmMsg->ElBiProgressBar1->isHidden());
    // A modal box called meanwhile takes the wait box over and frees it at its end.
    TfrmMsg* waitBox = frmMsg;
    TfrmMsg* modalBox = nullptr;
    // The wait box is already visible, yet fn does not run early: the timer needs an event loop,
    // and none runs before the modal call below.
    WhenShown([&](TfrmMsg* box) {
        modalBox = box;
        Press(box->btnOk);
    });
    EXPECT_TRUE(MsgBoxOkCancel("Stop the scan?", "OK", "Cancel", 1, 0));
    // Both pointers are stale by now; only their addresses are compared, so neither may be
    // dereferenced here.
    EXPECT_EQ(modalBox, waitBox);
    EXPECT_EQ(frmMsg, nullptr);
}

TEST(FormMsg, ModelessButtonsReportThroughHandlers) {
    ShowWaitMsg("Moving", "OK", "Stop", 7, 0);
    int stops = 0;
    SetMsgButtonHandlers([&] { ++stops; }, nullptr);
    Press(frmMsg->btnCancel);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(IsMsgShowing()); // the handler decides; the box stays
    // Ends the box while stops still exists, since the handler holds a reference to it.
    UpdateWaitMsg(-1, "");
}

TEST(FormMsg, TextDragsTheBox) {
    ShowWaitMsg("Drag me", "OK", "Cancel", 1, 10);
    const QPoint before = frmMsg->pos();
    QTest::mousePress(frmMsg->lbMsg, Qt::LeftButton, {}, {10, 10});
    // The event names no button as its cause but lists the left one as held, which marks it as a
    // drag. From the press at (10, 10) to (40, 30) the pointer travels (30, 20), and the box must
    // move by just that.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), frmMsg->lbMsg->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(frmMsg->lbMsg, &move);
    QTest::mouseRelease(frmMsg->lbMsg, Qt::LeftButton, {}, {40, 30});
    EXPECT_EQ(frmMsg->pos() - before, QPoint(30, 20));
    UpdateWaitMsg(-1, "");
}

TEST(FormMsg, JapaneseTakesItsFont) {
    QTemporaryDir dir;
    QFile f(dir.filePath("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The Korean entry sits in another section and must be passed over. The wanted line has a
    // lower case key and spaces around the equals sign, which must not end up in the value.
    f.write("[Other]\nLanguage=Korean\n[config]\nlanguage = Japanese\n");
    f.close();
    const QByteArray kept = qgetenv("QV_BIN_DIR");
    qputenv("QV_BIN_DIR", dir.path().toUtf8()); // the program folder of this run
    ShowWaitMsg("Wait", "OK", "Cancel", 1, 10);
    EXPECT_EQ(frmMsg->FLanguage, "Japanese");
    for (QWidget* w : frmMsg->findChildren<QWidget*>())
        EXPECT_EQ(w->font().families().value(0), "Yu Gothic UI") << w->objectName().toStdString();
    UpdateWaitMsg(-1, "");
    qputenv("QV_BIN_DIR", kept);

    // A new box after the folder is switched back must not keep the Japanese font of the one
    // before.
    ShowWaitMsg("Wait", "OK", "Cancel", 1, 10);
    EXPECT_NE(frmMsg->btnOk->font().families().value(0), "Yu Gothic UI");
    UpdateWaitMsg(-1, "");
}

TEST(FormMsg, Screenshot) {
    ShowWaitMsg("<b>Connecting</b><br>to the field devices on COM3 …<br><font color=navy>연결 중</font>", "OK",
                "Cancel", 3, 100);
    // ShowWaitMsg takes only two captions, so the third button is filled and shown by hand for the
    // picture.
    frmMsg->btnIgnore->setText(QString::fromUtf8("나가기"));
    frmMsg->btnIgnore->show();
    UpdateWaitMsg(40, "");
    // QPixmap::save does not create missing folders, so the path has to exist first.
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    EXPECT_TRUE(frmMsg->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/msgbox.png")));
    UpdateWaitMsg(-1, "");
}
