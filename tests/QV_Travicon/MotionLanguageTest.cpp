// A language chosen from the motion ribbon's language menu on the real host: the ribbon takes the
// language's texts and font, and so do the project list with its panel, the download check panel
// and the I/O Control window with its panel and its Tools button; choosing the first language again
// brings its texts back.
#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include "ClsLocals.h"
#include "FormIOControl.h"
#include "FormMotionPrjList.h"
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

} // namespace
