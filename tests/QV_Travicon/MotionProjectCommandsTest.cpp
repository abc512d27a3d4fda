// The File group's commands on the real host of the motion edition: the save question and its
// answers, the file dialogs, the caption of the host's window and the close request, with a drive
// in the host's tree saved into the project and read back by the host's own project closures.
#include <QCoreApplication>
#include <QToolButton>

#include "ClsVXProjectFile.h"
#include "MotionMainHost.h"

namespace {

using MotionProjectFileCommands = TMotionMainHost;

TEST_F(MotionProjectFileCommands, NewAndOpenOnAModifiedProjectFollowTheAnswer) {
    struct TCase {
        const char* What;
        bool Open;
        std::vector<int> Answers;
        std::vector<std::string> DialogAnswers; // "" cancels the dialog
        bool Done;                              // the command was carried out
        int DevicesAfter;
        int DialogsShown;
    };
    const std::string saved = Path("saved.vxp");
    const TCase cases[] = {
        {"New, Cancel keeps everything", false, {2}, {}, false, 1, 0},
        {"New, the third button drops the changes", false, {5}, {}, true, 0, 0},
        {"New, OK saves first", false, {1}, {saved}, true, 0, 1},
        {"New, OK with the Save dialog cancelled ends the command", false, {1}, {""}, false, 1, 1},
        {"Open, Cancel asks for no file", true, {2}, {}, false, 1, 0},
        {"Open, the third button with the file dialog cancelled changes nothing",
         true,
         {5},
         {""},
         false,
         1,
         1},
        {"Open, the inner question cancelled ends the load", true, {5, 2}, {saved}, false, 1, 1},
    };
    // A file to open, holding no devices.
    ASSERT_TRUE(Vx->ProjectFile().Save(saved));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (Devices() == 0)
            AddDrive();
        Vx->ProjectFile().Clear();
        Vx->MarkModified(nullptr);
        EXPECT_EQ(Caption(), "opKinara - [*]");
        Dialogs.clear();
        DialogAnswers = c.DialogAnswers;
        // The inner question of a load comes after the file dialog.
        std::shared_ptr<std::vector<std::string>> asked;
        if (c.Open && c.Answers.size() > 1) {
            asked = AnswerQuestions({c.Answers.front()});
            AfterDialog = [&] { AnswerQuestions({c.Answers.begin() + 1, c.Answers.end()}, asked); };
        } else {
            asked = AnswerQuestions(c.Answers);
        }
        const bool done = c.Open ? Vx->btnProjectOpenClick() : Vx->btnProjectNewClick();
        EXPECT_EQ(done, c.Done);
        EXPECT_EQ(asked->size(), c.Answers.size());
        if (!asked->empty()) {
            EXPECT_NE(asked->front().find(T(65)), std::string::npos) << asked->front();
        }
        EXPECT_EQ(Devices(), c.DevicesAfter);
        EXPECT_EQ(TreeRows() > 0, c.DevicesAfter > 0) << "the host's tree goes with the tool's devices";
        EXPECT_EQ(int(Dialogs.size()), c.DialogsShown);
        EXPECT_EQ(Vx->FModified, !c.Done);
        EXPECT_EQ(Caption(), c.Done ? "opKinara - []" : "opKinara - [*]");
    }
}

TEST_F(MotionProjectFileCommands, SaveAndSaveAsChooseTheirDialogAndTheHostsSectionsComeBack) {
    AddDrive();
    // Save of a new project: the Save dialog, no name proposed.
    const std::string first = Path("first.vxp");
    DialogAnswers = {first};
    ASSERT_TRUE(Vx->btnProjectSaveClick());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0], "save|" + T(105) + "||");
    EXPECT_EQ(Caption(), "opKinara - [" + first + "]");
    EXPECT_TRUE(Vx->btnBrowse->isEnabled());
    // The frame, then the host's sections as the host writes them.
    EXPECT_EQ(SectionsOf(first), (std::vector<std::string>{"Project", "System", "UserTag", "UIList",
                                                           "WorkSpace", "General", "DAQList"}));
    EXPECT_EQ(TVXProjectFile::StoredPath(), first);
    // Saved again: no dialog.
    Vx->MarkModified(nullptr);
    EXPECT_EQ(Caption(), "opKinara - [" + first + "*]");
    ASSERT_TRUE(Vx->btnProjectSaveClick());
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Caption(), "opKinara - [" + first + "]");
    // Save As offers the file's name in the last folder.
    const std::string second = Path("second.vxp");
    DialogAnswers = {second};
    ASSERT_TRUE(Vx->btnSaveasPrjClick());
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1], "save|" + T(403) + "|" + Folder->Path() + "|first.vxp");
    // Its file deleted, Save shows the dialog with the old folder.
    fs::remove(second);
    DialogAnswers = {""};
    EXPECT_FALSE(Vx->btnProjectSaveClick());
    ASSERT_EQ(Dialogs.size(), 3u);
    EXPECT_EQ(Dialogs[2], "save|" + T(105) + "|" + Folder->Path() + "|" + Folder->Path());
    EXPECT_EQ(Vx->ProjectFile().FileName(), second) << "a cancelled dialog changes nothing";

    // New clears the tool's devices and the host's tree; the file brings the drive back.
    ASSERT_TRUE(Vx->btnProjectNewClick());
    EXPECT_EQ(Devices(), 0);
    EXPECT_EQ(TreeRows(), 0);
    EXPECT_FALSE(Vx->btnBrowse->isEnabled());
    EXPECT_EQ(Caption(), "opKinara - []");
    ASSERT_TRUE(Vx->LoadProject(first));
    EXPECT_EQ(Devices(), 1);
    EXPECT_GT(TreeRows(), 0);
    EXPECT_EQ(Caption(), "opKinara - [" + first + "]");
    EXPECT_TRUE(Vx->btnBrowse->isEnabled());
    // The folder command hands the file's path to the file manager.
    std::vector<std::string> shown;
    Vx->ShowInFolder = [&](const std::string& path) { shown.push_back(path); };
    Vx->btnBrowseClick();
    EXPECT_EQ(shown, std::vector<std::string>{first});
    fs::create_directories(QV_KEPT_DIR);
    fs::copy_file(first, fs::path(QV_KEPT_DIR) / "motion_project.vxp", fs::copy_options::overwrite_existing);
}

TEST_F(MotionProjectFileCommands, AFailedOpenTellsTheUserAndKeepsTheProject) {
    AddDrive();
    std::ofstream(Path("broken.vxp")) << "<opKinara><Project";
    for (const std::string& path : {Path("missing.vxp"), Path("broken.vxp")}) {
        SCOPED_TRACE(path);
        const auto told = AnswerQuestions({2});
        EXPECT_FALSE(Vx->LoadProject(path));
        ASSERT_EQ(told->size(), 1u);
        EXPECT_NE(told->front().find(path), std::string::npos) << told->front();
        EXPECT_EQ(Devices(), 1);
        EXPECT_GT(TreeRows(), 0);
    }
}

// A project named on the command line opens with its name in the caption, once the host's start-up
// has set its own; one that does not exist is named in a message and the new project stays.
TEST_F(MotionProjectFileCommands, TheCommandLinesProjectOpensNamedAndAMissingOneIsSaid) {
    AddDrive();
    const std::string saved = Path("start.vxp");
    DialogAnswers = {saved};
    ASSERT_TRUE(Vx->btnProjectSaveClick());
    Arguments = {"-popkinara", saved};
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Caption(), "opKinara - [" + saved + "]") << "the host's start-up is over";
    EXPECT_EQ(Devices(), 1);

    const std::string missing = Path("gone.vxp");
    Arguments = {"-popkinara", missing};
    const auto told = AnswerQuestions({TfrmMsg::mrOk});
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting && told->size() == 1; }));
    EXPECT_EQ(told->front(), "The project named on the command line does not exist: " + missing);
    EXPECT_EQ(Devices(), 0);
}

TEST_F(MotionProjectFileCommands, TheCloseRequestDisconnectsThenAsks) {
    struct TCase {
        const char* What;
        bool Modified;
        std::vector<int> Answers;
        std::vector<std::string> DialogAnswers;
        bool MayClose;
    };
    const TCase cases[] = {
        {"modified, Cancel", true, {2}, {}, false},
        {"modified, OK with the Save dialog cancelled", true, {1}, {""}, false},
        {"modified, OK saves", true, {1}, {Path("closing.vxp")}, true},
        {"modified, the third button", true, {5}, {}, true},
        {"unmodified", false, {}, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (Devices() == 0)
            AddDrive();
        Vx->ProjectFile().Clear();
        Vx->UpdateCaption(c.Modified);
        DialogAnswers = c.DialogAnswers;
        const auto asked = AnswerQuestions(c.Answers);
        EXPECT_EQ(Vx->OnCloseRequest(), c.MayClose);
        EXPECT_EQ(asked->size(), c.Answers.size());
        EXPECT_EQ(Host->Main().connectState, 0) << "disconnected first";
        EXPECT_EQ(Devices(), c.MayClose ? 0 : 1);
        if (c.MayClose) {
            EXPECT_EQ(Vx->ProjectFile().FileName(), "");
        }
    }
    EXPECT_TRUE(fs::exists(Path("closing.vxp")));
}

} // namespace
