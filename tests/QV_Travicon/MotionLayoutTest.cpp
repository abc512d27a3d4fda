// The View tab's layouts on the real host: saved through the landed save-layout dialog in its
// motion build, chosen, applied to the dock site and the I/O status grid, and deleted; the layout
// file read back by a reader of the test's own.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "ClsMotionLayoutFile.h"
#include "ClsSpinEdit.h"
#include "FormDelLayoutList.h"
#include "FormIOStatus.h"
#include "FormSaveLayoutList.h"
#include "MotionMainHost.h"

namespace {

// The layout file as a reader outside the module sees it.
struct TLayoutShape {
    std::vector<std::string> Names; // Layout@name in order, "(default)" for default
    std::vector<std::string> Data;  // LayoutData of each
    // These two grow only when a layout has the element, so their indexes match Names only if no
    // layout lacks it.
    std::vector<std::string> Columns, Widths;
    std::string Error;
    // True only when the XML declaration gives utf-8 as the encoding; a file without a declaration
    // leaves it false.
    bool Declaration = false;
};

// Walks the file with Qt's stream reader. A file that cannot be opened reads as empty text, which
// yields no names but a filled Error, so Names alone cannot tell an empty list from an absent
// file.
TLayoutShape ReadLayoutFile(const std::string& path) {
    TLayoutShape shape;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(bytes.str()));
    std::string element;
    // atEnd() also turns true on a parse error, so the loop stops there and the shape keeps what
    // was read before it.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartDocument())
            shape.Declaration =
                reader.documentEncoding().compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
        if (!reader.isStartElement())
            continue;
        // Elements are matched by name at whatever depth they stand, so the Params level around
        // IOColumns needs no handling of its own.
        const QString name = reader.name().toString();
        if (name == "Layout")
            shape.Names.push_back(reader.attributes().value("name").toString().toStdString());
        else if (name == "default")
            shape.Names.push_back("(default)");
        else if (name == "LayoutData")
            shape.Data.push_back(reader.readElementText().toStdString());
        else if (name == "IOColumns")
            shape.Columns.push_back(reader.readElementText().toStdString());
        else if (name == "IOWidth")
            shape.Widths.push_back(reader.readElementText().toStdString());
    }
    if (reader.hasError())
        shape.Error = reader.errorString().toStdString();
    return shape;
}

// Finds a menu item by the number kept in its data: 0 opens the save dialog, 2 the delete dialog
// and 3 applies the default. Separators are skipped because an action without data converts to 0
// and would pass for the save item.
QAction* LayoutItem(TfrmMainVX& vx, int tag) {
    for (QAction* a : vx.LayoutMenu->actions())
        if (!a->isSeparator() && a->data().toInt() == tag)
            return a;
    return nullptr;
}

// Drives the layouts through the window's own widgets, so a test passes through the same menu
// items, dialogs and combo box as a user.
class MotionLayout : public TMotionMainHost {
protected:
    // Saves through the menu: the dialog gets the name typed (or Save for Default ticked).
    void SaveAs(const std::string& name, bool byDefault = false) {
        // Shared, because the closure copies what it captures: a text written to a plain copy
        // would never come back to this function.
        auto seen = std::make_shared<std::string>();
        // The answer has to be registered before the menu item is triggered, since the dialog is
        // handled while trigger() is still running.
        OnNextModal([=](QWidget* modal) {
            auto* dialog = ModalOf<TfrmSaveLayoutList>(modal, "TfrmSaveLayoutList");
            if (!dialog)
                return;
            *seen = dialog->windowTitle().toStdString() + "|" + dialog->chkDefault->text().toStdString();
            // click() toggles the box, so this ticks it only as long as the dialog opens with it
            // clear.
            if (byDefault)
                dialog->chkDefault->click();
            else
                dialog->cbbLayoutList->setEditText(QString::fromStdString(name));
            dialog->btnOk->click();
        });
        LayoutItem(*Vx, 0)->trigger();
        // If no dialog came up, or one of another class, the text is still empty and the
        // comparison fails here.
        EXPECT_EQ(*seen, T(237) + "|" + T(239)) << "the dialog's motion build with the module's texts";
    }
    // Selects a listed layout as a user would. A failed assertion leaves only this helper, and the
    // calling test runs on.
    void Choose(const std::string& name) {
        const int index = Vx->cbbLayout->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        Vx->cbbLayout->setCurrentIndex(index);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is
        // emitted by hand.
        emit Vx->cbbLayout->activated(index);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (int i = 0; i < Vx->cbbLayout->count(); ++i)
            names.push_back(Vx->cbbLayout->itemText(i).toStdString());
        return names;
    }
    // Start-up goes on after the host is created. Tests call this first, because the layout file's
    // name may still be empty before then.
    void WaitStartUp() {
        ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting && !Vx->FLayoutFileName.empty(); }));
    }
};

TEST_F(MotionLayout, NamedAndDefaultLayoutsAreSavedOnceAndDeletingLeavesTheDefault) {
    WaitStartUp();
    EXPECT_EQ(Vx->FLayoutFileName, Folder->File("VXlayout.xml"));
    EXPECT_TRUE(ReadLayoutFile(Vx->FLayoutFileName).Names.empty()) << "created empty at start-up";
    SaveAs("Two");
    // The same name again must replace the first entry: the list and the file are both expected to
    // hold "Two" once.
    SaveAs("Two");
    EXPECT_EQ(Listed(), std::vector<std::string>{"Two"}) << "no second entry";
    EXPECT_EQ(Vx->cbbLayout->currentText().toStdString(), "Two");
    SaveAs("", true);
    SaveAs("", true);
    EXPECT_EQ(Listed(), std::vector<std::string>{"Two"}) << "the default is not listed";
    TLayoutShape shape = ReadLayoutFile(Vx->FLayoutFileName);
    EXPECT_EQ(shape.Error, "");
    EXPECT_TRUE(shape.Declaration);
    // The file keeps the order of first saving, and the default has a single element although it
    // was saved twice.
    EXPECT_EQ(shape.Names, (std::vector<std::string>{"Two", "(default)"}));
    ASSERT_EQ(shape.Data.size(), 2u);
    for (const std::string& data : shape.Data) {
        EXPECT_FALSE(data.empty());
        EXPECT_EQ(data.find_first_of("\r\n "), std::string::npos) << "Base64 without line breaks";
        // fromBase64 skips characters outside its alphabet, so this shows only that something
        // decodes; the search above is what catches a line break.
        EXPECT_FALSE(QByteArray::fromBase64(QByteArray::fromStdString(data)).isEmpty());
    }
    const std::string columns = std::to_string(*Vx->frmIOStatus->edtCol->Value());
    // Both layouts were saved with the column setting untouched, so the same number is expected
    // twice.
    EXPECT_EQ(shape.Columns, (std::vector<std::string>{columns, columns}));
    fs::create_directories(QV_KEPT_DIR);
    // Without overwrite_existing the copy would throw on a second run, when the kept file is
    // already there.
    fs::copy_file(Vx->FLayoutFileName, fs::path(QV_KEPT_DIR) / "motion_VXlayout.xml",
                  fs::copy_options::overwrite_existing);
    // Deleting the last named layout through the dialog.
    OnNextModal([](QWidget* modal) {
        auto* dialog = ModalOf<TfrmDelLayoutList>(modal, "TfrmDelLayoutList");
        if (!dialog)
            return;
        // The file holds two layouts at this point, but the dialog offers only the named one.
        ASSERT_EQ(dialog->lstLayout->count(), 1);
        dialog->lstLayout->item(0)->setSelected(true);
        dialog->btnOk->click();
    });
    LayoutItem(*Vx, 2)->trigger();
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(ReadLayoutFile(Vx->FLayoutFileName).Names, std::vector<std::string>{"(default)"});
}

TEST_F(MotionLayout, ChoosingALayoutRestoresThePanelsAndTheGridSettings) {
    WaitStartUp();
    QMainWindow& site = *Vx->FDockSite;
    QDockWidget* panel = site.findChild<QDockWidget*>("dockForfrmIOStatus");
    ASSERT_TRUE(panel);
    TfrmIOStatus& io = *Vx->frmIOStatus;
    Vx->ShowFunctionWindow(10);
    site.addDockWidget(Qt::LeftDockWidgetArea, panel);
    panel->show();
    // The two layouts differ in each value checked: "Seven" has left, 7 and 80, the default right,
    // 3 and 150. Whatever is read back therefore tells which layout was applied.
    io.edtCol->SetValue(7);
    io.edtWidth->SetValue(80);
    SaveAs("Seven");
    // Another arrangement and other settings, saved as the default.
    site.addDockWidget(Qt::RightDockWidgetArea, panel);
    io.edtCol->SetValue(3);
    io.edtWidth->SetValue(150);
    SaveAs("", true);
    // The window now stands at right, 3 and 150, so left, 7 and 80 can come only from the chosen
    // layout.
    Choose("Seven");
    EXPECT_EQ(site.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
    EXPECT_EQ(*io.edtCol->Value(), 7);
    EXPECT_EQ(*io.edtWidth->Value(), 80);
    EXPECT_EQ(io.ColumnCount(), 7) << "the grid was rebuilt";
    LayoutItem(*Vx, 3)->trigger();
    EXPECT_EQ(site.dockWidgetArea(panel), Qt::RightDockWidgetArea);
    EXPECT_EQ(*io.edtCol->Value(), 3);
    EXPECT_EQ(*io.edtWidth->Value(), 150);
    // Only the menu's Default item applies the default.
    Choose("Seven");
    // Called directly with 0, this must change nothing; had the default been applied, the column
    // count would be 3.
    Vx->ApplyDefaultLayout(0);
    EXPECT_EQ(*io.edtCol->Value(), 7);
}

// A file left with a nameless layout before a named one, and other elements.
class MotionLayoutStart : public MotionLayout {
protected:
    // Runs once the program folder exists and before the host starts, so start-up finds these
    // files in place.
    void BeforeStart() override {
        Folder->Write("VXlayout.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<layoutList><Layout><LayoutData/>"
                      "</Layout><Layout name=\"Kept\"><Params><IOColumns>4</IOColumns></Params>"
                      "</Layout><Other/></layoutList>");
        Folder->Write("NClayout.xml", "<layoutList><Layout name=\"NC\"/></layoutList>");
    }
};

TEST_F(MotionLayoutStart, ANamelessLayoutIsGoneAfterTheStartAndTheNCFileIsNotRead) {
    WaitStartUp();
    EXPECT_EQ(Listed(), std::vector<std::string>{"Kept"});
    // The reader records a missing name attribute as an empty text, so a nameless layout still in
    // the file would show as an extra entry.
    EXPECT_EQ(ReadLayoutFile(Vx->FLayoutFileName).Names, std::vector<std::string>{"Kept"});
    // The raw text is searched because ReadLayoutFile ignores unknown elements; leaving the tag
    // open matches it in both its short and its long form.
    EXPECT_NE(Folder->Read("VXlayout.xml").find("<Other"), std::string::npos) << "other elements stay";
    EXPECT_EQ(ReadLayoutFile(Folder->File("NClayout.xml")).Names, std::vector<std::string>{"NC"});
    // Params without IOWidth: the columns change, the width stays.
    const int64_t width = *Vx->frmIOStatus->edtWidth->Value();
    Choose("Kept");
    EXPECT_EQ(*Vx->frmIOStatus->edtCol->Value(), 4);
    EXPECT_EQ(*Vx->frmIOStatus->edtWidth->Value(), width);
}

// A layout file whose arrangements name a dock area beyond the four (kept as a fuzz target's input).
class MotionLayoutDamaged : public MotionLayout {
protected:
    void BeforeStart() override {
        std::ifstream in(QV_SOURCE_DIR "/tests/fuzz/motion_windows/crashes/dock_area_out_of_range.xml",
                         std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty());
        Folder->Write("VXlayout.xml", bytes.str());
        // Set before the host starts, because the message about the default layout comes during
        // start-up and has to be answered with OK then.
        StartMessages = AnswerQuestions({1}); // the default layout's, at start-up
    }
    std::shared_ptr<std::vector<std::string>> StartMessages;
};

TEST_F(MotionLayoutDamaged, ADamagedArrangementIsRefusedWithTheFilesMessageAndTheGridSettingsApply) {
    WaitStartUp();
    const std::string refused = Folder->File("VXlayout.xml") + ": the arrangement of ";
    ASSERT_TRUE(WaitUntil([&] { return !StartMessages->empty(); }));
    EXPECT_NE(StartMessages->front().find(refused + "the default layout is damaged and not applied"),
              std::string::npos)
        << StartMessages->front();
    QMainWindow& site = *Vx->FDockSite;
    QDockWidget* panel = site.findChild<QDockWidget*>("dockForfrmIOStatus");
    ASSERT_TRUE(panel);
    Vx->ShowFunctionWindow(10);
    site.addDockWidget(Qt::LeftDockWidgetArea, panel);
    panel->show();
    // Unlike the 5 columns the damaged layout carries, so the last check can see the setting
    // change.
    Vx->frmIOStatus->edtCol->SetValue(2);
    // One text per panel with its name, area number and visibility, for example
    // "dockForfrmIOStatus 1 shown" for a visible panel on the left.
    const auto arrangement = [&] {
        std::vector<std::string> panels;
        for (QDockWidget* p : site.findChildren<QDockWidget*>())
            panels.push_back(p->objectName().toStdString() + " " + std::to_string(site.dockWidgetArea(p)) +
                             (p->isVisible() ? " shown" : ""));
        return panels;
    };
    const std::vector<std::string> before = arrangement();
    auto seen = std::make_shared<std::vector<std::string>>();
    OnNextModal([seen](QWidget* modal) {
        auto* box = ModalOf<TfrmMsg>(modal, "TfrmMsg");
        if (!box)
            return;
        seen->push_back(box->lbMsg->text().toStdString());
        QDir().mkpath(QV_SCREENSHOT_DIR);
        // The picture is taken before the click, which ends the box.
        EXPECT_TRUE(box->grab().save(QString(QV_SCREENSHOT_DIR) + "/motion_layout_damaged.png"));
        box->btnCancel->click();
    });
    Choose("Damaged");
    // Stops the test when no box appeared, since front() on an empty vector is undefined.
    ASSERT_EQ(seen->size(), 1u);
    // The label holds the message with its quotes escaped as HTML entities, so the search text has
    // to be escaped too.
    EXPECT_NE(seen->front().find(refused + "the layout &quot;Damaged&quot; is damaged"), std::string::npos)
        << seen->front();
    EXPECT_NE(seen->front().find("a dock area"), std::string::npos) << "the reason: " << seen->front();
    EXPECT_EQ(arrangement(), before) << "the panels stay where they were";
    EXPECT_EQ(site.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
    // Only the arrangement is refused: the column count goes from 2 to the file's 5 all the same.
    EXPECT_EQ(*Vx->frmIOStatus->edtCol->Value(), 5) << "the layout's grid setting is taken";
}

// The file's rules without a window: the edition's file, a file that does not parse.
TEST(MotionLayoutFile, TheEditionsFileAndAnUnreadableFileLeftAlone) {
    int32_t motion = 10, nc = 13;
    EXPECT_STREQ(TMotionLayoutFile::FileNameFor(nullptr), "VXlayout.xml");
    EXPECT_STREQ(TMotionLayoutFile::FileNameFor(&motion), "VXlayout.xml");
    EXPECT_STREQ(TMotionLayoutFile::FileNameFor(&nc), "NClayout.xml");
    TTempFolder folder("qv-vxlayout-");
    const std::string path = (folder.path / "VXlayout.xml").string();
    const std::string broken = "<layoutList><Layout name=\"x\">";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(path) << broken;
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(TMotionLayoutFile::LoadNames(path, names, &error));
    EXPECT_NE(error.find(path), std::string::npos);
    // A null name stands for the default layout, here and in Read.
    EXPECT_FALSE(TMotionLayoutFile::Save(path, nullptr, "state", 1, 2, &error));
    EXPECT_FALSE(TMotionLayoutFile::Delete(path, {"x"}, &error));
    TMotionLayout layout;
    EXPECT_FALSE(TMotionLayoutFile::Read(path, nullptr, layout, &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken) << "never written over";
    // A file without layoutList is replaced by an empty list; an empty name is a name.
    std::ofstream(path, std::ios::trunc) << "<Other/>";
    // Passed by pointer, an empty text differs from null: it saves a layout named "" and not the
    // default.
    const std::string empty;
    ASSERT_TRUE(TMotionLayoutFile::Save(path, &empty, "s", 1, 2, &error)) << error;
    ASSERT_TRUE(TMotionLayoutFile::LoadNames(path, names, &error));
    EXPECT_EQ(names, std::vector<std::string>{""});
    // A column text that is no number is read as it stands; the window reports it.
    std::ofstream(path, std::ios::trunc)
        << "<layoutList><default><Params><IOColumns>x1</IOColumns></Params></default></layoutList>";
    ASSERT_TRUE(TMotionLayoutFile::Read(path, nullptr, layout, &error));
    EXPECT_TRUE(layout.State.isEmpty());
    EXPECT_EQ(layout.Columns, "x1");
    // A missing IOWidth is reported by this flag and not by a made-up width, so a caller can leave
    // the current width alone.
    EXPECT_FALSE(layout.HasWidth);
}

} // namespace
