// The login dialog: its fields at the start, Enter from the user id to the password and from the
// password to OK, the texts of the languages, the focus colours, and a password that leaves the
// dialog only once, to its caller, and reaches no trace line.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "../../common/TraceListener.h"
#include "../pinz/PinzHost.h"
#include "ClsLocals.h"
#include "FormLogin.h"

namespace {

// Mixes case, digits, signs and a blank, so it is unlikely to occur in a trace line by chance. Its
// 15 characters have to show as 15 stars.
constexpr const char* Secret = "Pl@nt-s3cret 42";

// Gives the position in Files, which is what LoadLanguage takes, or -1 when no language has that
// display name.
int LanguageIndex(const TClsLocals& locals, const std::string& name) {
    for (int i = 0; i < locals.Files().count; ++i)
        if (locals.Files()[i].DisplayName == name)
            return i;
    return -1;
}

TEST(Login, OpensWithAnEmptyPasswordAndEnterLeadsToOk) {
    THostApp app;
    // Created before the form, so that lines written while the form is being built are searched
    // for the password too.
    TTraceListener listener;
    TfrmLogin form;
    EXPECT_EQ(form.UserId(), "admin");
    EXPECT_TRUE(form.MaskEdit2->text().isEmpty());
    EXPECT_EQ(form.MaskEdit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.size(), QSize(599, 264));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);

    std::string steps;
    // exec blocks until the dialog closes, so the whole dialogue with it is queued beforehand. The
    // steps are noted in a string and compared afterwards.
    QTimer::singleShot(0, [&] {
        form.activateWindow();
        form.MaskEdit1->setFocus();
        form.MaskEdit1->clear();
        // With an empty user id Enter must not move on; the focus stays until something has been
        // typed.
        QTest::keyClick(form.MaskEdit1, Qt::Key_Return);
        steps += form.focusWidget() == form.MaskEdit1 ? "stays " : "moved ";
        QTest::keyClicks(form.MaskEdit1, "operator");
        QTest::keyClick(form.MaskEdit1, Qt::Key_Return);
        steps += form.focusWidget() == form.MaskEdit2 ? "password " : "user ";
        QTest::keyClicks(form.MaskEdit2, Secret);
        steps += form.MaskEdit2->displayText() == QString(int(strlen(Secret)), '*') ? "stars " : "shown ";
        QTest::keyClick(form.MaskEdit2, Qt::Key_Return);
    });
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(steps, "stays password stars ");
    EXPECT_EQ(form.UserId(), "operator");
    // The order of these checks matters: the first call hands the password over and empties the
    // edit, the second finds nothing. The undo history has to go as well, or an undo could bring
    // the text back.
    EXPECT_EQ(form.TakePassword(), Secret);
    EXPECT_TRUE(form.MaskEdit2->text().isEmpty()) << "handed over once";
    EXPECT_FALSE(form.MaskEdit2->isUndoAvailable());
    EXPECT_TRUE(form.TakePassword().isEmpty());
    for (const std::string& line : listener.Drain())
        EXPECT_EQ(line.find(Secret), std::string::npos) << line;
}

TEST(Login, TheButtonsAnswerOkAndCancel) {
    THostApp app;
    TfrmLogin form;
    // Here LMDButton2 accepts and LMDButton1 cancels, whereas LMDButton2 is the cancelling button
    // of the interface chooser. Each queued click serves the one exec that follows it.
    QTimer::singleShot(0, [&] { form.LMDButton2->click(); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    QTimer::singleShot(0, [&] {
        form.MaskEdit2->setText(Secret);
        form.LMDButton1->click();
    });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    QTimer::singleShot(0, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
}

TEST(Login, AnEditWithTheFocusIsYellowWithItsTextSelected) {
    THostApp app;
    TProgramFolder folder;
    TClsLocals locals(0, folder.Path() + "/");
    locals.LoadLanguage(LanguageIndex(locals, "English"));
    TfrmLogin form;
    form.SetTexts(&locals);
    form.show();
    form.activateWindow();
    // Focus events reach only an active window, so without this wait the colour checks could fail
    // for reasons outside the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.MaskEdit1->setFocus();
    // The selection is waited for, as it may come after the focus change; the colours below are
    // read at once and so have to change with the focus itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.MaskEdit1->selectedText() == "admin"; }));
    EXPECT_EQ(form.MaskEdit1->palette().color(QPalette::Base), QColor(255, 255, 160));
    EXPECT_EQ(form.MaskEdit2->palette().color(QPalette::Base), QColor(Qt::white));
    form.MaskEdit2->setFocus();
    EXPECT_EQ(form.MaskEdit1->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(form.MaskEdit2->palette().color(QPalette::Base), QColor(255, 255, 160));
    QTest::keyClicks(form.MaskEdit2, Secret);
    const QImage shown = form.grab().toImage();
    QDir().mkpath(QV_SCREENSHOT_DIR);
    // Compares two points of the same column near the top and bottom edges of the 264 pixels of
    // height, and asks for more than 20 grey levels between them.
    shown.save(QV_SCREENSHOT_DIR "/login.png");
    // The gradient runs from a light top to a darker bottom.
    EXPECT_GT(qGray(shown.pixel(300, 3)), qGray(shown.pixel(300, 258)) + 20);
}

TEST(Login, TakesItsTextsFromTheMainSection) {
    THostApp app;
    TProgramFolder folder;
    TClsLocals locals(0, folder.Path() + "/");
    TfrmLogin form;
    // Null is a permitted argument and leaves each caption as designed.
    form.SetTexts(nullptr);
    EXPECT_EQ(form.Label1->text(), "Login") << "without texts the designed captions stay";
    struct TCase {
        const char* Language;
        QStringList Expected; // Label1, Label2, login, cancel
    };
    // Both languages go through the same form one after the other, so SetTexts has to replace
    // texts set earlier, not just fill in the designed ones.
    for (const TCase& c : {TCase{"English", {"User ID", "Password", "Login", "Cancel"}},
                           TCase{"Korean",
                                 {QString::fromUtf8("사용자 ID"), QString::fromUtf8("비밀번호"),
                                  QString::fromUtf8("로그인"), QString::fromUtf8("취    소")}}}) {
        locals.LoadLanguage(LanguageIndex(locals, c.Language));
        form.SetTexts(&locals);
        EXPECT_EQ((QStringList{form.Label1->text(), form.Label2->text(), form.LMDButton2->text(),
                               form.LMDButton1->text()}),
                  c.Expected)
            << c.Language;
    }
}

} // namespace
