// The expression dialog and the template dialog with their file: tries of an expression, OK that
// stays open on an error, templates applied by their tick boxes, and CalcTemplet.xml written and
// read back, missing, or unreadable (reported, never overwritten).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "../../common/BinDirScope.h"
#include "../../common/TempFolder.h"
#include "ClsCalcTemplete.h"
#include "ClsLocals.h"
#include "FormCalcExpression.h"
#include "FormCalcTemplates.h"
#include "TagsHost.h"

namespace fs = std::filesystem;

namespace {
// Fixture for both dialogs. Each test gets a new temporary folder that holds its own
// CalcTemplet.xml, so what one test writes is not there for the next. The expected texts are
// English, so SetUp loads that language before a test hands Texts() to a dialog.
class Expressions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    void SetUp() override {
        // A link, not a copy: the language files are read where they are, and the path given to
        // Locals below needs a "lang" folder under it.
        fs::create_directory_symlink(fs::path(QV_BIN_DIR) / "lang", Folder.path / "lang");
        Locals = std::make_unique<TClsLocals>(0, Folder.path.string() + "/");
        for (int i = 0; i < Locals->Files().count; ++i)
            if (Locals->Files()[i].DisplayName == "English")
                Locals->LoadLanguage(i);
    }
    const TTList<std::string>& Texts() { return Locals->Texts(lsDAQList); }
    std::string TemplatePath() const { return (Folder.path / "CalcTemplet.xml").string(); }
    // Read in binary, so the string can be compared byte for byte with what a test wrote, with no
    // change of line ends.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Folder stands first because BinDir and Locals are built from its path. Members are destroyed
    // in reverse order, so the folder also outlives both.
    TTempFolder Folder{"qvtags-expr-"};
    TBinDirScope BinDir{Folder.path.string()};
    std::unique_ptr<TClsLocals> Locals;
};
} // namespace

// Takes one dialog through good tries, failing tries and OK. The steps build on each other: texts
// left in the boxes by one step are the input of the next, so moving a step changes what the later
// ones prove.
TEST_F(Expressions, TriesShowTheResultOrTheErrorAndOkStaysOnAnError) {
    TfrmCalcExpression dialog;
    dialog.SetLocals(Texts());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Calculation Expression");
    EXPECT_EQ(dialog.cbxReadDecimal->itemText(0).toStdString(), "Not Use");
    // No test value was entered before this try: 2.00 for x*2 means that the value box starts at
    // 1.
    dialog.mmExpressR->setPlainText("x*2");
    EXPECT_TRUE(dialog.CheckRead());
    EXPECT_EQ(dialog.edtResult->text().toStdString(), "Result, 2.00") << "text 51, then the value";
    dialog.edtRV->setText("2.5");
    // The key goes to the dialog itself and must run the read try, as CheckRead does: 2 times 2.5
    // gives 5.00.
    QTest::keyClick(&dialog, Qt::Key_F8);
    EXPECT_EQ(dialog.edtResult->text().toStdString(), "Result, 5.00");

    // Failures of every kind are reported in the box, none of them ends the program.
    const std::pair<const char*, const char*> failing[] = {
        {"x*", "1"}, {"x/0", "1"}, {"x+1", "abc"}, {"x+1", ""}};
    // "x*" lacks an operand, "x/0" divides by zero, and "abc" and the empty text are values that
    // do not convert. The four causes must end alike, with false and the same text.
    for (auto [expression, value] : failing) {
        dialog.mmExpressW->setPlainText(expression);
        dialog.edtWV->setText(value);
        // Emptied before each try, or the text left by the case before would satisfy the check
        // below.
        dialog.edtResultW->clear();
        EXPECT_FALSE(dialog.CheckWrite()) << expression << " with " << value;
        EXPECT_EQ(dialog.edtResultW->text().toStdString(), "Expression Error");
    }
    // The read expression is still the valid x*2, so the value alone makes this try fail.
    dialog.edtRV->setText("abc");
    EXPECT_FALSE(dialog.CheckRead()) << "a test value that is no number";

    // Shown from here on, because the checks after OK read isVisible(), which is false for a
    // dialog that was never shown.
    dialog.show();
    // Replaces "abc"; otherwise the value and not the expression would stop OK.
    dialog.edtRV->setText("1");
    dialog.mmExpressR->setPlainText("x*");
    dialog.mmExpressW->clear();
    dialog.btnOk->click();
    EXPECT_TRUE(dialog.isVisible()) << "OK keeps the dialog open";
    // Asks the dialog for its own focus child, which Qt keeps even when the window is not the
    // active one.
    EXPECT_EQ(dialog.focusWidget(), dialog.mmExpressR);
    EXPECT_EQ(dialog.edtResult->text().toStdString(), "Expression Error");
    // The read side is valid now, so OK gets as far as the write side and the focus moves there.
    dialog.mmExpressR->setPlainText("x+1");
    dialog.mmExpressW->setPlainText("x*");
    dialog.btnOk->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.mmExpressW);
    // The write value is still the empty text of the last failing case. It made x+1 fail above,
    // but an empty expression is accepted without regard to it.
    dialog.mmExpressW->clear();
    dialog.mmExpressR->clear();
    dialog.btnOk->click();
    EXPECT_FALSE(dialog.isVisible()) << "empty expressions pass at once";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TfrmCalcExpression shown;
    shown.SetLocals(Texts());
    // The two expressions undo each other: 1 reads as 5.1, and (5.1-5)*10 writes 1 again.
    shown.mmExpressR->setPlainText("x*0.1+5");
    shown.mmExpressW->setPlainText("(x-5)*10");
    shown.CheckRead();
    shown.SetAccess(3);
    shown.show();
    SaveShot(shown, "calc_expression.png");
    // Access is changed while the dialog is on screen: 2 must switch off the write side at once
    // and leave the read side usable.
    shown.SetAccess(2);
    EXPECT_FALSE(shown.mmExpressW->isEnabled());
    EXPECT_FALSE(shown.btnTestW->isEnabled());
    EXPECT_TRUE(shown.mmExpressR->isEnabled());
}

TEST_F(Expressions, ATemplateReplacesOnlyTheTickedSide) {
    {
        // The block ends the file object before the dialog opens the same path.
        TCalcTempleteFile file(TemplatePath());
        auto t = std::make_unique<TCalcTemplete>();
        t->Name = "Scale";
        t->RExpression = "x*10";
        t->WExpression = "x/10";
        file.Templates.push_back(std::move(t));
        ASSERT_TRUE(file.Write());
    }
    TfrmCalcExpression dialog;
    dialog.TemplatePath = TemplatePath();
    dialog.SetLocals(Texts());
    // Both sides start as x, so a side that was replaced can be told from one that was kept: read
    // would become x*10, write x/10.
    dialog.mmExpressR->setPlainText("x");
    dialog.mmExpressW->setPlainText("x");
    // Registered before the click, since the template dialog runs modally inside btnTemplateClick
    // and nothing after that call executes until it closes. A failing ASSERT here leaves only the
    // lambda, not the test.
    OnNextModal([](QWidget* modal) {
        auto* templates = qobject_cast<TfrmCalcTemplates*>(modal);
        ASSERT_NE(templates, nullptr);
        ASSERT_EQ(templates->lstTemplete->count(), 1);
        templates->lstTemplete->setCurrentRow(0);
        templates->lstTempleteClick();
        // Comes after the template is chosen. The write box is not touched, so its tick is the one
        // the dialog sets itself.
        templates->chkRead->setChecked(false);
        templates->btnOk->click();
    });
    dialog.btnTemplateClick();
    EXPECT_EQ(dialog.mmExpressR->toPlainText().toStdString(), "x") << "the read box was not ticked";
    EXPECT_EQ(dialog.mmExpressW->toPlainText().toStdString(), "x/10");
}

// Three dialogs work on one file in turn, each in the state the one before left it: missing, then
// an empty list, then two templates. The XML is also read with pugixml directly, so an error made
// alike in writing and reading would still show.
TEST_F(Expressions, TemplatesRoundTripThroughTheirFile) {
    // No file: an empty list, and closing writes an empty list element.
    {
        TfrmCalcTemplates dialog(nullptr, TemplatePath());
        EXPECT_EQ(dialog.lstTemplete->count(), 0);
        // isVisibleTo tells whether the label would appear if the dialog were shown; plain
        // isVisible would be false here in either case.
        EXPECT_FALSE(dialog.lblFileError->isVisibleTo(&dialog));
        // Closing without OK writes as well: the file loaded below exists because of this call.
        dialog.reject();
    }
    pugi::xml_document written;
    ASSERT_TRUE(written.load_file(TemplatePath().c_str()));
    const pugi::xml_node root = written.document_element();
    EXPECT_STREQ(root.name(), "CalcTemplete");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2001/XMLSchema-instance");
    // The list element has the same name as the root. Templates are "templete" elements inside
    // this inner one.
    ASSERT_TRUE(root.child("CalcTemplete"));
    EXPECT_FALSE(root.child("CalcTemplete").first_child());

    {
        TfrmCalcTemplates dialog(nullptr, TemplatePath());
        dialog.SetLocals(Texts());
        // The new template becomes the current one, so the Save further down fills it and does not
        // append another.
        dialog.btnAddClick();
        ASSERT_EQ(dialog.lstTemplete->count(), 1);
        EXPECT_EQ(dialog.edtTempleteName->text().toStdString(), "No Name");
        dialog.edtTempleteName->setText("Scale");
        dialog.edtTempleteDescription->setText("raw to mm");
        dialog.edtTempleteExpression->setPlainText("x*0.1");
        dialog.edtTempleteWExpression->setPlainText("x*10");
        dialog.cbxReadDecimal->setCurrentText("0.00");
        dialog.btnSaveClick();
        EXPECT_EQ(dialog.lstTemplete->item(0)->text().toStdString(), "Scale");
        // Save with an empty name changes nothing.
        dialog.lstTemplete->setCurrentRow(-1);
        // With no row selected, Save would append a template, as it does for "Offset" below. The
        // missing name alone prevents it here.
        dialog.edtTempleteName->clear();
        dialog.edtTempleteExpression->setPlainText("x+1");
        dialog.btnSaveClick();
        EXPECT_EQ(dialog.lstTemplete->count(), 1);
        EXPECT_EQ(dialog.File().Templates.size(), 1u);
        // Saved without a selection: a second template, not selected.
        dialog.edtTempleteName->setText("Offset");
        dialog.btnSaveClick();
        EXPECT_EQ(dialog.lstTemplete->count(), 2);
        dialog.show();
        SaveShot(dialog, "calc_templates.png");
        dialog.accept();
    }
    const std::string kept = KeptTagsFolder() + "/CalcTemplet.xml";
    // Without overwrite_existing the copy would fail when an earlier run has left its file.
    fs::copy_file(TemplatePath(), kept, fs::copy_options::overwrite_existing);
    // Loading again discards the old tree, so root from the first load must not be used after this
    // line.
    ASSERT_TRUE(written.load_file(TemplatePath().c_str()));
    const pugi::xml_node first = written.document_element().child("CalcTemplete").child("templete");
    EXPECT_STREQ(first.child_value("Name"), "Scale");
    EXPECT_STREQ(first.child_value("Description"), "raw to mm");
    EXPECT_STREQ(first.child_value("RExpression"), "x*0.1");
    EXPECT_STREQ(first.child_value("WExpression"), "x*10");
    EXPECT_STREQ(first.child_value("RDecimal"), "2") << "\"0.00\" is stored as 2";
    // The write decimals were never chosen: the first entry, index 0, is stored as -1 and comes
    // back as index 0 in the dialog below.
    EXPECT_STREQ(first.child_value("WDecimal"), "-1");
    EXPECT_STREQ(first.next_sibling("templete").child_value("Name"), "Offset");

    TfrmCalcTemplates again(nullptr, TemplatePath());
    ASSERT_EQ(again.lstTemplete->count(), 2);
    again.lstTemplete->setCurrentRow(0);
    again.lstTempleteClick();
    EXPECT_EQ(again.cbxReadDecimal->currentText().toStdString(), "0.00");
    EXPECT_EQ(again.cbxWriteDecimal->currentIndex(), 0);
    EXPECT_TRUE(again.btnSave->isEnabled());
    again.btnDelClick();
    EXPECT_EQ(again.lstTemplete->count(), 1);
    again.btnClearClick();
    EXPECT_EQ(again.lstTemplete->count(), 0);
}

TEST_F(Expressions, AnUnreadableFileIsReportedAndLeftAsItIs) {
    // Cut off inside Name with no element closed, so the XML parser must refuse it.
    const std::string broken = "<?xml version=\"1.0\"?>\n<CalcTemplete><CalcTemplete><templete><Name>Mine";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the dialog reads it.
    std::ofstream(TemplatePath(), std::ios::binary) << broken;
    {
        TfrmCalcTemplates dialog(nullptr, TemplatePath());
        EXPECT_EQ(dialog.lstTemplete->count(), 0);
        EXPECT_TRUE(dialog.lblFileError->isVisibleTo(&dialog));
        EXPECT_NE(dialog.lblFileError->text().toStdString().find(TemplatePath()), std::string::npos)
            << "the message names the file";
        // Gives the dialog something to save, so accept() has a reason to write and must still
        // leave the file alone.
        dialog.btnAddClick();
        dialog.accept();
    }
    EXPECT_EQ(Read(TemplatePath()), broken) << "the user's file is not replaced";
    // A leftover would be a name that contains "CalcTemplet" but is not the file itself, such as
    // CalcTemplet.xml.tmp. Other entries, such as the lang link, pass.
    for (const fs::directory_entry& e : fs::directory_iterator(Folder.path))
        EXPECT_TRUE(e.path().filename() == "CalcTemplet.xml" ||
                    e.path().filename().string().find("CalcTemplet") == std::string::npos)
            << "no temporary file stays: " << e.path();
}
