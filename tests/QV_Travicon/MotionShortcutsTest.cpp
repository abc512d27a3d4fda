// The application-wide shortcut keys of the motion window typed on the real host's window (left
// and right Ctrl told apart by their native keys), the Help command's manual per language (or the
// message naming where it is looked for), and the NC tab's buttons with their message-window lines.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

#include "ClsLocals.h"
#include "MotionMainHost.h"

namespace {

constexpr quint32 LeftCtrl = 0xffe3, RightCtrl = 0xffe4; // the X11 key symbols

class MotionShortcuts : public TMotionMainHost {
protected:
    void SetUp() override {
        TMotionMainHost::SetUp();
        if (HasFatalFailure())
            return;
        Window = &Host->Main();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
        // The host's own F1 command opens its guide; only the motion window's is watched here.
        Host->Main().actHelp->setEnabled(false);
        Vx->OpenDocument = [this](const std::string& path) { Opened.push_back(path); };
    }
    // Types the key with the Ctrl key of that native key held (0: none).
    void Type(Qt::Key key, quint32 ctrl) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Window;
        const auto sendCtrl = [&](QEvent::Type type) {
            QKeyEvent e(type, Qt::Key_Control,
                        type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier,
                        ctrl == LeftCtrl ? 37 : 105, ctrl, 0);
            QApplication::sendEvent(target, &e);
        };
        if (ctrl)
            sendCtrl(QEvent::KeyPress);
        // The key itself, whose press the application first offers as a shortcut (the test's key
        // functions would press a Ctrl key of their own).
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, mods);
            QApplication::sendEvent(target, &e);
        }
        if (ctrl)
            sendCtrl(QEvent::KeyRelease);
        EXPECT_FALSE(Vx->LeftCtrlDown()) << "released";
    }
    QWidget* Window = nullptr;
    std::vector<std::string> Opened;
};

TEST_F(MotionShortcuts, OnlyTheLeftCtrlKeyAndAnEnabledButtonRunTheFileCommands) {
    struct TCase {
        const char* What;
        Qt::Key Key;
        quint32 Ctrl;
        bool SaveEnabled, Locked;
        std::string Dialog; // the file dialog the command shows, empty: none
    };
    const std::string saveTitle = T(105), saveAsTitle = T(403);
    const TCase cases[] = {
        {"left Ctrl+S saves", Qt::Key_S, LeftCtrl, true, false, "save|" + saveTitle + "||"},
        {"right Ctrl+S does nothing", Qt::Key_S, RightCtrl, true, false, ""},
        {"S alone does nothing", Qt::Key_S, 0, true, false, ""},
        {"left Ctrl+S with Save disabled", Qt::Key_S, LeftCtrl, false, false, ""},
        {"left Ctrl+O opens", Qt::Key_O, LeftCtrl, true, false, "open|"},
        {"left Ctrl+O while the project buttons are locked", Qt::Key_O, LeftCtrl, true, true, ""},
        {"F12 saves as", Qt::Key_F12, 0, true, false, "save|" + saveAsTitle + "|"},
        {"F12 with left Ctrl held does nothing", Qt::Key_F12, LeftCtrl, true, false, ""},
        {"F12 with right Ctrl held saves as", Qt::Key_F12, RightCtrl, true, false,
         "save|" + saveAsTitle + "|"},
        {"F12 while locked", Qt::Key_F12, 0, true, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Dialogs.clear();
        DialogAnswers = {""}; // every dialog cancelled
        Vx->SetProjectButtonsLocked(c.Locked);
        Vx->btnProjectSave->setEnabled(c.SaveEnabled);
        Type(c.Key, c.Ctrl);
        if (c.Dialog.empty()) {
            EXPECT_TRUE(Dialogs.empty()) << Dialogs.front();
        } else {
            ASSERT_EQ(Dialogs.size(), 1u);
            EXPECT_EQ(Dialogs[0].substr(0, c.Dialog.size()), c.Dialog);
        }
    }
    Vx->SetProjectButtonsLocked(false);
    Vx->btnProjectSave->setEnabled(true);
    // New on an unmodified project: the drive goes, only by the left Ctrl key.
    AddDrive();
    Vx->UpdateCaption(false);
    Type(Qt::Key_N, RightCtrl);
    EXPECT_EQ(Devices(), 1);
    Type(Qt::Key_N, LeftCtrl);
    EXPECT_EQ(Devices(), 0);
    EXPECT_TRUE(Opened.empty());
}

TEST_F(MotionShortcuts, F1OpensTheManualOfTheLanguageWhenItIsThere) {
    const auto languageIndex = [&](const std::string& name) {
        const TTList<TLocalFile>& files = Vx->FLocals->Files();
        for (int i = 0; i < files.count; ++i)
            if (files[i].DisplayName == name)
                return i;
        return -1;
    };
    ASSERT_GE(languageIndex("Korean"), 0);
    ASSERT_GE(languageIndex("English"), 0);
    // Missing: nothing opens, and a message says so and where the manual is looked for.
    const auto seen = AnswerQuestions({TfrmMsg::mrOk, TfrmMsg::mrOk});
    Type(Qt::Key_F1, 0);
    Vx->btnHelp->click();
    EXPECT_TRUE(Opened.empty());
    const std::string where = Folder->File("document/ZRX-opKinaraU1-V1.6-US_W.pdf");
    EXPECT_EQ(*seen, std::vector<std::string>(2, "The manual is not installed: it is looked for at " + where));
    // The folder and file names spelled otherwise than the program asks for them.
    Folder->Write("Document/zrx-opkinarau1-v1.6-kr_w.pdf", "%PDF-1.4 kr");
    Folder->Write("Document/ZRX-opKinaraU1-V1.6-US_W.PDF", "%PDF-1.4 us");
    struct TCase {
        const char* Language;
        const char* File;
    };
    for (const TCase& c : {TCase{"Korean", "zrx-opkinarau1-v1.6-kr_w.pdf"},
                           TCase{"English", "ZRX-opKinaraU1-V1.6-US_W.PDF"}}) {
        SCOPED_TRACE(c.Language);
        Vx->FLocals->LoadLanguage(languageIndex(c.Language));
        ASSERT_EQ(Vx->FLocals->Language(), c.Language);
        Opened.clear();
        Type(Qt::Key_F1, 0);
        Type(Qt::Key_F1, LeftCtrl); // not with left Ctrl held
        Vx->btnHelp->click();
        EXPECT_EQ(Opened, std::vector<std::string>(2, Folder->File(std::string("Document/") + c.File)));
    }
}

TEST_F(MotionShortcuts, TheNCButtonsLogTheirLinesAndConfigShowsItsWindow) {
    const struct {
        QToolButton* Button;
        std::vector<std::string> Lines;
    } cases[] = {
        {Vx->btnNCStart, {"초기화가 필요합니다."}},
        {Vx->btnNCInit, {"초기화를 시작합니다.", "no NC controller exists"}},
        {Vx->btnNCStop, {"no NC controller exists"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button->objectName().toStdString());
        const std::string before = Host->MessageText();
        c.Button->click();
        const std::string added = Host->MessageText().substr(before.size());
        std::size_t at = 0;
        for (const std::string& line : c.Lines) {
            at = added.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << " in\n" << added;
        }
    }
    QSize size;
    QString title;
    OnNextModal([&](QWidget* modal) {
        size = modal->size();
        title = modal->windowTitle();
        modal->grab().save(QString(QV_SCREENSHOT_DIR) + "/motion_nc_config.png");
        modal->close();
    });
    Vx->btnNCConfig->click();
    EXPECT_EQ(title, "NC Config");
    EXPECT_EQ(size, QSize(1277, 769));
}

} // namespace
