// The view list window on a manager that scanned real probe views, driven offscreen with keys and
// mouse clicks: its groups, columns and texts, the search box, and creating views from it.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CallLog.h"
#include "ClsLocals.h"
#include "ClsRunUI.h"
#include "FormRUIList.h"
#include "PinzHost.h"

namespace {
// LoadLanguage takes a position in Files(), so the language is found by its display name. The
// match is exact, the first one wins, and -1 means that no file carries the name.
int RuiLanguageIndex(const TClsLocals& locals, const std::string& name) {
    for (int i = 0; i < locals.Files().count; ++i)
        if (locals.Files()[i].DisplayName == name)
            return i;
    return -1;
}

std::string Text(const QTreeWidgetItem* node, int column) {
    return node->text(column).toStdString();
}

class RUIList : public ::testing::Test {
protected:
    // The probe copies go into Plugin/ before TRunUI is built with true, the setting under which
    // it lists them. The list comes last because it is handed the host's texts and the manager's
    // address.
    void SetUp() override {
        HostApp();
        for (const char* view : {"ViewAlpha", "ViewBeta", "ViewUser", "ViewOdd"})
            Folder.AddView(view);
        Host = std::make_unique<TPinzHost>(Folder.Path());
        // The expected texts in the tests are English, so the language is set before the window
        // receives its texts.
        Host->Locals->LoadLanguage(RuiLanguageIndex(*Host->Locals, "English"));
        Rui = std::make_unique<TRunUI>(Host->Main.get(), "Loading...", true);
        Rui->RuiBox = Host->MainBox;
        List = std::make_unique<TfrmRUIList>();
        List->SetLocals(&Host->Locals->Texts(lsRunUI));
        List->SetRunUI(Rui.get());
        // Permission questions reach Ask(), so a test sees each code in Asked and settles the
        // answer with Allow.
        List->PermissionHook = MakeClosure<TRuiPermissionHook, &RUIList::Ask>(this);
        List->show();
        // A Qt widget has focus only inside the active window, so without this wait the hasFocus()
        // checks could fail.
        QApplication::setActiveWindow(List.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(List.get()));
        // Drops what building the manager and the window logged, so that a later take holds only
        // what the test itself caused.
        CallLogTake();
    }
    // Users go before what they use: the list points to the manager and to the host's texts, and
    // the manager was given the host's main window and scroll box.
    void TearDown() override {
        List.reset();
        Rui.reset();
        Host.reset();
    }
    // The code is recorded before the answer, so refused requests show up in Asked too.
    bool Ask(int code) {
        Asked.push_back(code);
        return Allow;
    }
    QTreeWidgetItem* Group(int g) const { return List->GroupNode(g); }
    // The entry node of a view, by its name.
    QTreeWidgetItem* Node(const std::string& name) const {
        // Hidden entries are found as well, so a search in progress does not change the result.
        // With no entry of that name the answer is null.
        for (int g = 0; g < 2; ++g)
            for (int i = 0; i < Group(g)->childCount(); ++i)
                if (Text(Group(g)->child(i), 0) == name)
                    return Group(g)->child(i);
        return nullptr;
    }
    // The names of the entries shown now, group by group.
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (int g = 0; g < 2; ++g) {
            // Hiding a group in Qt does not set the hidden flag of its children, so they are
            // skipped here together with it. Unfiltered, the result has 2 groups and 4 entries, 6
            // names.
            if (Group(g)->isHidden())
                continue;
            names.push_back("[" + Text(Group(g), 0) + "]");
            for (int i = 0; i < Group(g)->childCount(); ++i)
                if (!Group(g)->child(i)->isHidden())
                    names.push_back(Text(Group(g)->child(i), 0));
        }
        return names;
    }
    std::vector<std::string> Selected() const {
        std::vector<std::string> names;
        for (const QTreeWidgetItem* node : List->vst->selectedItems())
            names.push_back(Text(node, 0));
        // Sorted so that the expectations do not depend on the order in which the tree reports its
        // selection.
        std::sort(names.begin(), names.end());
        return names;
    }
    void Type(const QString& text) {
        // The tree may hold the focus at this point, for instance after the last search character
        // was erased.
        List->edtSearch->setFocus();
        QTest::keyClicks(List->edtSearch, text);
    }
    // Keys go to the search box, not to the tree, so arrows and Enter are tested through the box's
    // own handling.
    void Key(Qt::Key key) { QTest::keyClick(List->edtSearch, key); }
    void DoubleClick(QTreeWidgetItem* node) {
        const QPoint at = List->vst->visualItemRect(node).center();
        // The plain click first makes the row current, as the first half of a real double-click
        // would. visualItemRect() answers in viewport coordinates, hence the events go to the
        // viewport.
        QTest::mouseClick(List->vst->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List->vst->viewport(), Qt::LeftButton, {}, at);
    }
    // The newest view is at the back of RunPinList; an empty text means that none was created.
    std::string Created() const {
        return Rui->RunPinList.empty() ? "" : std::string(Rui->RunPinList.back()->Pinz->TypeText);
    }
    // The placeholder is ordinary text in the box, so the grey colour is what tells it from a
    // typed "Search". It holds for English texts only.
    bool PlaceholderShown() const {
        return List->edtSearch->text() == "Search" &&
               List->edtSearch->palette().color(QPalette::Text) == QColor(128, 128, 128);
    }

    // Declared first and so destroyed last: the program folder is there before SetUp() and
    // outlives the host, the manager and the window.
    TProgramFolder Folder;
    std::unique_ptr<TPinzHost> Host;
    std::unique_ptr<TRunUI> Rui;
    std::unique_ptr<TfrmRUIList> List;
    std::vector<int> Asked;
    bool Allow = true;
};
} // namespace

TEST_F(RUIList, ShowsTheViewsInTwoExpandedGroupsWithTheirColumnsAndIcons) {
    QTreeWidget* vst = List->vst;
    ASSERT_EQ(vst->topLevelItemCount(), 2);
    EXPECT_EQ(Text(Group(0), 0), "Standard Screens");
    EXPECT_EQ(Text(Group(1), 0), "Custom Screens");
    // The entries in the manager's order, under the group their tag selects (tag 5: the first).
    std::vector<std::string> first, second;
    // Tag 1 alone selects the second group; every other value, such as 5, falls to the first.
    for (const TRunPluginUI& entry : Rui->PluginUIList)
        (entry.ViewTag == 1 ? second : first).push_back(entry.TypeText);
    // A fatal check, because the loop below indexes first by the group's child count.
    ASSERT_EQ(Group(0)->childCount(), static_cast<int>(first.size()));
    for (int i = 0; i < Group(0)->childCount(); ++i)
        EXPECT_EQ(Text(Group(0)->child(i), 0), first[static_cast<size_t>(i)]);
    EXPECT_EQ(second, (std::vector<std::string>{"User Gauge"}));
    ASSERT_EQ(Group(1)->childCount(), 1);
    // The null test comes first, so a missing entry fails the check instead of crashing it.
    EXPECT_TRUE(Node("Odd Meter") && Node("Odd Meter")->parent() == Group(0));

    const QTreeWidgetItem* user = Group(1)->child(0);
    EXPECT_EQ(Text(user, 1), "2.4.1");
    EXPECT_EQ(Text(user, 2), "User Gauge probe view");
    // Compared by address: the node's record refers to the manager's own entry, while a group's
    // record has none.
    EXPECT_EQ(TfrmRUIList::RecordOf(user)->PluginUI, Rui->GetRunPluginUI(1050));
    EXPECT_EQ(TfrmRUIList::RecordOf(Group(0))->PluginUI, nullptr);
    for (const QTreeWidgetItem* node :
         std::vector<const QTreeWidgetItem*>{Group(0), Group(1), Node("Alpha Trend"), user}) {
        SCOPED_TRACE(Text(node, 0));
        EXPECT_TRUE(node->isExpanded() || node->childCount() == 0);
        EXPECT_FALSE(node->icon(0).isNull());
        EXPECT_TRUE(node->icon(1).isNull());
        EXPECT_EQ(vst->visualItemRect(node).height(), TfrmRUIList::NodeHeight);
    }
    EXPECT_EQ(Text(vst->headerItem(), 0), "Name");
    EXPECT_EQ(Text(vst->headerItem(), 1), "Version");
    EXPECT_EQ(Text(vst->headerItem(), 2), "Description");
    EXPECT_EQ(vst->columnWidth(0), 200);
    EXPECT_EQ(vst->header()->height(), 20);
    EXPECT_EQ(List->windowTitle(), "Run Time Screen Library");
    EXPECT_TRUE(PlaceholderShown());

    List->resize(497, 320);
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    EXPECT_TRUE(List->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/view-list.png")));
}

TEST_F(RUIList, WithoutViewsBothGroupsShowEmptyAndExpanded) {
    // Built with false, the manager has no entries although the probe copies are in Plugin/.
    TRunUI empty(Host->Main.get(), "", false);
    List->SetRunUI(&empty);
    ASSERT_EQ(List->vst->topLevelItemCount(), 2);
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(Group(g)->childCount(), 0);
        EXPECT_TRUE(Group(g)->isExpanded());
    }
    EXPECT_EQ(List->LMDPNGImageList1.size(), 2u); // the two group icons stay
}

TEST_F(RUIList, LanguageTextsAreReappliedInPlace) {
    // Kept to show that a change of language renames the nodes and does not rebuild them.
    QTreeWidgetItem* group = Group(0);
    Host->Locals->LoadLanguage(RuiLanguageIndex(*Host->Locals, "Korean"));
    List->SetLocals(&Host->Locals->Texts(lsRunUI));
    EXPECT_EQ(Group(0), group); // the same nodes, renamed
    EXPECT_EQ(Text(Group(0), 0), "기본 화면");
    EXPECT_EQ(Text(Group(1), 0), "사용자 화면");
    EXPECT_EQ(Text(List->vst->headerItem(), 1), "버젼");
    EXPECT_EQ(List->windowTitle().toStdString(), "런타임 화면 라이브러리");
    // Compared directly, since PlaceholderShown() expects the English word.
    EXPECT_EQ(List->edtSearch->text().toStdString(), "검색");
    EXPECT_EQ(Group(0)->childCount() + Group(1)->childCount(), 4);
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    EXPECT_TRUE(List->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/view-list-korean.png")));

    Host->Locals->LoadLanguage(RuiLanguageIndex(*Host->Locals, "English"));
    List->SetLocals(&Host->Locals->Texts(lsRunUI));
    EXPECT_EQ(Text(Group(1), 0), "Custom Screens");
    EXPECT_TRUE(PlaceholderShown());
}

TEST_F(RUIList, SearchShowsTheMatchesAndMovesThroughThem) {
    // The list has the views in the order of the scan, the folder's.
    const std::vector<std::string> trends =
        Folder.InPluginOrder({"ViewAlpha.rpu", "ViewBeta.rpu"}).front() == "ViewAlpha.rpu"
            ? std::vector<std::string>{"Alpha Trend", "Beta Trend"}
            : std::vector<std::string>{"Beta Trend", "Alpha Trend"};
    Type("trend"); // lower case finds "Alpha Trend" and "Beta Trend"
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[Standard Screens]", trends[0], trends[1]}));
    EXPECT_TRUE(Group(1)->isHidden());
    ASSERT_TRUE(List->FirstMatch());
    const std::string first = Text(List->FirstMatch(), 0);
    EXPECT_EQ(Selected(), (std::vector<std::string>{first}));
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    EXPECT_TRUE(List->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/view-list-search.png")));

    // FirstMatch() follows the keys: after Down it is the second match, and after Up the first
    // again. At the last match Down stays where it is and does not wrap round.
    Key(Qt::Key_Down); // the next match, the earlier one stays selected
    const std::string next = Text(List->FirstMatch(), 0);
    EXPECT_NE(next, first);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Alpha Trend", "Beta Trend"}));
    Key(Qt::Key_Down); // no further match
    EXPECT_EQ(Text(List->FirstMatch(), 0), next);
    Key(Qt::Key_Up);
    EXPECT_EQ(Text(List->FirstMatch(), 0), first);
    EXPECT_EQ(List->edtSearch->text(), "trend"); // the keys were not typed

    Key(Qt::Key_Escape); // everything again, ready for a new search
    EXPECT_EQ(Shown().size(), 6u);
    EXPECT_EQ(List->FirstMatch(), nullptr);
    EXPECT_TRUE(List->vst->selectedItems().isEmpty());
    EXPECT_TRUE(List->edtSearch->hasFocus());
    EXPECT_EQ(List->edtSearch->text(), "");

    // Upper case here and lower case above both find mixed-case names, so case does not count in
    // either direction.
    Type("GAUGE");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[Custom Screens]", "User Gauge"}));
    // Five presses for the five letters of GAUGE. Unlike Escape, which keeps the focus in an empty
    // box, erasing the last letter hands the focus to the tree.
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Backspace); // erased: everything and the grey placeholder
    EXPECT_EQ(Shown().size(), 6u);
    EXPECT_TRUE(PlaceholderShown());
    EXPECT_TRUE(List->vst->hasFocus());

    Type("nothing like it");
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(List->FirstMatch(), nullptr);
    Key(Qt::Key_Down); // no match: consumed, nothing moves
    Key(Qt::Key_Return);
    // Enter without a match creates nothing, and the log, last emptied in SetUp(), shows that
    // searching called no probe.
    EXPECT_TRUE(Rui->RunPinList.empty());
    EXPECT_TRUE(CallLogTake().empty());
}

TEST_F(RUIList, EnterAndDoubleClickCreateAViewWhenAllowed) {
    Type("gauge");
    Key(Qt::Key_Return);
    EXPECT_EQ(Created(), "User Gauge");
    EXPECT_EQ(Asked, (std::vector<int>{6})); // Enter asks as a double-click does
    Allow = false;
    // The search text still matches, so only the refusal keeps the count at 1.
    Key(Qt::Key_Return);
    EXPECT_EQ(Rui->RunPinList.size(), 1u);

    // Ends the "gauge" search, which hides Alpha Trend; a hidden row has no rectangle to click on.
    Key(Qt::Key_Escape);
    DoubleClick(Node("Alpha Trend"));
    EXPECT_EQ(Rui->RunPinList.size(), 1u); // refused
    Allow = true;
    DoubleClick(Node("Alpha Trend"));
    EXPECT_EQ(Rui->RunPinList.size(), 2u);
    EXPECT_EQ(Created(), "Alpha Trend");

    Asked.clear();
    DoubleClick(Group(1)); // a group creates nothing, it folds
    EXPECT_EQ(Rui->RunPinList.size(), 2u);
    EXPECT_FALSE(Group(1)->isExpanded());
    EXPECT_EQ(List->vst->currentItem(), Group(1));

    // The manager asks the window before a view is deleted.
    Allow = false;
    EXPECT_FALSE(Rui->DeleteRuiPin(Rui->RunPinList.back()->Pinz));
    Allow = true;
    // Two views existed before the refused call. One is left after this one, so the refusal
    // removed nothing.
    EXPECT_TRUE(Rui->DeleteRuiPin(Rui->RunPinList.back()->Pinz));
    EXPECT_EQ(Rui->RunPinList.size(), 1u);
}
