// A language chosen from the motion ribbon's language menu on the real host: the ribbon takes the
// language's texts and font, and so do the project list with its panel, the download check panel
// and the I/O Control window with its panel and its Tools button; choosing the first language again
// brings its texts back. The motion edition started in English shows no Korean text in any window,
// page, menu or dialog a user reaches, and started in Korean no English text that the Korean file
// has a Korean one for. The Control window's run-state field shows a lost link's mark with the command
// refused meanwhile whole, in either language.
#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <set>

#include "ClsLocals.h"
#include "ClsRadioGroup.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormMotionPrjList.h"
#include "FormProgram.h"
#include "LanguageWalk.h"
#include "MotionLinkWindows.h"
#include "MotionRoad.h"
#include "MotionMainHost.h"
#include "MotionTexts.h"

namespace {

class MotionLanguage : public TMotionMainHost {
protected:
    // The language menu's item of the language, as the user picks it.
    void Choose(const char* language) {
        QAction* item = nullptr;
        for (QAction* a : Vx->LanguageMenu->actions())
            if (a->text() == language)
                item = a;
        ASSERT_TRUE(item) << language;
        item->trigger();
        ASSERT_EQ(Vx->FLocals->Language(), language);
    }
    QDockWidget* Panel(const char* name) const { return Host->Main().findChild<QDockWidget*>(name); }
    std::string ProjectListTitle(int column) const {
        return Vx->frmMotionPrjList->Tree()
            ->model()
            ->headerData(column, Qt::Horizontal)
            .toString()
            .toStdString();
    }
};

TEST_F(MotionLanguage, TheMenusLanguageReachesTheRibbonTheProjectListAndTheIOControlWindow) {
    struct TCase {
        const char* Language;
        const char* File;
    };
    for (const TCase c : {TCase{"Korean", "Korean.lang"}, TCase{"English", "English.lang"}}) {
        SCOPED_TRACE(c.Language);
        TTList<std::string> texts;
        MotionTexts(texts, c.File);
        ASSERT_NO_FATAL_FAILURE(Choose(c.Language));
        // The project list and its dock panel (entry 89).
        ASSERT_TRUE(Vx->m_PnlPrjList);
        EXPECT_EQ(Vx->m_PnlPrjList->windowTitle().toStdString(), texts[89]);
        EXPECT_EQ(ProjectListTitle(1), texts[94]);
        // The download check panel's title (entry 23) and its checks.
        EXPECT_EQ(Vx->pnlDownloadChecks->title().toStdString(), texts[23]);
        // The I/O Control window (entry 121): its panel and the Tools button that shows it.
        EXPECT_EQ(Vx->frmIOControl->windowTitle().toStdString(), texts[121]);
        QDockWidget* io = Panel("dockForfrmIOControl");
        ASSERT_TRUE(io);
        EXPECT_EQ(io->windowTitle().toStdString(), texts[121]);
        EXPECT_EQ(Vx->btnToo[9]->text().toStdString(), texts[121]);
        EXPECT_EQ(Vx->btnProjectNew->text().toStdString(), texts[4]);
        // The language's font on the ribbon, which stands on the host's window.
        const QString font = QString::fromStdString(Vx->FLocals->GetLanguageFont(c.Language));
        ASSERT_FALSE(font.isEmpty());
        ASSERT_NE(Vx->pgMainMenu->parentWidget(), Vx);
        for (QToolButton* b : Vx->pgMainMenu->findChildren<QToolButton*>())
            EXPECT_EQ(b->font().families().value(0), font) << b->objectName().toStdString();
        EXPECT_EQ(Vx->btnVer->font().families().value(0), font);
    }
    Host->Main().resize(1280, 800);
    Vx->pgMainMenu->setCurrentWidget(Vx->tabHome);
    SaveMainShot(Host->Main(), "motion_language_english.png");
}

// ---- the language walk of the motion edition

// The host of the motion edition started in a language (config.ini), with the tool's windows
// walked as a user reaches them: the ribbon's pages, the function windows and host panels its
// buttons open, the Control window's run-mode pages of every kind of drive and controller, the
// tree's menus and the dialogs of the ribbon and of the windows.
class MotionLanguageWalk : public TMotionMainHost {
protected:
    explicit MotionLanguageWalk(const char* language) : FLanguage(language) {}
    void BeforeStart() override {
        Folder->Write("config.ini", std::string("[Config]\nLanguage=") + FLanguage + "\n");
    }
    // What the user meets, with the dialogs each walked on its own.
    struct TWalked {
        std::string What;
        TLanguageWalk Walk;
    };
    std::vector<TWalked> WalkAll() {
        std::vector<TWalked> walked;
        EXPECT_EQ(Vx->FLocals->Language(), FLanguage);
        TfrmMain& main = Host->Main();
        main.resize(1280, 800);
        main.show();
        for (QToolButton* b : {Vx->btnControl, Vx->btnIOStatus, Vx->btnProfile, Vx->btnTrace, Vx->btnProgram,
                               Vx->btnLogic})
            b->click();
        for (int i = 0; i < 10; ++i)
            Vx->btnToo[i]->click();
        Vx->frmProgram->btnCalculator->click();
        // The ribbon's pages over the main window with the panels and function windows.
        const auto pages = [&](const std::string& what) {
            walked.push_back({what, {}});
            for (int i = 0; i < Vx->pgMainMenu->count(); ++i)
                if (Vx->pgMainMenu->isTabVisible(i)) {
                    Vx->pgMainMenu->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    walked.back().Walk.Widget(i == 0 ? static_cast<QWidget*>(&main) : Vx->pgMainMenu);
                }
        };
        pages("the main window with the function windows and panels");
        // Each kind of device attached to the windows as the tree adds it; the Control window's
        // run modes picked as a connected user picks them.
        for (const char* product : {"Nuv Series", "NuvA Series", "Nuv-CL Series", "Nuv-MT Series", "Nuv-EC Series",
                                    "NuvA-EC Series", "KTR-7R/7T"}) {
            TLinkData* item = nullptr;
            for (const TLinkDevice* d : main.frmRegister->LibraryDevices())
                if (d->Header->ProductName == product)
                    item = d->Link.get();
            EXPECT_TRUE(item) << product;
            if (!item)
                continue;
            TTList<TDAQUseUnit> units;
            units.Add({"1", -1});
            EXPECT_TRUE(main.frmMySystem->AddDevice(item, 1, &units)) << product;
            QCoreApplication::processEvents();
            walked.push_back({std::string("the function windows with a ") + product, {}});
            TLanguageWalk& windows = walked.back().Walk;
            for (const TfrmMainVX::TFuncDock& dock : Vx->FDocks)
                windows.Widget(dock.Panel);
            Vx->frmControl->activate(true);
            TRadioGroup* modes = Vx->frmControl->rgRunMode;
            for (int m = 0; m < modes->Count(); ++m)
                if (modes->Item(m)->isVisible() && modes->Item(m)->isEnabled()) {
                    QTest::mouseClick(modes->Item(m), Qt::LeftButton);
                    windows.Widget(Vx->frmControl);
                }
        }
        walked.push_back({"the tree's menus", {}});
        const std::function<void(TSystemNode*)> menus = [&](TSystemNode* node) {
            for (const auto& child : node->Children) {
                if (child->Data && child->Data->PopupMenu)
                    walked.back().Walk.Menu(child->Data->PopupMenu,
                                            QString::fromStdString(child->Data->Name) + " menu");
                menus(child.get());
            }
        };
        menus(main.frmMySystem->Model().Root());
        const auto modal = [&](const char* what, const std::function<void()>& open) {
            walked.push_back({what, {}});
            TLanguageWalk& walk = walked.back().Walk;
            EXPECT_TRUE(WithModal(open, [&](QWidget* window) { walk.Widget(window); })) << what;
        };
        modal("the search window", [&] {
            Vx->btnSearch->setEnabled(true); // as a project with devices leaves it
            Vx->btnSearch->click();
        });
        modal("the layout save dialog", [&] { Vx->LayoutMenu->actions().at(0)->trigger(); });
        modal("the layout delete dialog", [&] { Vx->LayoutMenu->actions().at(1)->trigger(); });
        modal("the missing manual's message", [&] { Vx->btnHelp->click(); });
        modal("the about window", [&] { Vx->btnAbout->click(); });
        // Download mode: its ribbon page and work area.
        Vx->btnDownload->setEnabled(true);
        Vx->btnDownload->click();
        QCoreApplication::processEvents();
        pages("download mode");
        return walked;
    }

    std::string FLanguage;
};

class MotionLanguageWalkEnglish : public MotionLanguageWalk {
protected:
    MotionLanguageWalkEnglish() : MotionLanguageWalk("English") {}
};

class MotionLanguageWalkKorean : public MotionLanguageWalk {
protected:
    MotionLanguageWalkKorean() : MotionLanguageWalk("Korean") {}
};

// The layout dialog's picture, as the layout menu's Save opens it.
void LayoutDialogShot(TfrmMainVX& vx, const std::string& name) {
    WithModal([&] { vx.LayoutMenu->actions().at(0)->trigger(); },
              [&](QWidget* dialog) { SaveMainShot(*dialog, name); });
}

TEST_F(MotionLanguageWalkEnglish, NoKoreanTextIsLeftWhereTheUserLooks) {
    for (const TWalked& w : WalkAll()) {
        EXPECT_FALSE(w.Walk.Texts().empty()) << w.What;
        EXPECT_TRUE(w.Walk.Hangul().empty()) << w.What << ":\n" << ShownList(w.Walk.Hangul()).toStdString();
    }
    LayoutDialogShot(*Vx, "motion_layout_save_en.png");
}

// English texts of the motion section whose Korean entry is Korean (and not a Korean text as well).
std::set<std::string> TranslatedMotionTexts() {
    TTList<std::string> english, korean;
    MotionTexts(english, "English.lang");
    MotionTexts(korean, "Korean.lang");
    std::set<std::string> koreanTexts, translated;
    for (const std::string& k : korean)
        koreanTexts.insert(QString::fromStdString(k).trimmed().toStdString());
    for (int i = 0; i < english.count && i < korean.count; ++i) {
        const std::string e = QString::fromStdString(english[i]).trimmed().toStdString();
        if (!e.empty() && HasHangul(QString::fromStdString(korean[i])) && !koreanTexts.count(e))
            translated.insert(e);
    }
    return translated;
}

TEST_F(MotionLanguageWalkKorean, NoEnglishTextIsLeftWhereTheKoreanFileHasOne) {
    const std::set<std::string> translated = TranslatedMotionTexts();
    ASSERT_TRUE(translated.count("Save Layout")) << "the check reads both files";
    // Captions the windows keep as designed in every language: the Logic window's buttons and the
    // download lists' column titles.
    const auto designed = [](const TShownText& t) {
        return (t.Where.endsWith("frmActionLogic/btnStop text") && t.Text == "Stop") ||
               ((t.Where.endsWith("/vst header") || t.Where.endsWith("/vstSaved header")) && t.Text == "Name");
    };
    for (const TWalked& w : WalkAll()) {
        std::vector<TShownText> left;
        for (const TShownText& t : w.Walk.Texts())
            if (translated.count(t.Text.toStdString()) && !designed(t))
                left.push_back(t);
        EXPECT_TRUE(left.empty()) << w.What << ":\n" << ShownList(left).toStdString();
    }
    LayoutDialogShot(*Vx, "motion_layout_save_ko.png");
}

// ---- the run-state field in either language

// The field shows its whole text: the text's lines at the field's width fit its height.
bool ShowsWholeText(const QLabel& field) {
    const QRect inside = field.contentsRect(); // inside the value style's padding
    const QRect needed = QFontMetrics(field.font()).boundingRect(
        QRect(inside.topLeft(), QSize(inside.width(), 1 << 20)), int(field.alignment()) | Qt::TextWordWrap,
        field.text());
    return needed.height() <= inside.height() && needed.width() <= inside.width();
}

// The two-axis controller lost while its Control window shows it, and EMG pressed meanwhile: the
// run-state field says both, whole, in each language's words.
TEST(MotionRunStateField, ALostLinksMarkAndTheRefusedCommandShowWholeInEitherLanguage) {
    TestApp();
    struct TCase {
        const char* File;
        const char* Picture;
    };
    for (const TCase c : {TCase{"English.lang", "motion_run_status_en.png"},
                          TCase{"Korean.lang", "motion_run_status_ko.png"}}) {
        SCOPED_TRACE(c.File);
        TMotionRoad road(TMotionRoad::TLine::Tcp, {"--unit", "1"}, "KTR7R.dev", {1}, SimKtr7rProgram);
        ASSERT_EQ(road.Error(), "");
        MotionTexts(road.Texts, c.File);
        TMotionBase* device = road.Add();
        ASSERT_TRUE(device);
        device->NotifyCommState(3);
        TLinkWindows windows;
        windows.Attach(road.Manager, device, road.Texts);
        device->ReadEndParameters();
        ASSERT_TRUE(road.Road.Poll());
        ASSERT_TRUE(WaitIdle([&] { return windows.Control.ValuesCurrent(); }, 30000));
        const std::string lost = road.Texts[ltCommLost];
        road.Road.Sim->Kill();
        ASSERT_TRUE(WaitIdle([&] { return windows.RunState().rfind(lost, 0) == 0; }, 30000)) << windows.RunState();
        windows.Control.btnEMGStop->click();
        EXPECT_EQ(windows.RunState(), lost + ":\n" + road.Texts[84] + road.Texts[ltNotSentShort]);
        EXPECT_TRUE(ShowsWholeText(*windows.Control.lbRunStatus))
            << windows.RunState() << " in " << windows.Control.lbRunStatus->size().width() << " x "
            << windows.Control.lbRunStatus->size().height();
        windows.Shot(c.Picture);
    }
}

} // namespace
