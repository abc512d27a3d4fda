// The main window as the program builds it: its creation and start-up timer, the texts, the
// settings it reads and writes, the caption states, the close question, the About box and the
// creation path of a new analysis window.
#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "ClsIniFile.h"
#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsWorkSpaceManager.h"
#include "FormMsg.h"
#include "FormWindows.h"
#include "LanguageWalk.h"
#include "LensFixture.h"
#include "LensTrendRig.h"

namespace lens {

namespace {

int ImageOf(const QToolButton* button) {
    return button->property("ImageIndex").toInt();
}

std::string TitleOf(const QWidget* w) {
    return w->windowTitle().toStdString();
}

} // namespace

TEST_F(LensShellMainWindow, CreationTakesSettingsTextsAndPanelsAndTheStartUpTimerTheWorkSpaces) {
    Folder->WriteConfig("[Config]\nLanguage=English\n[GraphColor]\n0=clRed\n1=clLime\n");
    auto main = std::make_unique<TfrmMain>(RecordingSplash());
    // Before the window shows: settings, texts and panels, no work spaces yet.
    EXPECT_EQ(main->Session.Config.GraphColors.count, 2);
    EXPECT_EQ(main->Session.TitleText, "Data Analysis");
    EXPECT_EQ(TitleOf(main.get()), "Data Analysis");
    EXPECT_EQ(main->pgMainMenu->tabText(0).toStdString(), "File");
    EXPECT_EQ(main->pgMainMenu->tabText(1).toStdString(), "Database");
    EXPECT_EQ(main->btnNewProject->text().toStdString(), "New");
    EXPECT_EQ(main->LMDSpeedButton10->text().toStdString(), "Graph")
        << "the trend chart's button takes text 12";
    EXPECT_EQ(TitleOf(main->pnlScreens), "Analysis Window");
    EXPECT_EQ(main->frmWindows->vst->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
              "Window");
    EXPECT_EQ(main->pnlScreens->widget(), main->frmWindows);
    EXPECT_EQ(main->Edit1->pos(), QPoint(-100, -100));
    EXPECT_FALSE(main->actSpaceDel->isEnabled());
    EXPECT_FALSE(main->btnSaveProject->isEnabled());
    EXPECT_EQ(ImageOf(main->btnSaveProject), biSaveOff);
    EXPECT_EQ(ImageOf(main->btnDBGrid), biDBGridOff);
    EXPECT_EQ(main->WorkSpaces, nullptr);
    EXPECT_EQ(main->frmWindows->Tree()->rowCount(), 0);
    EXPECT_EQ(main->btnVer->text().toStdString(), "Version");
    EXPECT_TRUE(main->LMDSpeedButton8->isEnabled()) << "the spreadsheet's class is registered";
    EXPECT_FALSE(main->LogoStream.data().isEmpty());

    bool started = false;
    QObject::connect(main.get(), &TfrmMain::StartupFinished, [&] { started = true; });
    main->show();
    EXPECT_FALSE(started) << "the start-up timer runs after the window shows";
    ASSERT_TRUE(WaitUntil([&] { return started; }));
    EXPECT_EQ(main->btnVer->text().toStdString(), TfrmMain::VersionText);
    ASSERT_NE(main->WorkSpaces, nullptr);
    EXPECT_EQ(main->WorkSpaces->GetBox(0), main->LMDScrollBox1);
    ASSERT_EQ(main->frmWindows->Tree()->rowCount(), 1);
    EXPECT_EQ(main->frmWindows->Tree()->index(0, 0).data().toString().toStdString(), "Analysis Space");
    EXPECT_FALSE(main->Session.Modified()) << "starting changes nothing";
    EXPECT_EQ(main->Session.PendingFiles.count, 0) << "no command line, no file";
}

TEST_F(LensShellMainWindow, SetModifiedMarksTheCaptionAndEnablesSaveOnce) {
    StartMain();
    EXPECT_EQ(TitleOf(Main.get()), "Data Analysis");
    Main->SetModified(0);
    EXPECT_EQ(TitleOf(Main.get()), "Data Analysis - *");
    EXPECT_TRUE(Main->btnSaveProject->isEnabled());
    EXPECT_EQ(ImageOf(Main->btnSaveProject), biSave);
    Main->setWindowTitle("changed by hand");
    Main->SetModified(0);
    EXPECT_EQ(TitleOf(Main.get()), "changed by hand") << "a second call changes nothing";
    Main->Session.SetSaved("/data/plant.qlp");
    EXPECT_EQ(TitleOf(Main.get()), "Data Analysis - [/data/plant.qlp]");
    EXPECT_FALSE(Main->btnSaveProject->isEnabled());
    EXPECT_EQ(ImageOf(Main->btnSaveProject), biSaveOff);
    Main->SetModified(0);
    EXPECT_EQ(TitleOf(Main.get()), "Data Analysis - [/data/plant.qlp*]");
}

TEST_F(LensShellMainWindow, TheCloseQuestionSavesCancelsOrClosesWithoutSaving) {
    const struct {
        const char* What;
        const char* Button;
        bool Closed;
        bool SaveDialog;
    } cases[] = {
        {"save, for a project without a file: the save dialog, cancelled, still closes", "btnOk", true, true},
        {"cancel keeps the window", "btnCancel", false, false},
        {"close without saving", "btnIgnore", true, false},
    };
    for (const auto& c : cases) {
        StartMain();
        Main->SetModified(0);
        std::string question;
        bool saveDialog = false;
        WhenModal(QStringLiteral("frmMsg"), [&](QWidget* box) {
            question = box->findChild<QLabel*>("lbMsg")->text().toStdString();
            box->findChild<QPushButton*>(c.Button)->click();
        });
        if (c.SaveDialog)
            WhenModal(QStringLiteral("dlgSaveProject"), [&](QWidget* dialog) {
                saveDialog = true;
                static_cast<QFileDialog*>(dialog)->reject();
            });
        const bool closed = Main->close();
        EXPECT_EQ(closed, c.Closed) << c.What;
        EXPECT_EQ(saveDialog, c.SaveDialog) << c.What;
        EXPECT_NE(question.find("Save the changes"), std::string::npos) << question;
        EXPECT_NE(question.find("#00B050"), std::string::npos) << question;
        TearDown();
        SetUp();
    }
}

// The close asks to save only when something a project file holds changed: a data file from the
// command line (the host's log view) viewed, its channels selected and the panels shown, and a
// saved project opened and looked at, ask nothing; a window made does.
TEST_F(LensShellMainWindow, ViewingAFileOrAProjectAsksNothingAtTheCloseAndANewWindowDoes) {
    TTempFolder files{"qv-lens-viewing-"};
    const std::string path = trendrig::WriteHostLog((files.path / "plant.qdf").string());
    // the close as the window manager asks it; whether a question came, and the answer Cancel
    const auto closeAsks = [&] {
        bool asked = false, closed = false;
        WithModal([&] { closed = Main->close(); },
                  [&](QWidget* box) {
                      asked = true;
                      if (auto* cancel = box->findChild<QPushButton*>("btnCancel"))
                          cancel->click();
                  });
        EXPECT_EQ(closed, !asked);
        return asked;
    };
    StartMain();
    Main->Session.OpenCommandLine({path});
    ASSERT_TRUE(WaitUntil([&] { return Main->frmDAQList->Model->TopLevel().size() == 1; }));
    TLensTreeView* channels = Main->frmDAQList->vst;
    channels->selectionModel()->select(
        Main->frmDAQList->Model->IndexOf(Main->frmDAQList->Model->InTreeOrder()[1]),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Main->pnlScreens->raise();
    Main->pnlDataFiles->raise();
    QApplication::processEvents();
    EXPECT_FALSE(Main->Session.Modified());
    EXPECT_FALSE(closeAsks()) << "a file only viewed";

    StartMain();
    Main->Session.OpenCommandLine({path});
    ASSERT_TRUE(WaitUntil([&] { return Main->frmDAQList->Model->TopLevel().size() == 1; }));
    TFormRUI* chart = Main->NewWindow(TWindowKind::Graph);
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(Main->Session.Modified());
    const std::string project = (files.path / "viewed.qlp").string();
    ASSERT_TRUE(Main->SaveProject(project));
    Main->Session.SetSaved(project);
    EXPECT_FALSE(closeAsks()) << "saved";
    Main.reset();

    StartMain();
    ASSERT_TRUE(Main->OpenProject(project, true));
    ASSERT_EQ(Main->Session.Windows.count, 1);
    Main->pnlScreens->raise();
    Main->Session.Windows[0]->raise();
    QApplication::processEvents();
    EXPECT_FALSE(Main->Session.Modified()) << "a project opened and looked at";
    // another data file opened into a saved project changes what the file holds
    const std::string second = trendrig::WriteH4ls((files.path / "line.h4d").string());
    WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [&](QWidget* modal) {
        static_cast<QFileDialog*>(modal)->selectFile(QString::fromStdString(second));
        static_cast<QDialog*>(modal)->accept();
    });
    Main->btnOpenFile->click();
    EXPECT_TRUE(Main->Session.Modified());
    EXPECT_TRUE(closeAsks());
}

TEST_F(LensShellMainWindow, TheCloseQuestionNamesTheProjectFile) {
    StartMain();
    Main->Session.SetSaved("/data/plants/line <a>.qlp");
    Main->SetModified(0);
    std::string question;
    WhenModal(QStringLiteral("frmMsg"), [&](QWidget* box) {
        question = box->findChild<QLabel*>("lbMsg")->text().toStdString();
        box->findChild<QPushButton*>("btnCancel")->click();
    });
    EXPECT_FALSE(Main->close());
    EXPECT_NE(question.find("line &lt;a&gt;.qlp"), std::string::npos) << question;
    EXPECT_EQ(question.find("/data/plants"), std::string::npos) << "the name without its folder";
}

TEST_F(LensShellMainWindow, ClosingWritesTheMonitorAndKeepsWhatTheHostWroteMeanwhile) {
    Folder->WriteConfig("[Config]\nLanguage=English\nWorkMonitorAnal=3\n");
    StartMain();
    EXPECT_EQ(Main->Session.Config.MonitorIndex, 0) << "the monitor under the mouse places the window";
    {
        TIniFile host(Folder->ConfigPath());
        host.WriteString("Config", "LastProject", "/plants/line a.qvp");
        ASSERT_TRUE(host.UpdateFile());
    }
    EXPECT_TRUE(Main->close());
    Main.reset();
    const TIniFile after(Folder->ConfigPath());
    EXPECT_EQ(after.ReadInteger("Config", "WorkMonitorAnal", -1), 0);
    EXPECT_EQ(after.ReadString("Config", "LastProject", ""), "/plants/line a.qvp");
    EXPECT_EQ(after.ReadString("Config", "Language", ""), "English");
}

TEST_F(LensShellMainWindow, AboutShowsTheSplashBoxWithTheLogo) {
    StartMain();
    Main->btnAbout->click();
    ASSERT_EQ(SplashRecord().Calls, 1);
    EXPECT_EQ(SplashRecord().Mode, 0);
    EXPECT_EQ(SplashRecord().First, "Version 1.9.12");
    EXPECT_EQ(SplashRecord().Second, "Build by 2020.03.23");
    EXPECT_EQ(SplashRecord().Colour, 0xFFFFFF);
    EXPECT_EQ(SplashRecord().Choice, 0);
    const QImage logo = QImage::fromData(SplashRecord().Picture);
    EXPECT_EQ(logo.size(), QSize(570, 320)) << "the logo stream from its start";
    Main->btnVer->click();
    EXPECT_EQ(SplashRecord().Calls, 2);
    EXPECT_EQ(QImage::fromData(SplashRecord().Picture).size(), QSize(570, 320))
        << "read again from its start";
}

TEST_F(LensShellMainWindow, ANewWindowTakesTextsThenClosuresThenJoinsTheListsAndMarksTheProject) {
    StartMain();
    Main->AddWindowClass(TWindowKind::Spread, TestWindowClass(Main.get(), "0"));
    EXPECT_TRUE(Main->LMDSpeedButton8->isEnabled());
    EXPECT_TRUE(Main->LMDSpeedButton12->isEnabled()) << "the vertical chart's class is registered";
    Main->LMDSpeedButton8->click();
    ASSERT_EQ(Main->Session.Windows.count, 1);
    auto* window = static_cast<TTestWindow*>(Main->Session.Windows[0]);
    EXPECT_EQ(window->WorkSpace(), Main->LMDScrollBox1);
    EXPECT_EQ(window->parentWidget(), Main->LMDScrollBox1->widget());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->Calls.size(), 2u);
    EXPECT_EQ(window->Calls[0].What, "texts");
    EXPECT_EQ(window->Calls[1].What, "services");
    for (const auto& call : window->Calls)
        EXPECT_FALSE(call.Listed) << call.What << ": listed only after its texts and closures";
    // What the spreadsheet's row gives it.
    EXPECT_EQ(window->Services.Windows, &Main->Session.Windows);
    EXPECT_EQ(window->Services.Locals, Main->Locals.get());
    EXPECT_TRUE(bool(window->Services.DataCalculate));
    EXPECT_EQ(window->Services.Config, nullptr);
    EXPECT_TRUE(bool(window->OnWindowClose) && bool(window->OnPosChanged) && bool(window->OnModified));
    // In the windows list under the first work space with the spreadsheet's image.
    const TWindowTree* tree = Main->frmWindows->Tree();
    ASSERT_EQ(tree->TopLevel().size(), 1u);
    ASSERT_EQ(tree->TopLevel()[0]->Children.size(), 1u);
    const TWindowNodeData* record = TWindowTree::Data(tree->TopLevel()[0]->Children[0].get());
    EXPECT_EQ(record->Window, window);
    EXPECT_EQ(record->ImageIndex, 0);
    EXPECT_TRUE(Main->frmWindows->vst->isExpanded(tree->IndexOf(tree->TopLevel()[0].get())));
    EXPECT_EQ(TitleOf(Main.get()), "Data Analysis - *");
    EXPECT_TRUE(Main->btnSaveProject->isEnabled());

    // Closing it takes it off both lists.
    window->close();
    EXPECT_EQ(Main->Session.Windows.count, 0);
    EXPECT_TRUE(tree->TopLevel()[0]->Children.empty());
}

TEST_F(LensShellMainWindow, EachKindGetsWhatItsRowNames) {
    StartMain();
    const struct {
        TWindowKind Kind;
        bool Config, Windows, DataCalculate, Locals;
        int Image;
        bool SecondTexts;
    } cases[] = {
        {TWindowKind::Spread, false, true, true, true, 0, false},
        {TWindowKind::Graph, true, true, true, false, 1, false},
        {TWindowKind::VerticalGraph, true, true, true, false, 1, false},
        {TWindowKind::AlarmSpread, false, false, false, false, 2, false},
        {TWindowKind::Statistic, false, true, false, false, 6, false},
        {TWindowKind::DBGrid, false, false, false, false, 3, true},
    };
    for (const auto& c : cases) {
        Main->AddWindowClass(c.Kind, TestWindowClass(Main.get()));
        TTestWindow* window = NewTestWindow(c.Kind);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Services.Config != nullptr, c.Config) << int(c.Kind);
        EXPECT_EQ(window->Services.Windows != nullptr, c.Windows) << int(c.Kind);
        EXPECT_EQ(bool(window->Services.DataCalculate), c.DataCalculate) << int(c.Kind);
        EXPECT_EQ(window->Services.Locals != nullptr, c.Locals) << int(c.Kind);
        EXPECT_EQ(window->Calls.front().What, "texts");
        EXPECT_EQ(window->Calls.size() == 3 && window->Calls[1].What == "second texts", c.SecondTexts)
            << int(c.Kind);
        const auto& nodes = Main->frmWindows->Tree()->TopLevel()[0]->Children;
        EXPECT_EQ(TWindowTree::Data(nodes.back().get())->ImageIndex, c.Image) << int(c.Kind);
    }
}

TEST_F(LensShellMainWindow, TheDatabaseChartJoinsOnlyAfterItsSettingsAreConfirmed) {
    StartMain();
    for (const bool confirmed : {false, true}) {
        TWindowClass chart = TestWindowClass(Main.get(), "4");
        bool asked = false;
        bool applied = false;
        TFormRUI* shown = nullptr;
        chart.Settings = [&](TFormRUI* window) {
            asked = true;
            shown = window;
            // the chart has its texts, its settings and its modified closure, no close closure yet
            EXPECT_FALSE(static_cast<TTestWindow*>(window)->Calls.empty());
            EXPECT_NE(static_cast<TTestWindow*>(window)->Services.Config, nullptr);
            EXPECT_TRUE(bool(window->OnModified));
            EXPECT_FALSE(bool(window->OnWindowClose));
            return confirmed;
        };
        chart.ApplySettings = [&](TFormRUI*) { applied = true; };
        Main->AddWindowClass(TWindowKind::DBGraph, chart);
        Main->Session.SetNew();
        TFormRUI* window = Main->NewWindow(TWindowKind::DBGraph);
        EXPECT_TRUE(asked);
        EXPECT_EQ(applied, confirmed);
        EXPECT_EQ(window != nullptr, confirmed);
        EXPECT_EQ(Main->Session.Windows.count, confirmed ? 1 : 0);
        EXPECT_EQ(Main->Session.Modified(), confirmed) << "a cancelled chart changes nothing";
        if (confirmed) {
            EXPECT_EQ(window, shown);
            EXPECT_EQ(
                TWindowTree::Data(Main->frmWindows->Tree()->TopLevel()[0]->Children[0].get())->ImageIndex, 4);
        }
    }
}

TEST_F(LensShellMainWindow, DataCalculateMakesAStatisticsWindowWhenNoneIsGivenAndSwapsTheIndicesBack) {
    StartMain();
    TWindowClass statistic = TestWindowClass(Main.get(), "5", TFormRUI::wtStatistic);
    std::vector<std::tuple<TFormRUI*, int, int>> runs;
    statistic.RunCalculate = [&](TFormRUI* window, TTList<TDAQData_Info*>*, int start, int end) {
        runs.emplace_back(window, start, end);
    };
    Main->AddWindowClass(TWindowKind::Statistic, statistic);
    Main->AddWindowClass(TWindowKind::Spread, TestWindowClass(Main.get()));
    TTestWindow* spread = NewTestWindow(TWindowKind::Spread);
    Main->Session.SetNew();
    // the spreadsheet asks for rows 3 to 9 as (end, start)
    spread->Services.DataCalculate(nullptr, nullptr, 9, 3);
    ASSERT_EQ(runs.size(), 1u);
    TFormRUI* made = std::get<0>(runs[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->WindowType, TFormRUI::wtStatistic);
    EXPECT_EQ(std::get<1>(runs[0]), 3);
    EXPECT_EQ(std::get<2>(runs[0]), 9);
    EXPECT_EQ(Main->Session.Windows.count, 2);
    EXPECT_EQ(TWindowTree::Data(Main->frmWindows->Tree()->TopLevel()[0]->Children[1].get())->ImageIndex, 6);
    EXPECT_TRUE(Main->Session.Modified());
    // with a window given, that one runs and none is made
    Main->DataCalculate(made, nullptr, 20, 10);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], std::make_tuple(made, 10, 20));
    EXPECT_EQ(Main->Session.Windows.count, 2);
}

TEST_F(LensShellMainWindow, ANewWindowWithNoWorkSpaceShowingGoesIntoTheFirstAndShowsIt) {
    StartMain();
    Main->AddWindowClass(TWindowKind::Spread, TestWindowClass(Main.get()));
    QScrollArea* second = AddWorkSpace("Second");
    ASSERT_NE(second, nullptr);
    Main->pnlAnalSpace->hide();
    qobject_cast<QDockWidget*>(second->parentWidget()->parentWidget())->hide();
    ASSERT_TRUE(WaitUntil([&] { return Main->WorkSpaces->FindShowingWorkSpace() == nullptr; }));
    TTestWindow* window = NewTestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->WorkSpace(), Main->LMDScrollBox1);
    EXPECT_TRUE(WaitUntil([&] { return Main->pnlAnalSpace->isVisible(); }));
}

TEST_F(LensShellMainWindow, ADropFileTimerTakesTheHandedOverPathOnce) {
    StartMain();
    int due = 0;
    QObject::connect(&Main->Session, &TLensSession::DropFilesDue, [&] { ++due; });
    // The file list reports the missing file it is handed.
    std::string shown;
    WhenModal(QStringLiteral("frmMsg"), [&](QWidget* box) {
        shown = static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString();
        static_cast<TfrmMsg*>(box)->btnOk->click();
    });
    Main->HandOverReceived(QStringLiteral("  /data/first.qdf"));
    Main->HandOverReceived(QStringLiteral("/data/second file.qdf "));
    ASSERT_TRUE(WaitUntil([&] { return due > 0; }));
    EXPECT_NE(shown.find("/data/second file.qdf"), std::string::npos) << shown;
    ASSERT_EQ(Main->Session.PendingFiles.count, 1);
    EXPECT_EQ(Main->Session.PendingFiles[0], "/data/second file.qdf");
    EXPECT_EQ(due, 1);
}

TEST_F(LensShellMainWindow, ALayoutTheDockSiteDoesNotTakeLeavesItAsItWas) {
    StartMain();
    const QByteArray layout = Main->SaveDockLayout();
    ASSERT_FALSE(layout.isEmpty());
    const QRect before = Main->pnlScreens->geometry();
    EXPECT_FALSE(Main->LoadDockLayout(QByteArray("written by another dock layout")));
    EXPECT_FALSE(Main->LoadDockLayout({}));
    EXPECT_EQ(Main->pnlScreens->geometry(), before);
    EXPECT_TRUE(Main->LoadDockLayout(layout));
}

} // namespace lens
