// A tag in the property grid: the fifteen rows, edits of the tag, the expression dialog from row 10,
// the range line, the value the write row hands over by data type, and a write that reaches the
// libmodbus slave through the real plug-ins, read back with libmodbus's own client.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <modbus.h>

#include "../../common/ModalDriver.h"
#include "../../common/TraceListener.h"
#include "ClsTagNames.h"
#include "ClsTagProperties.h"
#include "ClsValueList.h"
#include "FormCalcExpression.h"
#include "MbmPeers.h"
#include "TagsHost.h"

namespace {
// Each test starts with one Tag Meter that has the single unit TM1, so TM2 stays null here. Rows
// are addressed by their place in the property list, 0 to 14, whether or not the grid shows them.
class TagProps : public TagsTest {
protected:
    void SetUp() override {
        TagsTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use TM1
        // without checking it again.
        ASSERT_TRUE(AddMeter({"TM1"}));
    }
    TTagProperties& Props() { return Host->Tags().Properties(); }
    TPropValue* Row(int i) { return Props().Row(i); }
    // Selection goes through the tree view's current index, and the rows are filled from there.
    // Fields changed directly on an I/O before this call therefore show up in the rows.
    void Select(TTagRow* row) { Host->Tags().Tree()->setCurrentIndex(Host->Tags().Model().IndexOf(row)); }
    // The text has to be in the row before the handler runs, because OnChangeProp receives only
    // the row, its index and the kind of change, not the text itself.
    TPropChangeResult Commit(int row, const std::string& text, TPropChangeType type = pcTextCommitted) {
        Row(row)->SetValue(text);
        return Props().OnChangeProp(Row(row), row, type, nullptr);
    }
};

// An I/O of its own for the conversion table.
struct TWriteCase {
    // The cases use the pat... constants here, which select how WriteValueOf reads the row.
    int DataType;
    const char* Text;
    // The picked entry of the row's choice list, counted from 0; -1 means that nothing is picked.
    int Index;
    const char* Expected; // the handed-over value as text, "-" for nothing written
};
} // namespace

TEST_F(TagProps, SelectingATagFillsTheFifteenRows) {
    // Host->Tag double-clicks the channel in the I/O list, so the order of these four calls
    // decides the script variables: Level gets Tag1, Reads gets Tag2.
    TTagRow* level = Host->Tag(TM1, "Level");
    TTagRow* reads = Host->Tag(TM1, "Reads");
    TTagRow* alarm = Host->Tag(TM1, "Alarm");
    TTagRow* mode = Host->Tag(TM1, "Mode");
    ASSERT_TRUE(level && reads && alarm && mode);
    // Both fields are set before Select, so that rows 6 and 10 are filled from them.
    level->IO->ReadExpression = "x*0.1";
    level->IO->UserUnit = "cm";
    Select(level);
    TClsValueList& grid = *Host->Panels->Grid;
    ASSERT_EQ(grid.Count(), 15);
    EXPECT_EQ(grid.GetItem(0), Row(0));
    std::vector<std::string> names, values;
    for (int i = 0; i < 15; ++i) {
        names.push_back(Row(i)->Name);
        values.push_back(Row(i)->Value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"General", "Device", "Address", "Source", "Tag Name",
                                               "Decimals", "Unit", "Script Variable", "Description",
                                               "DAQ Data Calculation", "Calc Expression", "Trigger Property",
                                               "Condition", "Write Property", "Value"}));
    EXPECT_EQ(values[1], "Tag Meter");
    EXPECT_EQ(values[2], "TM1");
    EXPECT_EQ(values[3], "Level");
    EXPECT_EQ(values[4], "TCP/IP_TM1_Level");
    EXPECT_EQ(values[6], "cm");
    EXPECT_EQ(values[7], "Tag1");
    // Row 10 joins the read and the write expression with a comma and a blank. With no write
    // expression the separator still stands, which gives "x*0.1, ".
    EXPECT_EQ(values[10], "x*0.1, ");
    EXPECT_EQ(Row(5)->ItemIndex, 0);
    EXPECT_FALSE(Row(7)->Visible) << "script variables only in run modes 1 to 3";
    EXPECT_FALSE(Row(11)->Visible);
    EXPECT_FALSE(Row(12)->Visible);
    EXPECT_TRUE(Row(13)->Visible && Row(14)->Visible) << "R/W: the write rows";
    EXPECT_EQ(Row(14)->Kind, ptEdit);
    EXPECT_EQ(Host->Caption->text().toStdString(), "   Tag Meter >> TM1 >> Level");
    QWidget* panel = Host->Panels->Grid->parentWidget();
    // The window must be shown and its events processed before the picture and the height check,
    // since the layout assigns the grid its size only then.
    Host->Panels->Main->show();
    panel->setFixedSize(340, 400);
    QCoreApplication::processEvents();
    SaveShot(*panel, "tag_properties.png");
    // In the 400 pixel panel the grid has to come within 40 pixels of the height of all fifteen
    // rows.
    EXPECT_EQ(Host->Panels->Grid->height() > 15 * Host->Panels->Grid->RowHeight() - 40, true);

    Select(reads);
    EXPECT_FALSE(Row(13)->Visible) << "a read-only I/O hides the write rows";
    EXPECT_FALSE(Row(14)->Visible);
    Select(alarm);
    EXPECT_FALSE(Row(5)->Enabled) << "digital: no decimals, no unit";
    EXPECT_FALSE(Row(6)->Enabled);
    Select(mode);
    EXPECT_EQ(Row(14)->Kind, ptCombobox);
    // For a tag with a value list, row 14 turns from an edit into a combo box holding the list's
    // texts. Its index stays -1 because nothing has been picked to write.
    EXPECT_EQ(Row(14)->Choices(), (TPropChoices{"Off", "On", "Auto"}));
    EXPECT_EQ(Row(14)->ItemIndex, -1);
    // A group row: its caption, an empty grid.
    Host->Tags().Tree()->setCurrentIndex(Host->Tags().Model().GroupIndex(0));
    EXPECT_EQ(grid.Count(), 0);
    EXPECT_EQ(Host->Caption->text().toStdString(), "Standard Tags (4)");

    // The tag list holds a pointer to RunMode, so the assignment alone is enough. The rows follow
    // at the next selection, and Level is a real change of selection because a group row is
    // current.
    Host->RunMode = 2;
    Select(level);
    EXPECT_TRUE(Row(7)->Visible);
}

TEST_F(TagProps, EditsChangeTheTagAndRefuseATakenScriptVariable) {
    TTagRow* level = Host->Tag(TM1, "Level");
    // Reads is added only so that its script variable, Tag2, is taken when Level asks for it
    // below.
    ASSERT_NE(Host->Tag(TM1, "Reads"), nullptr);
    ASSERT_NE(level, nullptr);
    Select(level);
    // Adding and selecting the tags may already have been counted, so the three edits are measured
    // against this start value.
    const int changed = Host->TagChanged;
    Commit(4, "Tank level");
    Commit(6, "cm");
    Commit(8, "north");
    EXPECT_EQ(level->IO->TagName, "Tank level");
    EXPECT_EQ(level->IO->UserUnit, "cm");
    EXPECT_EQ(level->IO->Description, "north");
    EXPECT_EQ(Host->TagChanged, changed + 3);

    // Text that is not wholly a number stores 0 instead of keeping the last value: "ab" after 3
    // gives 0, and so does "2x". Blanks around a number are ignored, so " 5 " gives 5.
    for (auto [text, stored] :
         {std::pair{"3", 3}, std::pair{"ab", 0}, std::pair{"2x", 0}, std::pair{" 5 ", 5}}) {
        Commit(5, text);
        EXPECT_EQ(level->IO->DecimalPoint, stored) << text;
    }
    // A pick from the list is taken from ItemIndex, and the index is the number of decimals: entry
    // 4 stores 4.
    Row(5)->ItemIndex = 4;
    Props().OnChangeProp(Row(5), 5, pcChoicePicked, nullptr);
    EXPECT_EQ(level->IO->DecimalPoint, 4);

    EXPECT_EQ(Commit(7, "Tag2"), crInputError) << "Reads has Tag2";
    EXPECT_EQ(level->IO->ScriptName, "Tag1");
    EXPECT_EQ(Commit(7, "Tag1"), crInputError) << "its own name is taken too";
    EXPECT_NE(Commit(7, "Tank"), crInputError);
    EXPECT_EQ(level->IO->ScriptName, "Tank");
    // A successful rename takes the new name and releases the old one, so Tag1 could be given to
    // another tag again.
    EXPECT_TRUE(Host->Tags().Model().HasScriptName("Tank"));
    EXPECT_FALSE(Host->Tags().Model().HasScriptName("Tag1"));
}

TEST_F(TagProps, RowTenOpensTheExpressionDialog) {
    TTagRow* level = Host->Tag(TM1, "Level");
    ASSERT_NE(level, nullptr);
    level->IO->ReadExpression = "x";
    Select(level);
    std::string shownDecimals;
    bool writeSide = false;
    // The handler must be installed before row 10's button is pressed, because OnChangeProp does
    // not return until the modal dialog is closed. An ASSERT inside it leaves only the handler,
    // not the test.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmCalcExpression*>(modal);
        ASSERT_NE(dialog, nullptr);
        shownDecimals = dialog->cbxReadDecimal->currentText().toStdString();
        writeSide = dialog->mmExpressW->isEnabled();
        // The blanks around the expression are there to be trimmed: "  x*10 " is stored as "x*10".
        dialog->mmExpressR->setPlainText("  x*10 ");
        dialog->mmExpressW->setPlainText("x/10");
        // Entry 0 is "Not Use" and stands for -1, so the stored decimals are the index less one:
        // entry 1 stores 0. The write side's box is left alone and keeps -1.
        dialog->cbxReadDecimal->setCurrentIndex(1); // "0"
        dialog->btnOk->click();
    });
    Props().OnChangeProp(Row(10), 10, pcValueButton, nullptr);
    EXPECT_EQ(shownDecimals, "Not Use") << "decimals -1";
    EXPECT_TRUE(writeSide) << "R/W: both sides";
    EXPECT_EQ(level->IO->ReadExpression, "x*10");
    EXPECT_EQ(level->IO->WriteExpression, "x/10");
    EXPECT_EQ(level->IO->ReadDecimals, 0);
    EXPECT_EQ(level->IO->WriteDecimals, -1);
    EXPECT_EQ(std::string(Row(10)->Value), "x*10, x/10");

    // A read-only tag: the write side cannot be edited.
    TTagRow* reads = Host->Tag(TM1, "Reads");
    Select(reads);
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmCalcExpression*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The two states are joined with "or", so a single enabled control is enough to fail.
        // writeSide is still true from the first dialog, so the check below also proves that this
        // handler ran.
        writeSide = dialog->mmExpressW->isEnabled() || dialog->btnTestW->isEnabled();
        dialog->btnCancel->click();
    });
    Props().OnChangeProp(Row(10), 10, pcValueButton, nullptr);
    EXPECT_FALSE(writeSide);
    EXPECT_TRUE(reads->IO->ReadExpression.empty()) << "Cancel changes nothing";
}

TEST_F(TagProps, EnteringTheValueRowShowsTheRange) {
    TTagRow* level = Host->Tag(TM1, "Level");
    ASSERT_NE(level, nullptr);
    Select(level);
    Props().OnEnterPropIndex(14);
    ASSERT_NE(Props().StatusLine(), nullptr);
    // Without decimals and without a user unit, the limits are shown as whole numbers with the
    // unit mm.
    EXPECT_EQ(Props().StatusLine()->text().toStdString(), "Range : 0 ~ 2000 mm");
    // Decimals and user unit change only how the range is written. The limits are not converted:
    // 2000 mm becomes "2000.00 cm".
    level->IO->DecimalPoint = 2;
    level->IO->UserUnit = "cm";
    Props().OnEnterPropIndex(14);
    EXPECT_EQ(Props().StatusLine()->text().toStdString(), "Range : 0.00 ~ 2000.00 cm");
    // Entering any other row has to clear the line, or the range would stay beside a row it does
    // not belong to.
    Props().OnEnterPropIndex(4);
    EXPECT_TRUE(Props().StatusLine()->text().isEmpty());
    Select(Host->Tag(TM1, "Mode"));
    Props().OnEnterPropIndex(14);
    EXPECT_TRUE(Props().StatusLine()->text().isEmpty()) << "a choice list shows no range";
}

// WriteValueOf and WriteIOValue are static, so this test needs neither the fixture nor a host.
TEST(TagWriteValue, TheValueRowIsReadByDataType) {
    TTList<TListTypeValue> choices;
    // "On" has the value 7 at index 1, so a result of 7 shows that the value was handed over and
    // not the index.
    choices.Add({nullptr, "Off", 0});
    choices.Add({nullptr, "On", 7});
    // A list type hands over the picked entry's value, while patBool and patBitList hand over the
    // index itself. Numbers are read from the front of the text: "12a" gives 12, "a12" gives
    // nothing, and 99999999999 is refused because it exceeds the 32-bit maximum 4294967295. A
    // string becomes its character codes with a closing 0, so "AB" is 65,66,0.
    const TWriteCase cases[] = {
        {patList, "", 1, "7"},          {patList, "", -1, "-"},           {patUInt16, "12", -1, "12"},
        {patInt16, "12a", -1, "12"},    {patInt16, "a12", -1, "-"},       {patInt32, "-40", -1, "-40"},
        {patInt32, "+5", -1, "5"},      {patUInt8, "", -1, "-"},          {patUInt32, "99999999999", -1, "-"},
        {patFloat, "12.5", -1, "12.5"}, {patString, "AB", -1, "65,66,0"}, {patBool, "", 1, "1"},
        {patBitList, "", 2, "2"},       {patBool, "", -1, "-"},           {patBit, "1", -1, "-"},
    };
    for (const TWriteCase& c : cases) {
        TIOList io;
        io.DataType = c.DataType;
        io.ValueList = &choices;
        TPropValue row;
        row.SetValue(c.Text);
        row.ItemIndex = c.Index;
        QVariant value;
        // The dash stays when WriteValueOf returns false, so a refused value cannot be mistaken
        // for an empty one.
        std::string got = "-";
        if (TTagProperties::WriteValueOf(io, row, value)) {
            if (value.typeId() == QMetaType::QVariantList) {
                QStringList codes;
                for (const QVariant& v : value.toList())
                    codes << v.toString();
                got = codes.join(',').toStdString();
            } else {
                got = value.toString().toStdString();
            }
        }
        EXPECT_EQ(got, c.Expected) << "data type " << c.DataType << " text \"" << c.Text << "\"";
    }
    // Without a write closure nothing is written.
    TIOList io;
    EXPECT_FALSE(TTagProperties::WriteIOValue(&io, {}, QVariant(5)));
}

TEST_F(TagProps, AWriteReachesTheSlaveOnlyWhileConnected) {
    TPeerProcess slave({QV_NODECELL_SLAVE}, "ready");
    ASSERT_TRUE(slave.Ready());
    // The ready line is the word "ready", one separator and the port. Skipping six characters
    // leaves the port: "ready 1502" would give "1502".
    const std::string port = slave.ReadyLine().substr(6);
    // The port number belongs to the plug-in at the root above the unit. It has to be set before
    // Connect, so that the host dials the slave started here.
    TPinzQV* tcp = TTagNames::RootPlugin(TM1);
    ASSERT_EQ(tcp->KindID, 1);
    TPropValue* portRow = (*tcp->PropList)[7];
    portRow->SetValue(port);
    ASSERT_EQ(tcp->PropertyChange(portRow, 7, pcTextCommitted, nullptr), crSuccess);
    TTagRow* level = Host->Tag(TM1, "Level");
    ASSERT_NE(level, nullptr);
    Select(level);

    // Not connected: the row keeps the text, nothing goes out.
    Commit(14, "777");
    ASSERT_TRUE(Host->Connect());
    // The listener is opened before the write so that the result line, which arrives later, cannot
    // be missed.
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    std::string said;
    // The box is answered while Commit is still running, so this must be set up first. Otherwise
    // Commit would wait on an open box.
    WhenModalNamed("frmMsg", [&](QWidget* box) {
        said = box->findChild<QLabel*>("lbMsg")->text().toStdString();
        box->findChild<QPushButton*>("btnOk")->click();
    });
    EXPECT_EQ(Commit(14, "x12"), crSuccessUpdate) << "a typo is refused, its text stays";
    EXPECT_EQ(std::string(Row(14)->Value), "x12");
    EXPECT_NE(said.find("The value is not a number: \"x12\""), std::string::npos) << said;
    Commit(14, "1234");
    // The write completes after Commit has returned. Waiting for its result line here keeps
    // Disconnect from cutting off a write still under way.
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : trace.Drain())
            if (line.find("on write result : 1, ") != std::string::npos)
                return true;
        return false;
    })) << "the result callback's line";
    Host->Disconnect();

    // libmodbus's own client reads holding register 5 once the host's client has gone.
    modbus_t* client = modbus_new_tcp("127.0.0.1", std::stoi(port));
    ASSERT_NE(client, nullptr);
    // A response timeout of 2 seconds bounds each read, so an unanswered request ends in another
    // try.
    modbus_set_response_timeout(client, 2, 0);
    uint16_t value = 0;
    bool read = false;
    // The slave may not take a new client at once, so connecting and reading are repeated until
    // one read succeeds. modbus_read_registers returns the number of registers read, hence the
    // comparison with 1.
    EXPECT_TRUE(WaitUntil([&] {
        if (modbus_connect(client) == 0) {
            read = modbus_read_registers(client, 5, 1, &value) == 1;
            modbus_close(client);
        }
        return read;
    }));
    // modbus_free does not close a connection. Each successful connect above was closed in the
    // same pass, so none is left open here.
    modbus_free(client);
    EXPECT_EQ(value, 1234) << "neither 777 (not connected) nor 0 (the typo) was written";
}
