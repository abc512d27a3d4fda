// The master's test form: the texts it builds from its edits (frame preview, CRC calculator), the
// form itself offscreen, and the test exchange through the master, which leaves the master and the
// port connected exactly when they were before.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "MbmFormText.h"
#include "MbmPlugins.h"

namespace {

// SlaveId keeps its default, which the expected frames below show as slave 01.
TMbmTestEdits Edits(int function, const char* address, const char* quantity, const char* count, const char* data) {
    TMbmTestEdits edits;
    edits.Function = function;
    edits.Address = address;
    edits.Quantity = quantity;
    edits.ByteCount = count;
    edits.WriteData = data;
    return edits;
}

} // namespace

TEST(MbmFormText, FramePreviewIsTheRtuFrameOfTheTestRequest) {
    // The address edit is read as hex and the quantity as decimal: "1A" becomes 00 1A and "10"
    // becomes 00 0A. Functions 5 and 6 put their two data bytes where the others have the
    // quantity. A request that cannot be built gives an empty preview, while an unreadable address
    // still gives a frame.
    const struct {
        TMbmTestEdits Edits;
        const char* Frame;
    } cases[] = {
        {Edits(1, "0", "1", "1", ""), "01 01 00 00 00 01 FD CA "},
        {Edits(3, "0", "10", "1", ""), "01 03 00 00 00 0A C5 CD "},
        {Edits(5, "0", "1", "1", "FF 00"), "01 05 00 00 FF 00 8C 3A "},
        {Edits(6, "1A", "1", "1", "12 34"), "01 06 00 1A 12 34 A5 7A "},
        {Edits(15, "0", "10", "2", "CD 01"), "01 0F 00 00 00 0A 02 CD 01 70 68 "},
        {Edits(16, "0", "2", "4", "00 0A 01 02"), "01 10 00 00 00 02 04 00 0A 01 02 53 FC "},
        {Edits(5, "0", "1", "1", "FF"), ""},             // fewer than two write-data bytes
        {Edits(16, "0", "2", "4", "00 0A 01"), ""},      // less data than the byte count
        {Edits(16, "0", "2", "3", "00 0A 01"), ""},      // less data than two registers need
        {Edits(3, "0", "126", "1", ""), ""},             // beyond the protocol's 125 registers
        {Edits(5, "0", "1", "1", "FF 0G"), ""},          // not hex
        {Edits(3, "XYZ", "1", "1", ""), "01 03 00 01 00 01 D5 CA "}, // address not hex: 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(MbmFramePreview(c.Edits), c.Frame) << c.Edits.Function << " " << c.Edits.WriteData;
}

TEST(MbmFormText, CrcCalculatorShowsLowByteFirst) {
    EXPECT_EQ(MbmCrcText("01 03 00 00 00 01"), "84 0A");
    // Extra spaces and lower-case digits are accepted, so the text need not look like the form's
    // own output.
    EXPECT_EQ(MbmCrcText("  01   03 00 00 00 0a "), "C5 CD");
    // No bytes leave the CRC at its start value, FFFF.
    EXPECT_EQ(MbmCrcText(""), "FF FF");
    EXPECT_EQ(MbmCrcText("01 0x"), "invalid hex data");
    // Digits are not split into pairs: a group of three is refused as a whole.
    EXPECT_EQ(MbmCrcText("123"), "invalid hex data");
    std::string many;
    // The loop includes the limit itself, so the text holds one byte more than MbmFormMaxBytes.
    for (size_t i = 0; i <= MbmFormMaxBytes; ++i)
        many += "00 ";
    EXPECT_EQ(MbmCrcText(many), "invalid hex data");
}

TEST(MbmFormText, FunctionSelectionAndByteCountPrepareTheWriteData) {
    // Empty write data is filled with the two zero bytes that function 5 sends; data already
    // typed, as in the next case, is left alone.
    TMbmTestEdits coil = Edits(5, "0", "1", "1", "");
    MbmSelectFunction(coil);
    EXPECT_EQ(coil.WriteData, "00 00 ");
    TMbmTestEdits typed = Edits(6, "0", "1", "1", "12 34");
    MbmSelectFunction(typed);
    EXPECT_EQ(typed.WriteData, "12 34");
    // An unreadable quantity is set to 1, and the write data is reset with it even though "12 34"
    // was usable.
    TMbmTestEdits badQuantity = Edits(5, "0", "q", "1", "12 34");
    MbmSelectFunction(badQuantity);
    EXPECT_EQ(badQuantity.Quantity, "1");
    EXPECT_EQ(badQuantity.WriteData, "00 00");

    // For function 15 the byte count decides the filling: 3 gives three zero bytes, and changing
    // it to 2 below gives two.
    TMbmTestEdits coils = Edits(15, "0", "10", "3", "");
    MbmSelectFunction(coils);
    EXPECT_EQ(coils.WriteData, "00 00 00 ");
    coils.ByteCount = "2";
    MbmByteCountChanged(coils);
    EXPECT_EQ(coils.WriteData, "00 00 ");
    // An unreadable byte count falls back to 1, and the data shrinks to one byte to agree with it.
    coils.ByteCount = "a";
    MbmByteCountChanged(coils);
    EXPECT_EQ(coils.ByteCount, "1");
    EXPECT_EQ(coils.WriteData, "00");

    // A read needs a quantity but no data. Function 6 writes exactly one register, so its quantity
    // is locked, while function 16 needs the byte count too.
    EXPECT_TRUE(MbmEditsEnabled(3).Quantity);
    EXPECT_FALSE(MbmEditsEnabled(3).WriteData);
    EXPECT_FALSE(MbmEditsEnabled(6).Quantity);
    EXPECT_TRUE(MbmEditsEnabled(16).ByteCount);
}

TEST(MbmFormText, TestRequestReadsTheEdits) {
    // Three bytes are typed but function 6 carries two, so DataCount has to come out as 2.
    TMbmTestEdits edits = Edits(6, "1A", "1", "1", "12 34 56");
    edits.SlaveId = "7";
    TMbmTestRequest test = MbmReadTestEdits(edits);
    EXPECT_EQ(test.Request.SlaveAddr, 7);
    EXPECT_EQ(test.Request.RegAddr, 0x1A);
    EXPECT_EQ(test.Request.DataCount, 2);
    EXPECT_EQ(test.Request.WaitAnswer, 1);
    // Bound() points the request at the bytes held by `test` itself, so `test` has to outlive any
    // use of that request.
    EXPECT_EQ(test.Bound().Data, test.Data.data());
    // The fallbacks differ by field: an empty slave and an unreadable address become 1, but an
    // unreadable quantity becomes 0.
    edits = Edits(3, "XYZ", "abc", "1", "");
    edits.SlaveId = "";
    test = MbmReadTestEdits(edits);
    EXPECT_EQ(test.Request.SlaveAddr, 1);
    EXPECT_EQ(test.Request.RegAddr, 1);
    EXPECT_EQ(test.Request.Quantity, 0);
    EXPECT_EQ(test.Request.DataCount, 0);
}

namespace {

// Drives the form through its widgets, found by object name, while Master and Port come from the
// base fixture. Helpers that use ASSERT end only themselves when it fails, not the test that
// called them.
class MbmForm : public TMbmPluginFixture {
protected:
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; a wrong name
    // or widget type is reported with the name.
    template <typename T> T* Find(const char* name) {
        T* widget = static_cast<QWidget*>(Master->InfoForm)->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Sends the test and waits until the form is idle again.
    void RunTest() {
        // The button's enabled state marks the end of an exchange. MbmWaitFor is used because the
        // answer arrives after click() has returned.
        QPushButton* button = Find<QPushButton>("btnTest");
        button->click();
        ASSERT_TRUE(MbmWaitFor([&] { return button->isEnabled(); }));
    }
    // Asks the master with a status command and reads the answer through Param3; a null Param3
    // counts as not connected.
    bool MasterConnected() {
        TPinDevice status(pcmStatus);
        PinzSendCommand(Master, status);
        return status.Param3 && *static_cast<int32_t*>(status.Param3) == 1;
    }
    // A text's index is its position among the T elements, so all 63 are written and those not
    // given stay empty. Leaving out the empty ones would shift every later text.
    void LoadTexts(std::initializer_list<std::pair<int, const char*>> texts) {
        pugi::xml_node section = Language.append_child("Lang").append_child("_2");
        std::vector<std::string> list(63);
        for (const auto& [index, text] : texts)
            list[size_t(index)] = text;
        for (const std::string& text : list)
            section.append_child("T").text().set(text.c_str());
        TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0, Language.child("Lang").internal_object());
        PinzSendCommand(Master, command);
    }
    // A member and not a local, because the node handle passed to the master points into this
    // document and is valid only while it exists.
    pugi::xml_document Language;
};

} // namespace

TEST_F(MbmForm, PreviewFollowsTheEditsAndTheCrcPageComputes) {
    ASSERT_TRUE(Master->HasInfoForm());
    auto* preview = Find<QLineEdit>("Memo2");
    // The form starts with function 1, a read, so the write-data edit is disabled and the quantity
    // is open.
    EXPECT_EQ(preview->text().toStdString(), "01 01 00 00 00 01 FD CA ");
    EXPECT_TRUE(Find<QLineEdit>("edtQuantity")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("Edit1")->isEnabled());

    // Choosing a function in the list prepares the edits as MbmSelectFunction does: two zero bytes
    // appear and the quantity is locked.
    Find<QComboBox>("lbxLib")->setCurrentIndex(4); // 05 WRITE SINGLE COIL
    auto* data = Find<QLineEdit>("Edit1");
    EXPECT_EQ(data->text().toStdString(), "00 00 ");
    EXPECT_FALSE(Find<QLineEdit>("edtQuantity")->isEnabled());
    data->setText("FF 00");
    EXPECT_EQ(preview->text().toStdString(), "01 05 00 00 FF 00 8C 3A ");
    // One byte is too few for function 5, so the preview is cleared and does not keep the former
    // frame.
    data->setText("FF");
    EXPECT_EQ(preview->text().toStdString(), "");

    Find<QComboBox>("lbxLib")->setCurrentIndex(6); // 15 WRITE MULTIPLE COILS
    Find<QLineEdit>("edtQuantity")->setText("10");
    // Changing the byte count refills the data at once, and an unreadable count is corrected in
    // the edit itself.
    Find<QLineEdit>("Edit2")->setText("3");
    EXPECT_EQ(data->text().toStdString(), "00 00 00 ");
    Find<QLineEdit>("Edit2")->setText("x");
    EXPECT_EQ(Find<QLineEdit>("Edit2")->text().toStdString(), "1");
    EXPECT_EQ(data->text().toStdString(), "00");

    Find<QLineEdit>("edtCSData")->setText("01 03 00 00 00 01");
    Find<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(Find<QLineEdit>("edtCalCSResult")->text().toStdString(), "84 0A");
    Find<QLineEdit>("edtCSData")->setText("");
    Find<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(Find<QLineEdit>("edtCalCSResult")->text().toStdString(), "FF FF");
}

TEST_F(MbmForm, TestShowsTheAnswerOrTheLanguageTextOfTheError) {
    // Text 48 is shown for a good answer, 51 and 52 label the log lines, and 56 is a format that
    // takes the slave and the exception code.
    LoadTexts({{48, "answer"}, {51, "sent"}, {52, "received"}, {56, "slave %d: exception %d"}});
    Find<QComboBox>("lbxLib")->setCurrentIndex(2); // 03 READ HOLDING REGISTERS
    Find<QLineEdit>("edtAddress")->setText("A");
    Find<QLineEdit>("edtQuantity")->setText("2");
    RunTest();
    auto* result = Find<QLineEdit>("pnlResult");
    EXPECT_EQ(result->text().toStdString(), " answer");
    auto* lines = Find<QListWidget>("lbxData");
    ASSERT_EQ(lines->count(), 1);
    // The line repeats the address as typed and the quantity, then the data: hex A is register 10,
    // and registers 10 and 11 hold their own numbers, 00 0A and 00 0B.
    EXPECT_EQ(lines->item(0)->text().toStdString(), "A~2;00 0A 00 0B ");
    const std::string log = Find<QPlainTextEdit>("Memo1")->toPlainText().toStdString();
    // The log shows whole TCP frames. The sent header counts 6 bytes after it, the received one 7:
    // slave, function, byte count and four data bytes.
    EXPECT_NE(log.find(" sent : 00 00 00 00 00 06 01 03 00 0A 00 02 "), std::string::npos) << log;
    EXPECT_NE(log.find(" received : 00 00 00 00 00 07 01 03 04 00 0A 00 0B "), std::string::npos) << log;

    Find<QLineEdit>("edtAddress")->setText("F02"); // the slave answers exception 2
    RunTest();
    EXPECT_EQ(result->text().toStdString(), "slave 1: exception 2");
    EXPECT_EQ(result->styleSheet().toStdString(), "color: red");
    // rfind with position 0 matches only at the very start, so this checks that the log begins
    // with the sent line.
    EXPECT_EQ(Find<QPlainTextEdit>("Memo1")->toPlainText().toStdString().rfind("sent : ", 0), 0u);
}

// Whatever was connected before the test stays connected after it, and nothing else does.
TEST_F(MbmForm, TestKeepsTheConnectionsAsTheyWere) {
    // The cases share one fixture and the loop calls Disconnect only on the master, so the case
    // that expects an unconnected port has to come first.
    const struct {
        bool Port, Master;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << c.Port << ", master " << c.Master);
        if (c.Port) {
            ASSERT_EQ(Port->Connect(nullptr), 1);
        }
        if (c.Master) {
            ASSERT_EQ(Master->Connect(nullptr), 1);
        }
        RunTest();
        EXPECT_NE(Find<QListWidget>("lbxData")->count(), 0);
        EXPECT_EQ(Port->Connected == 1, c.Port);
        EXPECT_EQ(MasterConnected(), c.Master);
        // A connection that merely looks intact is not enough: a child's read must still work
        // after the test exchange. Holding register 5 holds 5.
        if (c.Master) {
            TMbmChild child;
            child.Request(Master, 3, 5, 1);
            EXPECT_EQ(child.Data, MbmRegisters({5}));
        }
        Master->Disconnect();
    }
}

// The test request waits for the port lock like a child's request, so the two never collide.
TEST_F(MbmForm, TestWaitsForThePortLockOfAChild) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    std::atomic<bool> holding{false}, release{false};
    TMbmChild child;
    std::thread other([&] {
        // Plays a child in the middle of its exchange: the lock is held from before the click
        // until the child's own request is done.
        std::lock_guard lock(Port->Lock);
        holding = true;
        while (!release)
            std::this_thread::yield();
        child.Request(Master, 4, 1, 1);
    });
    // The click has to wait for this, or the form could take the port before the other thread
    // does.
    ASSERT_TRUE(MbmWaitFor([&] { return holding.load(); }));
    auto* timer = Find<QTimer>("Timer1");
    Find<QPushButton>("btnTest")->click();
    ASSERT_TRUE(MbmWaitFor([&] { return !timer->isActive(); })); // the test request is on its way
    EXPECT_EQ((*Port->PropList)[2]->Value, std::string("0")); // nothing sent while the child holds the port
    release = true;
    other.join();
    // Input register 1 holds 1001. The child gets its own answer, not that of the form's waiting
    // request.
    EXPECT_EQ(child.Data, MbmRegisters({1001}));
    // Once the lock is free the delayed test has to finish by itself and leave one result line.
    ASSERT_TRUE(MbmWaitFor([&] { return Find<QPushButton>("btnTest")->isEnabled(); }));
    EXPECT_EQ(Find<QListWidget>("lbxData")->count(), 1);
    EXPECT_TRUE(MasterConnected());
}
