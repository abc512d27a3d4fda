// A new project through the project wizard: the choice dialog, the wizard library of the program
// folder with the context it is handed, and what Execute answers; the new-project dialog itself.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../pinz/PinzHost.h"
#include "ClsPrjWizard.h"
#include "FormMySystem.h"
#include "FormProjectNew.h"
#include "ProjectFixture.h"

namespace fs = std::filesystem;

namespace {
class PrjWizard : public ProjectTest {
protected:
    // Everything below reads Host, so the base setup and Start() come first.
    void SetUp() override {
        ProjectTest::SetUp();
        Start();
        Wizard.LibraryTree = Host->Main->LibraryTree;
        // The status panel and the message window stand in for two trees. Only their addresses are
        // compared, and different ones let a swapped pair show up.
        Wizard.IOListTree = Host->Main->StatusPanel;
        Wizard.ViewListTree = Host->Main->MessageWindow;
        Wizard.DeviceTree = Host->Main->DeviceTree;
        Wizard.TagTree = Host->Tags->Tree();
        Wizard.Locals = Host->System->Locals.get();
        Wizard.PinzFiles = &Host->System->Files;
        Wizard.PinzMgr = &Host->System->Tree->PinzMgr();
    }
    // Runs Execute while act works the dialog.
    int Run(std::function<void(TfrmProjectNew&)> act) {
        bool shown = false;
        // Registered before Execute(), which does not return until its dialog is closed. Capturing
        // shown by reference works because Execute() ends before this method does.
        OnNextModal([&, act](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmProjectNew*>(modal);
            shown = dialog != nullptr;
            if (dialog)
                act(*dialog);
            else
                modal->close();
        });
        const int result = Wizard.Execute(Host->Main->Main.get());
        EXPECT_TRUE(shown) << "the choice was offered";
        return result;
    }
    static void Pick(TfrmProjectNew& dialog, int row, bool twice) {
        QListWidget* list = dialog.LMDImageListBox1;
        // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to
        // the list.
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice) // the press of a double-click lands on the row first
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    TPrjWizard Wizard;
};
} // namespace

TEST_F(PrjWizard, WithoutTheLibraryTheAnswerIsZeroAndNoDialogShows) {
    EXPECT_EQ(TPrjWizard::LibraryPath(), "");
    // Called directly, because Run() fails when no dialog appears.
    EXPECT_EQ(Wizard.Execute(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PrjWizard, CancelLeavesTheProjectAndEmptyProjectAnswersZero) {
    // Without a library Execute() would answer 0 and show no dialog. The 1 is Connect's answer,
    // which plays no part here as the wizard is not loaded.
    TProjectProbes::AddWizard(Folder->Path(), 1);
    TProjectInfo* before = Project().GetProjectInfo();
    EXPECT_EQ(Run([](TfrmProjectNew& d) { d.LMDButton2->click(); }), -1);
    EXPECT_EQ(Project().GetProjectInfo(), before);
    EXPECT_TRUE(Only(CallLogTake(), "QVprjWizard").empty()) << "the wizard was not loaded";
    EXPECT_EQ(Run([](TfrmProjectNew& d) {
                  // OK is disabled until a row has been clicked, so the pick has to come first.
                  Pick(d, TfrmProjectNew::EmptyProject, false);
                  d.btnOk->click();
              }),
              0);
    EXPECT_TRUE(Only(CallLogTake(), "QVprjWizard").empty());
}

TEST_F(PrjWizard, WizardGetsTheContextAndItsConnectDecidesOneOrTwo) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE("Connect answers " + std::to_string(answer));
        const std::string library = TProjectProbes::AddWizard(Folder->Path(), answer);
        // Both logs are emptied so that the second round does not count entries of the first.
        CallLogTake();
        CallLogForget();
        const int result = Run([](TfrmProjectNew& d) {
            Pick(d, TfrmProjectNew::ProjectWizard, false);
            d.btnOk->click();
        });
        // Connect's 0 becomes 1 and its 1 becomes 2, which keeps both apart from 0 for an empty
        // project and -1 for cancel.
        EXPECT_EQ(result, answer ? 2 : 1);
        const std::vector<std::string> log = CallLogTake();
        EXPECT_EQ(Only(log, "QVprjWizard Create parent=- type=5 noform=0").size(), 1u);
        ASSERT_EQ(Codes(log, "QVprjWizard"), std::vector<int>{0});
        EXPECT_EQ(Only(log, "QVprjWizard#0 Connect 0").size(), 1u);
        EXPECT_EQ(Only(log, "QVprjWizard#0 Delete").size(), 1u);
        const std::string start = CallLogKept("QVprjWizard code 0");
        // The log holds the pointer as a decimal number, so the address is turned into the same
        // form. The context handed over is the TPrjWizard object itself.
        EXPECT_NE(start.find("p3=" + std::to_string(reinterpret_cast<intptr_t>(&Wizard))), std::string::npos);
        // Reads the object as a plain array of pointers. This fixes its layout: the eight pointers
        // must be its first members, in the order of expected, with nothing before them.
        const auto* context = reinterpret_cast<void* const*>(&Wizard);
        const void* expected[8] = {Host->Main->LibraryTree,   Host->Main->StatusPanel,
                                   Host->Main->MessageWindow, Host->Main->DeviceTree,
                                   Host->Tags->Tree(),        Host->System->Locals.get(),
                                   &Host->System->Files,      &Host->System->Tree->PinzMgr()};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(context[i], expected[i]) << "pointer " << i;
        // The library has to be unloaded by the time Execute() returns, whichever answer Connect
        // gave.
        EXPECT_FALSE(IsMapped(library)) << "no wizard code stays";
    }
}

TEST_F(PrjWizard, DialogOffersOkOnlyAfterAClickAndADoubleClickChoosesTheWizard) {
    TfrmProjectNew dialog(Host->Main->Main.get());
    // show() returns at once, unlike exec(), so the test can work the dialog line by line.
    dialog.show();
    // No row is chosen beforehand: -1 stands for no choice and keeps OK disabled.
    EXPECT_EQ(dialog.ChosenIndex(), -1);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    ASSERT_EQ(dialog.LMDImageListBox1->count(), 2);
    EXPECT_EQ(dialog.LMDImageListBox1->item(0)->text().toStdString(), "빈 프로젝트");
    EXPECT_EQ(dialog.LMDImageListBox1->visualItemRect(dialog.LMDImageListBox1->item(0)).height(),
              TfrmProjectNew::ItemHeight);
    Pick(dialog, TfrmProjectNew::EmptyProject, false);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    EXPECT_EQ(dialog.ChosenIndex(), 0);
    // The double-click alone accepts the dialog; OK is not pressed. The choice moves from row 0 to
    // row 1.
    Pick(dialog, TfrmProjectNew::ProjectWizard, true);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenIndex(), 1);
    EXPECT_FALSE(dialog.isVisible());
}
