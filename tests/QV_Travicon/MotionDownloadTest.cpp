// Download mode on the real host of the motion edition: a 7R controller and a base drive in My
// System, the Download tab's commands, the Download window's lists and the .vkd files it reads and
// writes, on disk; the node plug-ins the saved devices read are the real ones, watched on the way.
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include "ClsDownloadFile.h"
#include "ClsProgramTree.h"
#include "ClsSystemTreeView.h"
#include "ClsValueList.h"
#include "FormDownload.h"
#include "FormProgram.h"
#include "MotionMainHost.h"
#include "MotionRoad.h"

namespace {

// Searches depth-first, testing each child before going below it, and compares record addresses,
// not names. The node passed in is not tested itself, so calling it with the model's root covers
// the whole host tree; nullptr means that no node carries the record.
TSystemNode* FindUnit(TSystemNode* node, const TLinkData* record) {
    for (const auto& child : node->Children) {
        if (child->Data == record)
            return child.get();
        if (TSystemNode* below = FindUnit(child.get(), record))
            return below;
    }
    return nullptr;
}

// Every test starts with the 7R at address 1 and the base drive at address 2, both in the host's
// tree and in the manager, with download mode offered but not yet entered. Tests call Enter()
// themselves, so they can note the state before it.
class MotionDownload : public TMotionMainHost {
protected:
    void SetUp() override {
        TMotionMainHost::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before Vx is used.
        if (HasFatalFailure())
            return;
        Form = Vx->frmDownload;
        ASSERT_TRUE(Form);
        // Messages are collected instead of shown, so a test can count them and read their texts.
        // Tests clear the list before a step whose messages they count.
        Form->ShowError = [this](const std::string& text) { Errors.push_back(text); };
        // The order matters: the drive goes in last, and a later test expects the Program window
        // to hold the drive added last.
        Ktr = Add("KTR-7R/7T", "1");
        Drive = Add("Nuv Series", "2");
        ASSERT_TRUE(Ktr && Drive);
        ASSERT_EQ(Vx->FManager->FindDevice(Ktr)->m_ModelName, "KTR-7R/7T");
        ASSERT_EQ(Vx->FManager->FindDevice(Drive)->m_ModelName, "Nuv Series");
        // Download mode is offered once the devices are read (UI state 3).
        Vx->SetUIState(3);
        ASSERT_TRUE(Vx->btnDownload->isEnabled());
    }
    void TearDown() override {
        // The null checks cover a SetUp that stopped early. A test that ends in download mode
        // leaves it here, before the base class takes the host down.
        if (Vx && Vx->btnDownload && Vx->btnDownload->isChecked())
            Vx->btnCloseTabDownloadClick();
        TMotionMainHost::TearDown();
    }
    // A product of the library below a new TCP/IP port and Modbus master: the unit's record.
    TLinkData* Add(const char* product, const char* address) {
        TLinkData* item = nullptr;
        // The loop does not stop at a match, so if several library entries had this product name,
        // the last one would be taken.
        for (const TLinkDevice* d : Host->Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == product)
                item = d->Link.get();
        EXPECT_TRUE(item) << product;
        if (!item)
            return nullptr;
        // The count taken before the call tells whether a motion device was really made. If it
        // grew, the new device is the one at the last index; if not, nullptr goes back and the
        // assertion in SetUp ends the test.
        const int before = Devices();
        TTList<TDAQUseUnit> units;
        units.Add({address, -1});
        EXPECT_TRUE(Host->Main().frmMySystem->AddDevice(item, 1, &units)) << Host->MessageText();
        EXPECT_EQ(Devices(), before + 1);
        TMotionBase* last = Devices() > before ? Vx->FManager->Device(Devices() - 1) : nullptr;
        return last ? last->m_Node : nullptr;
    }
    // The assertion leaves only this helper, so the calling test runs on after a failed entry.
    void Enter() {
        Vx->btnDownload->click();
        ASSERT_TRUE(Vx->btnDownload->isChecked());
    }
    // Looks through all rows of the window's tree, at every depth, for the one that stands for
    // this record. Only addresses are compared, and nullptr means that the record has no row,
    // which is how a test sees that a deleted unit is gone.
    QTreeWidgetItem* Row(const TLinkData* record) const {
        for (QTreeWidgetItemIterator it(Form->vst); *it; ++it)
            if (Form->RecordOf(*it) == record)
                return *it;
        return nullptr;
    }
    std::string File(const char* name, const std::string& text) const {
        const std::string path = Path(name);
        Folder->Write(name, text);
        return path;
    }
    std::vector<std::string> SavedTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < Form->SavedCount(); ++i)
            out.push_back(Form->SavedText(i));
        return out;
    }
    // The answer is queued before the click because the click itself asks for the file name.
    void Open(const std::string& path) {
        DialogAnswers.push_back(path);
        Vx->btnDownloadOpen->click();
    }
    bool TabShown(QWidget* page) const { return Vx->pgMainMenu->isTabVisible(Vx->pgMainMenu->indexOf(page)); }
    // The lines the source dialog offers, answered with a double click on the line (-1: Cancel).
    std::vector<std::string> SourceLines(int choose) {
        // The list is shared with the handler, which keeps it alive independently of this
        // function's own scope.
        auto lines = std::make_shared<std::vector<std::string>>();
        OnNextModal([lines, choose](QWidget* modal) {
            auto* list = modal->findChild<QListWidget*>("ListBox1");
            // Without a list the dialog is closed all the same; left open, it would keep
            // vstDblClick below from returning.
            if (!list) {
                ADD_FAILURE() << "no source list";
                modal->close();
                return;
            }
            // The lines are copied before the dialog is answered, since either answer ends it.
            for (int i = 0; i < list->count(); ++i)
                lines->push_back(list->item(i)->text().toStdString());
            if (choose < 0) {
                modal->findChild<QPushButton*>("LMDButton1")->click();
                return;
            }
            // The row is made current before the signal is sent, so the line is the same whether
            // the dialog reads the current row or the item in the signal.
            list->setCurrentRow(choose);
            emit list->itemDoubleClicked(list->item(choose));
        });
        // Opens the dialog the handler above is waiting for, so the handler must be set first. The
        // lines are complete when this call returns.
        Form->vstDblClick();
        return *lines;
    }

    TfrmDownload* Form = nullptr;
    TLinkData *Ktr = nullptr, *Drive = nullptr;
    std::vector<std::string> Errors;
};

// The models are those SetUp adds, yet only the first is read back as a saved device. The cut-off
// case takes the first 80 characters: 39 for the XML line and 14 for the root line, each with its
// line break, then 27 that end just after the first Model value, inside an open tag.
constexpr const char* TwoModels = R"(<?xml version="1.0" encoding="UTF-8"?>
<ProjectList>
  <Device Model="KTR-7R/7T" Address="1"/>
  <Device Model="Nuv Series" Address="2"/>
</ProjectList>
)";

TEST_F(MotionDownload, EnteringFillsTheWorkAreaAndLeavingBringsTheLayoutBackEvenTwice) {
    QDockWidget* download = Vx->FindDockPanel(Form);
    QDockWidget* control = Vx->FindDockPanel(Vx->frmControl);
    ASSERT_TRUE(download && control);
    Host->Main().resize(1280, 800);
    std::map<QDockWidget*, bool> before;
    // Only the dock site's own panels count. isVisibleTo tells whether a panel would show if the
    // site did, so the result does not depend on the main window being on screen.
    for (QDockWidget* d : Vx->FDockSite->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        before[d] = d->isVisibleTo(Vx->FDockSite);
    // The control panel must be visible beforehand, or finding it hidden in download mode would
    // prove nothing.
    ASSERT_TRUE(before[control]);
    const QByteArray layout = Vx->FDockSite->saveState();
    Enter();
    EXPECT_EQ(Vx->FLayoutStream, layout);
    EXPECT_TRUE(download->isVisibleTo(Vx->FDockSite));
    for (const auto& [d, shown] : before) {
        if (d != download) {
            EXPECT_FALSE(d->isVisibleTo(Vx->FDockSite)) << d->objectName().toStdString();
        }
    }
    // The bound leaves a tenth of the width for borders: in a site 1000 wide the panel must be
    // wider than 900.
    EXPECT_GT(download->width(), Vx->FDockSite->width() * 9 / 10) << "the panel covers the work area";
    for (QWidget* page : {Vx->tabHome, Vx->tabFunction, Vx->tabView, Vx->tabHelp})
        EXPECT_FALSE(TabShown(page));
    EXPECT_TRUE(TabShown(Vx->tabDownload));
    EXPECT_TRUE(TabShown(Vx->tabTools));
    EXPECT_EQ(Vx->pgMainMenu->currentWidget(), Vx->tabDownload);
    const QList<QCheckBox*> checks = Vx->cgChecks->findChildren<QCheckBox*>();
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks[0]->isChecked() && checks[1]->isChecked()) << "the window's two flags";
    // The two boxes become one number: the second alone gives 1, neither gives -1, the first alone
    // gives 0. The steps go through these states in that order, starting from both checked.
    checks[0]->setChecked(false);
    EXPECT_EQ(Form->DownloadMode(), 1);
    checks[1]->setChecked(false);
    EXPECT_EQ(Form->DownloadMode(), -1);
    checks[0]->setChecked(true);
    EXPECT_EQ(Form->DownloadMode(), 0);

    // A panel the user moves in download mode goes back where it was.
    control->show();
    Vx->btnDownload->click();
    ASSERT_FALSE(Vx->btnDownload->isChecked());
    // Used after each of the three ways out. It compares with the flags noted before the first
    // entry, so a layout stored wrongly on a later entry would show as well.
    const auto restored = [&] {
        for (const auto& [d, shown] : before)
            EXPECT_EQ(d->isVisibleTo(Vx->FDockSite), shown) << d->objectName().toStdString();
        for (QWidget* page : {Vx->tabHome, Vx->tabFunction, Vx->tabView, Vx->tabHelp})
            EXPECT_TRUE(TabShown(page));
        EXPECT_FALSE(TabShown(Vx->tabDownload));
    };
    restored();
    // Close after the button was released leaves a second time, from the same layout.
    Vx->btnCloseTabDownloadClick();
    restored();
    EXPECT_EQ(Vx->pgMainMenu->currentIndex(), 0);
    // A disconnect releases the button and ends the mode as well.
    Enter();
    Vx->SetUIState(1);
    EXPECT_FALSE(Vx->btnDownload->isChecked());
    restored();
}

TEST_F(MotionDownload, MySystemCopiesTheHostTreeWithItsTextsAndRedSourceFrames) {
    Enter();
    QTreeWidgetItem* ktr = Row(Ktr);
    QTreeWidgetItem* drive = Row(Drive);
    ASSERT_TRUE(ktr && drive);
    // Every host row is copied in order, expanded.
    int hostRows = 0;
    const std::function<void(TSystemNode*)> count = [&](TSystemNode* n) {
        for (const auto& c : n->Children) {
            ++hostRows;
            count(c.get());
        }
    };
    // Counting starts at the root's children, so the root itself is left out, just as the iterator
    // below visits only real rows of the widget.
    count(Host->Main().frmMySystem->Model().Root());
    int rows = 0;
    for (QTreeWidgetItemIterator it(Form->vst); *it; ++it, ++rows)
        EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded());
    EXPECT_EQ(rows, hostRows);
    // Units: name, address text, the chosen source; devices: product name; ports: the plug-in's name.
    EXPECT_EQ(ktr->text(0).toStdString(),
              Ktr->Name +
                  (Ktr->UnitName && !Ktr->UnitName->empty() ? " - " + *Ktr->UnitName : std::string()));
    EXPECT_EQ(ktr->text(1).toStdString(), Ktr->ModelName ? *Ktr->ModelName : std::string());
    // The tree goes from port to device to unit, so the unit's parent carries the product name,
    // and climbing on to the row without a parent gives the port.
    QTreeWidgetItem* device = ktr->parent();
    ASSERT_TRUE(device && Form->RecordOf(device)->DeviceData);
    EXPECT_EQ(device->text(0).toStdString(), "KTR-7R/7T");
    QTreeWidgetItem* port = device;
    while (port->parent())
        port = port->parent();
    EXPECT_EQ(port->text(0).toStdString(), Form->RecordOf(port)->Pinz->GetName());
    EXPECT_FALSE(port->text(0).isEmpty());

    // A source chosen in the dialog stands in every unit row, each framed red.
    File("two.vkd", TwoModels);
    Open(Path("two.vkd"));
    ASSERT_EQ(Form->SavedCount(), 1);
    EXPECT_EQ(SourceLines(0).front(), "1, KTR-7R/7T");
    EXPECT_EQ(Form->ChosenSource, "1, KTR-7R/7T");
    for (QTreeWidgetItem* unit : {ktr, drive})
        EXPECT_EQ(unit->text(2).toStdString(), "1, KTR-7R/7T");
    EXPECT_TRUE(port->text(2).isEmpty());
    // The size is fixed and the pending events are handled first, so that layout and painting are
    // done before the picture is taken.
    Host->Main().resize(1280, 800);
    QApplication::processEvents();
    const QImage picture = Form->vst->viewport()->grab().toImage();
    for (QTreeWidgetItem* item : {ktr, drive, port}) {
        const QRect row = Form->vst->visualItemRect(item);
        const int left = Form->vst->header()->sectionViewportPosition(2);
        // The point lies on the upper edge of the frame, clear of its left corner. Picture pixels
        // are device pixels, hence the scaling: with the column at 100, the row at 20 and a ratio
        // of 2, (111, 21) becomes (222, 42).
        const QPoint frame(left + 1 + 10, row.top() + 1);
        const QColor seen = picture.pixelColor(frame * picture.devicePixelRatio());
        // One comparison checks both sides: the two unit rows must be red at this point and the
        // port row must not.
        EXPECT_EQ(seen == QColor(Qt::red), item != port) << item->text(0).toStdString();
    }
    // The base drive chosen: its program and its node's properties beside the lists.
    Form->vst->setCurrentItem(drive);
    Form->Popup->actions().front()->trigger();
    EXPECT_GT(Form->vstProgram->RowCount(), 0);
    SaveMainShot(Host->Main(), "motion_download.png");
    // "X" hides the saved area and the source column for good.
    Form->LMDSpeedButton1->click();
    EXPECT_FALSE(Form->pnlSaveSystem->isVisible());
    EXPECT_TRUE(Form->vst->isColumnHidden(2));
    // Showing the window again runs its set-up once more, which must not bring the column back.
    Form->FormShow();
    EXPECT_TRUE(Form->vst->isColumnHidden(2));
}

TEST_F(MotionDownload, OnlyModelsThatAreBothADeviceOfMySystemAndAClassKeyAreRead) {
    Enter();
    struct TCase {
        const char* Name;
        std::string Text;
        std::vector<std::string> Saved; // after the open
        bool Error;
    };
    // The cases run in this order on the same window and build on each other: the second expects
    // the list the first one left. A new case in between must leave that list as it was.
    const TCase cases[] = {
        {"a 7R and a Nuv Series", TwoModels, {"1, KTR-7R/7T"}, false},
        {"no ProjectList keeps the list",
         R"(<?xml version="1.0"?><Other><Device Model="KTR-7R/7T"/></Other>)",
         {"1, KTR-7R/7T"},
         false},
        {"the Nuv key equals no model text",
         R"(<ProjectList><Device Model="Nuv"/></ProjectList>)",
         {},
         false},
        {"two 7R elements",
         R"(<ProjectList><X Model="KTR-7R/7T"/><Y Model="KTR-7R/7T"/><Z/></ProjectList>)",
         {"1, KTR-7R/7T", "1, KTR-7R/7T"},
         false},
        {"a key without a device", R"(<ProjectList><Device Model="KTR-4Q"/></ProjectList>)", {}, false},
        {"a cut-off file", std::string(TwoModels).substr(0, 80), {}, true},
        {"not XML at all", "Model=KTR-7R/7T", {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        const std::vector<std::string> before = SavedTexts();
        Open(File("case.vkd", c.Text));
        // For a damaged file the list is compared with what it held just before, so the Saved
        // column of the table is not used in these cases.
        if (c.Error) {
            ASSERT_EQ(Errors.size(), 1u);
            EXPECT_NE(Errors[0].find("is damaged"), std::string::npos) << Errors[0];
            EXPECT_EQ(SavedTexts(), before) << "nothing changed";
        } else {
            EXPECT_TRUE(Errors.empty());
            EXPECT_EQ(SavedTexts(), c.Saved);
        }
    }
    Errors.clear();
    Open(Path("missing.vkd"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("cannot be read"), std::string::npos);
    // New empties the list; a cancelled dialog does nothing.
    Vx->LMDSpeedButton2->click();
    EXPECT_EQ(Form->SavedCount(), 0);
    Open("");
    EXPECT_TRUE(Errors.size() == 1);
}

TEST_F(MotionDownload, TheSourceDialogOffersSixteenLinesAndFollowsTheSavedList) {
    Enter();
    Open(File("three.vkd", R"(<ProjectList><a Model="KTR-7R/7T"/><b Model="KTR-7R/7T"/>
                                              <c Model="KTR-7R/7T"/></ProjectList>)"));
    ASSERT_EQ(Form->SavedCount(), 3);
    std::vector<std::string> lines = SourceLines(-1);
    // The number of lines stays at sixteen and empty lines fill the rest: 3 saved and 13 empty
    // here, 1 and 15 after the second file. That file replaces the list; added to it, the count
    // would be 4 and 12.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "1, KTR-7R/7T"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 13);
    EXPECT_TRUE(Form->ChosenSource.empty()) << "Cancel keeps the source";
    Open(File("one.vkd", R"(<ProjectList><a Model="KTR-7R/7T"/></ProjectList>)"));
    lines = SourceLines(-1);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 15);
}

TEST_F(MotionDownload, SavedDevicesReadTheirNodeWithoutTakingTheLiveDevicesPlace) {
    Enter();
    // The 7R's node plug-in, watched: a saved device sends it nothing on being made, shown or freed.
    TRecordingHub hub(Ktr->Pinz);
    auto watched = hub.Watch(Ktr);
    Open(File("two.vkd", TwoModels));
    ASSERT_EQ(Form->SavedCount(), 1);
    // The saved device shares the live unit's record, but looking that record up in the manager
    // must still give the live device.
    TMotionBase* saved = Form->Saved(0);
    EXPECT_EQ(saved->m_Node, Ktr);
    EXPECT_NE(saved, Vx->FManager->FindDevice(Ktr));
    EXPECT_EQ(Vx->FManager->Count(), 2) << "never one of the manager's";
    // Shown through the popup's Select.
    Form->vstSaved->setCurrentItem(Form->vstSaved->topLevelItem(0));
    // Both lists share one popup, and the target tells which of them it acts on: 0 is the saved
    // list, 1 the My System tree.
    ASSERT_EQ(Form->PopupTarget, 0);
    Form->Popup->actions().front()->trigger();
    EXPECT_EQ(Form->Panel6->text().toStdString(), "1, KTR-7R/7T");
    EXPECT_EQ(Form->edtDevice->text().toStdString(), "1, KTR-7R/7T");
    EXPECT_EQ(Form->Grid->Count(), Ktr->Pinz->PropList->count) << "the node plug-in's rows";
    // Download and then New take the saved device through its use and its release while the
    // plug-in is still watched.
    Vx->btnDownloadDown->click();
    Vx->LMDSpeedButton2->click();
    EXPECT_EQ(Form->SavedCount(), 0);
    EXPECT_EQ(hub.Codes(79), std::vector<int>{}) << "no parameter-transfer closure replaced";
    EXPECT_TRUE(hub.Calls.empty());
}

TEST_F(MotionDownload, TheLiveDrivesProgramShowsWithItsOwnTextsAndGoesWithTheDrive) {
    Enter();
    TMotionBase* drive = Vx->FManager->FindDevice(Drive);
    TMotionBase* ktr = Vx->FManager->FindDevice(Ktr);
    ASSERT_EQ(Vx->frmProgram->Device(), drive) << "the last added drive holds the Program window";
    // The 7R is selected on purpose: only with another device selected can the test see whether
    // opening the drive's row moves the selection.
    Vx->FManager->GetSelectUnit(1, Ktr);
    ASSERT_EQ(Vx->FManager->Selected(), ktr);
    QTreeWidgetItem* row = Row(Drive);
    ASSERT_TRUE(row);
    Form->vst->setCurrentItem(row);
    ASSERT_EQ(Form->PopupTarget, 1) << "a unit with an address takes the popup";
    Form->Popup->actions().front()->trigger();
    EXPECT_EQ(Vx->FManager->Selected(), ktr) << "the lookup moves no selection";
    EXPECT_EQ(Form->edtDevice->text().toStdString(), "   Nuv Series >> " + Drive->Name);
    EXPECT_EQ(Form->Grid->Count(), Drive->Pinz->PropList->count);
    TProgramTree* list = Form->vstProgram;
    ASSERT_GT(list->RowCount(), 0);
    EXPECT_EQ(list->RowCount(), Vx->frmProgram->vst->RowCount());
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString().toStdString(), T(58));
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString().toStdString(), T(59));
    // The first two rows and the last one stand for the whole program, in both columns, with the
    // Program window's own texts as the expected values.
    for (int r : {0, 1, list->RowCount() - 1})
        for (int c : {0, 1})
            EXPECT_EQ(list->CellText(r, c), Vx->frmProgram->vst->CellText(r, c)) << r << "," << c;
    EXPECT_FALSE(list->CellText(0, 0).isEmpty());

    // The drive deleted in the host's tree: its rows, its handler and its properties go with it.
    TfrmMySystem& system = *Host->Main().frmMySystem;
    TSystemNode* unit = FindUnit(system.Model().Root(), Drive);
    ASSERT_TRUE(unit);
    system.Tree().selectionModel()->setCurrentIndex(
        system.Model().IndexOf(unit, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The answer has to be waiting before the delete click, which asks for it.
    const std::shared_ptr<std::string> asked = AnswerNextChoice(1);
    system.btnDelClick();
    ASSERT_EQ(Devices(), 1);
    // The pane must have dropped its handler and its rows by now, because the painting below would
    // otherwise ask a deleted drive for its texts.
    EXPECT_EQ(list->Handler(), nullptr);
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(Form->Grid->Count(), 0);
    EXPECT_FALSE(Row(Drive));
    list->grab(); // paints without the freed drive
    EXPECT_TRUE(Form->vst->grab().width() > 0);
}

TEST_F(MotionDownload, SaveWritesTheDevicesOfMySystemAndTheFileReadsBack) {
    Enter();
    const QList<QCheckBox*> checks = Vx->cgChecks->findChildren<QCheckBox*>();
    checks[0]->setChecked(false); // program only
    const std::string path = Path("saved.vkd");
    DialogAnswers.push_back(path);
    Vx->btnDownloadSave->click();
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(Errors.empty());
    // Read by a reader of the test's own.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(text.str()));
    std::vector<std::string> devices;
    std::string root;
    // The reader's atEnd is also true after an error, so a broken file ends the loop early;
    // hasError is therefore checked on its own afterwards.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            // The first element met is the root, and each one after it counts as a device,
            // whatever its name.
            if (root.empty())
                root = reader.name().toString().toStdString();
            else
                devices.push_back(reader.attributes().value("Model").toString().toStdString() + "|" +
                                  reader.attributes().value("Address").toString().toStdString() + "|" +
                                  reader.attributes().value("Mode").toString().toStdString());
        }
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(root, "ProjectList");
    // The last field is the mode, 1 because only the program box is checked. Both devices are
    // written, including the drive that is not taken back on reading.
    EXPECT_EQ(devices, (std::vector<std::string>{"KTR-7R/7T|1|1", "Nuv Series|2|1"}));
    fs::create_directories(QV_KEPT_DIR);
    // The copy outlives the test. Without the overwrite option, a copy left by an earlier run
    // would make copy_file throw.
    fs::copy_file(path, fs::path(QV_KEPT_DIR) / "motion_download.vkd", fs::copy_options::overwrite_existing);
    // Read back: the 7R comes in, the base drive's text is no class key.
    Open(path);
    EXPECT_EQ(SavedTexts(), std::vector<std::string>{"1, KTR-7R/7T"});
    // A save that cannot be written says so and leaves the file as it was.
    Errors.clear();
    // The folder in this path is never made, so the file cannot be created.
    DialogAnswers.push_back(Path("no-such-folder/saved.vkd"));
    Vx->btnDownloadSave->click();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("cannot be written"), std::string::npos);
}

} // namespace
