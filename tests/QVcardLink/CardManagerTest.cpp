// The card manager through the loaded plug-in: the cards found, their tree nodes and the codes that
// name a card by its node, connect and its outcome, code 6, and the plug-in without a card.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "CardHost.h"
#include "CardLinkConst.h"
#include "ClsDaqMM.h"
#include "ClsInterface.h"
#include "ClsTimeCounter.h"
#include "QVPaths.h"
#include "TempFolder.h"
#include "TraceListener.h"
#include "ktr4qcard.h"

namespace fs = std::filesystem;

namespace {

// Reads a card's connection state through its node. The tests expect -1, 0 or 1, so -99 makes a
// node without a state fail the comparison instead of crashing on a null pointer.
int32_t StateOf(TCardHost& host, void* node) {
    const auto* state = static_cast<const int32_t*>(host.Send(pcmStatus, node).Param3);
    return state ? *state : -99;
}

// Follows two cards from probing to driving. Boards 0 and 3 are used so that a card's number and
// its position on the bus differ for the second one, which shows up any mix-up between the two.
TEST(CardManager, CardsFoundAreListedAndEnterTheTree) {
    TCardHost host({0, 3});
    ASSERT_TRUE(host.Loaded()) << host.Model.Error();
    const TPropList& page = *host.Pin->PropList;
    const struct {
        TPropType Kind;
        const char* Name;
        const char* Value;
        int Category;
    } rows[] = {
        {ptCategory, "General", "", 0}, {ptEdit, "Name", "KTR-4Q", 0},
        {ptEdit, "SDK Ver", "2.0", 0},  {ptRunOut, "About", "...", 0},
        {ptCategory, "Devices", "", 1}, {ptCombobox, "Devices", "KTR-4Q(ID=0)", 1},
        {ptRunOut, "Config", "...", 1},
    };
    // An assertion and not an expectation, because the loop below indexes seven rows.
    ASSERT_EQ(page.count, 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page[i]->Kind, rows[i].Kind);
        EXPECT_STREQ(page[i]->Name, rows[i].Name);
        EXPECT_STREQ(page[i]->Value, rows[i].Value);
        EXPECT_EQ(page[i]->Category, rows[i].Category);
    }
    EXPECT_TRUE(page[2]->Greyed);
    EXPECT_EQ(page[5]->Choices(), (TPropChoices{"KTR-4Q(ID=0)", "KTR-4Q(ID=3)"}));
    EXPECT_EQ(page[5]->ItemIndex, 0);
    EXPECT_TRUE(page[5]->Enabled);
    EXPECT_STREQ(host.Pin->GetName(), "KTR-4Q");
    // Probing leaves the cards closed: only connect opens them.
    EXPECT_EQ(ktr4qcard_check_valid_id(0), KTR4Q_ERR_OPEN);
    EXPECT_EQ(ktr4qcard_check_valid_id(3), KTR4Q_ERR_OPEN);

    host.AddCardNodes();
    ASSERT_EQ(host.Nodes.size(), 2u);
    // BeginUpdate counts up and EndUpdate counts down, so an unbalanced pair leaves a value other
    // than 0.
    EXPECT_EQ(host.Tree.Updates, 0) << "every update begun is ended";
    EXPECT_EQ(host.Tree.Expanded, std::vector<void*>{host.Root});
    ASSERT_EQ(host.LinkCalls.size(), 2u);
    ASSERT_EQ(host.NodesAdded.size(), 2u);
    const char* names[] = {"0", "3"};
    for (int i = 0; i < 2; ++i) {
        void* node = host.Nodes[std::size_t(i)];
        SCOPED_TRACE(names[i]);
        TLinkData* link = host.Tree.GetNodeData(node);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(host.Tree.CheckOf(node), 2);
        EXPECT_EQ(link->Name, names[i]);
        EXPECT_EQ(link->UsePin, 1);
        EXPECT_EQ(link->Pinz, host.Pin);
        EXPECT_EQ(link->Parent, &host.RootLink);
        // The addresses are compared, not the values: the record must point at the same state that
        // code 22 answers with.
        EXPECT_EQ(link->Node, node);
        // The record carries the card's connection state (code 22) and its rate.
        EXPECT_EQ(link->ConnectState, host.Send(pcmStatus, node).Param3);
        EXPECT_EQ(*link->ConnectState, 0);
        ASSERT_NE(link->Progress, nullptr);
        EXPECT_EQ(*link->Progress, 0.0);
        EXPECT_EQ(host.LinkCalls[std::size_t(i)].Link, link);
        EXPECT_EQ(host.LinkCalls[std::size_t(i)].Flag, 0);
        EXPECT_EQ(host.LinkCalls[std::size_t(i)].Tags, host.TagsOf(node));
        EXPECT_EQ(host.NodesAdded[std::size_t(i)], link);
        EXPECT_NE(host.Send(CardLink::CodeCommandClosure, node).Param3, nullptr);
    }
    EXPECT_EQ(host.Send(pcmAddUnit).Value, 1);

    ASSERT_TRUE(host.Connect());
    // The records are read again without a new command. Since they hold pointers, the state goes
    // from 0 to 1 and the rate from 0.0 to 100.0 in place.
    for (void* node : host.Nodes) {
        EXPECT_EQ(*host.Tree.GetNodeData(node)->ConnectState, 1);
        EXPECT_EQ(*host.Tree.GetNodeData(node)->Progress, 100.0);
    }

    // A node that is no card's: null for codes 22 and 67, code 68 leaves its parameter.
    void* stranger = host.Tree.NewNode();
    EXPECT_EQ(host.Send(pcmStatus, stranger).Param3, nullptr);
    EXPECT_EQ(host.Send(CardLink::CodeTagList, stranger).Param3, nullptr);
    // The address of a local goes in as Param3 and must come back unchanged, which tells "left
    // alone" from "set to null".
    int sentinel = 0;
    EXPECT_EQ(host.Send(CardLink::CodeCommandClosure, stranger, nullptr, {}, &sentinel).Param3, &sentinel);
    EXPECT_EQ(host.Send(pcmStatus, nullptr).Param3, nullptr) << "no card has the null node";

    // Code 68 of the second node drives card 3, the second board, and not card 0.
    TCardCommandEvent command = host.CommandOf(host.Nodes[1]);
    ASSERT_TRUE(command);
    // The closure takes the record as a plain pointer with its size, so the size of the whole
    // derived record is passed.
    const TTestCommand jog(ccJogPlus, caX);
    EXPECT_TRUE(command(&jog, int(sizeof jog), {}, 0, 0));
    KTR4QMODEL_AXIS board0{}, board1{};
    // The model counts boards by their position in the list given to it: index 0 is card 0 and
    // index 1 is card 3.
    host.Model.axisState(0, 0, &board0);
    host.Model.axisState(1, 0, &board1);
    EXPECT_FALSE(board0.driving);
    EXPECT_TRUE(board1.driving);
}

// Checks codes that are sent without a node. Where the answer is a pointer it is tested for null
// first, so that a missing answer fails the test instead of ending the process.
TEST(CardManager, CodesOfTheHostAnswer) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    const auto* noCard = static_cast<const uint8_t*>(host.Send(pcmActivity).Param3);
    ASSERT_NE(noCard, nullptr);
    EXPECT_EQ(*noCard, 0);
    // Reads four bytes where the plug-in answers with a byte flag, so the three bytes after the
    // flag have to be readable and zero as well.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(noCard), 0) << "readable as a 32-bit flag too";
    const auto* port = static_cast<const std::string*>(host.Send(pcmAddress).Param3);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(*port, "");
    auto* counter = static_cast<TTimeCounter*>(host.Send(pcmTransmitStopwatch).Param3);
    ASSERT_NE(counter, nullptr);
    EXPECT_GE(counter->GetElapsed(), 0.0);
    TTList<TPinUnitInfo> units;
    // The list goes in with two entries, so a count of 0 afterwards proves that the plug-in
    // emptied it and did not merely leave it alone.
    units.Add(TPinUnitInfo{"1"});
    units.Add(TPinUnitInfo{"2"});
    host.Send(pcmUnitInfo, nullptr, nullptr, {}, &units);
    EXPECT_EQ(units.count, 0);
    EXPECT_EQ(host.Pin->SendData("x", 1), -1);
    char buffer[4];
    EXPECT_EQ(host.Pin->ReadData(buffer, 4), -1);
}

TEST(CardManager, LanguageTextsComeFromTheKindsSection) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    // The plug-in's own logic, on the same card library.
    ClsInterface logic;
    logic.BuildPropPage();
    pugi::xml_document doc;
    // Section _9 is a decoy: its text must not turn up in the result, which takes the children of
    // _13 in document order.
    ASSERT_TRUE(doc.load_string("<Lang><_9><t>other</t></_9><_13><a>Axis</a><b>Card</b></_13></Lang>"));
    // The node travels as pugixml's internal pointer, which stays valid just as long as doc keeps
    // this tree.
    TPinDevice first(pcmFirstXmlNode, nullptr, nullptr, {}, 0, doc.document_element().internal_object());
    logic.Command(first);
    EXPECT_EQ(logic.Manager().Texts(), (std::vector<std::string>{"Axis", "Card"}));
    // Loading again destroys the first tree. The new section is shorter, so texts left over from
    // the first command would show as extra entries.
    ASSERT_TRUE(doc.load_string("<Lang><_13><a>X</a></_13></Lang>"));
    TPinDevice second(pcmSecondXmlNode, nullptr, nullptr, {}, 0, doc.document_element().internal_object());
    logic.Command(second);
    EXPECT_EQ(logic.Manager().Texts(), std::vector<std::string>{"X"}) << "cleared first";
}

// The shipped languages name the general page's rows, the card's configuration rows and its axis
// headings; the axis rows keep the card's register names.
TEST(CardManager, ShippedLanguagesNameThePages) {
    const struct {
        const char* file;
        const char* general;
        const char* heading; // of the second axis
    } languages[] = {{"English.lang", "General", "[Y Axis] Parameters"},
                     {"Korean.lang", "\uC77C\uBC18", "[Y \uCD95] \uD30C\uB77C\uBBF8\uD130"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.file);
        TCardHost host({0});
        ASSERT_TRUE(host.Loaded());
        host.AddCardNodes();
        ASSERT_FALSE(host.Nodes.empty());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((std::string(QV_BIN_DIR) + "/lang/" + language.file).c_str()));
        pugi::xml_node pins = doc.child("Language").child("DevicePin");
        // The texts arrive after the card nodes were made, as a raw node pointer into doc; both
        // pages are looked at after that.
        host.Send(pcmFirstXmlNode, nullptr, nullptr, {}, pins.internal_object());
        std::vector<std::string> texts;
        for (pugi::xml_node text : pins.child("_13").children())
            texts.push_back(text.text().get());
        // Indexing a vector is unchecked, so a language file with too few texts has to stop the
        // test here.
        ASSERT_GE(texts.size(), std::size_t(CardLink::txAxisHeading + 1));
        TPropList& general = host.Show(nullptr);
        // The row number serves as the text number too, so the general page's rows and the first
        // texts of the section must keep the same order.
        for (int row = CardLink::grGeneral; row <= CardLink::grConfig; ++row)
            EXPECT_EQ(general[row]->Name, texts[std::size_t(row)]) << row;
        EXPECT_STREQ(general[CardLink::grGeneral]->Name, language.general);
        TPropList& axes = host.Show(host.Nodes[0]);
        EXPECT_EQ(axes[CardLink::AxisPageConfig]->Name, texts[CardLink::txAxisConfig]);
        EXPECT_EQ(axes[CardLink::AxisPagePciId]->Name, texts[CardLink::txPciId]);
        // One block of AxisRows past the first heading is the heading of axis 1, which is Y.
        EXPECT_STREQ(axes[CardLink::AxisPageFirst + CardLink::AxisRows]->Name, language.heading);
        EXPECT_STREQ(axes[CardLink::AxisPageFirst + 1]->Name, "Range") << "a register name";
        host.Show(nullptr);
    }
}

// Goes through the texts code pcmUsePin may carry. Of those listed, just "0" switches the card
// off; the empty text, words and malformed numbers leave it in use. Card 3 stays on throughout, so
// connect succeeds in both cases.
TEST(CardManager, CardSwitchedOffIsNeitherOpenedNorClosed) {
    const struct {
        const char* Text;
        bool InUse;
    } flags[] = {{"0", false}, {"1", true},   {"2", true}, {"-1", true},
                 {"", true},   {"off", true}, {"0x", true}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.Text);
        TCardHost host({0, 3});
        ASSERT_TRUE(host.Loaded());
        host.AddCardNodes();
        host.Send(pcmUsePin, host.Nodes[0], nullptr, f.Text);
        host.Model.logEnable(1);
        // Loading the plug-in has already probed the cards, so the log is emptied to count what
        // connect does and nothing earlier.
        host.Model.logClear();
        ASSERT_TRUE(host.Connect());
        int writes = 0;
        for (uint32_t i = 0; i < host.Model.logCount(); ++i) {
            KTR4QMODEL_ACCESS entry{};
            host.Model.logEntry(i, &entry);
            // The comparison adds 1 for a write to the first board and 0 otherwise; writes to card
            // 3 are thus left out.
            writes += entry.board == 0 && entry.kind == KTR4QMODEL_LOG_WRITE;
        }
        // The library answers OK for an open card and the open error for a closed one, so this
        // asks the card library itself and not the plug-in's own record.
        EXPECT_EQ(ktr4qcard_check_valid_id(0), f.InUse ? KTR4Q_OK : KTR4Q_ERR_OPEN);
        EXPECT_EQ(writes > 0, f.InUse);
        EXPECT_EQ(StateOf(host, host.Nodes[0]), f.InUse ? 1 : 0);
        EXPECT_EQ(StateOf(host, host.Nodes[1]), 1);
        EXPECT_EQ(host.Show(host.Nodes[0])[5]->Visible, f.InUse);
        // A card switched off is not closed either, whoever opened it.
        if (!f.InUse) {
            // Opened here behind the plug-in's back, so that disconnect has an open card it must
            // leave alone; the check after it expects KTR4Q_OK.
            ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
        }
        host.Disconnect();
        EXPECT_EQ(ktr4qcard_check_valid_id(0), f.InUse ? KTR4Q_ERR_OPEN : KTR4Q_OK);
        EXPECT_EQ(ktr4qcard_check_valid_id(3), KTR4Q_ERR_OPEN);
        // Closes the card the test opened itself. In the other cases disconnect has closed it
        // already, and the answer is ignored.
        ktr4qcard_close(0);
    }
}

// Covers three outcomes on one host: no card in use, one of two cards opening, and no board left.
// The steps build on each other, so the flags are set back to "1" before the second part.
TEST(CardManager, ConnectSucceedsOnlyWhenACardInUseOpened) {
    TCardHost host({0, 3});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();

    // Both cards switched off: nothing opens, connect fails.
    host.Send(pcmUsePin, host.Nodes[0], nullptr, "0");
    host.Send(pcmUsePin, host.Nodes[1], nullptr, "0");
    EXPECT_FALSE(host.Connect());
    EXPECT_EQ(host.Pin->Connected, 0);
    host.Send(pcmUsePin, host.Nodes[0], nullptr, "1");
    host.Send(pcmUsePin, host.Nodes[1], nullptr, "1");

    // Card 3 is gone by connect: card 0 runs, card 3 keeps its failure.
    const uint16_t onlyZero = 0;
    // The plug-in found two cards while loading and keeps both nodes; taking board 3 away now
    // makes its open fail at connect.
    ASSERT_EQ(host.Model.setBoards(1, &onlyZero, nullptr), 0);
    EXPECT_TRUE(host.Connect());
    EXPECT_EQ(host.Pin->Connected, 1);
    EXPECT_EQ(StateOf(host, host.Nodes[0]), 1);
    // A failed open gives -1, which differs from the 0 of a card that was switched off.
    EXPECT_EQ(StateOf(host, host.Nodes[1]), -1);
    TPropList& page3 = host.Show(host.Nodes[1]);
    ASSERT_EQ(page3.count, CardLink::AxisPageRows);
    EXPECT_FALSE(page3[5]->Visible) << "the page of a card that did not open stays hidden";
    EXPECT_TRUE(host.Show(host.Nodes[0])[5]->Visible);
    host.Disconnect();
    EXPECT_EQ(host.Pin->Connected, 0);

    // No card opens: connect fails and the connection flag stays 0.
    ASSERT_EQ(host.Model.setBoards(0, nullptr, nullptr), 0);
    EXPECT_FALSE(host.Connect());
    EXPECT_EQ(host.Pin->Connected, 0);
    EXPECT_EQ(StateOf(host, host.Nodes[0]), -1);
}

TEST(CardManager, SelectShowsTheCardsPageAndDeleteFreesTheCard) {
    TCardHost host({0, 3});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    TPropList& general = *host.Pin->PropList;
    // The general page is recognised below by the address of its second row, so the pointer is
    // taken before another page is shown.
    TPropValue* name = general[1];
    TPropList& page = host.Show(host.Nodes[1]);
    ASSERT_EQ(page.count, CardLink::AxisPageRows);
    EXPECT_STREQ(page[1]->Name, "PCI ID");
    EXPECT_STREQ(page[1]->Value, "3");
    EXPECT_EQ(host.Show(host.Tree.NewNode())[1], name) << "a node of no card shows the general page";

    // Card 3 runs when code 6 deletes it: it stops, closes, and the grid shows the general page.
    host.Show(host.Nodes[1]);
    ASSERT_TRUE(host.Connect());
    // The tag has to be in use before the run starts, because the assertion after Run expects it
    // to have a data map.
    TIOList* tag = host.UseTag(host.Nodes[1], 0);
    ASSERT_TRUE(host.Run());
    ASSERT_NE(tag->DataMap, nullptr);
    // Copied before the delete, so the look-up further down does not read the tag's record once
    // its card is gone.
    const GUID guid = tag->Guid;
    host.Send(pcmDeleteObject, host.Nodes[1]);
    EXPECT_EQ((*host.Pin->PropList)[1], name);
    EXPECT_EQ(host.Send(pcmStatus, host.Nodes[1]).Param3, nullptr);
    EXPECT_EQ(ktr4qcard_check_valid_id(3), KTR4Q_ERR_OPEN);
    // An independent reader looks the memory up by the tag's GUID, so failing to open it shows
    // that the name is gone and not just the plug-in's pointer.
    TClsDaqMM reader;
    EXPECT_FALSE(reader.SetOpenMemory(true, guid)) << "its maps are gone";
    EXPECT_EQ(StateOf(host, host.Nodes[0]), 1) << "card 0 goes on";
}

TEST(CardManager, WithoutACardNothingConnectsOrRuns) {
    // The listener must exist before the host, because the message is traced while the constructor
    // loads the plug-in.
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    // The empty list is spelled out, as a host made without arguments would get board 0.
    TCardHost host(std::vector<uint16_t>{});
    ASSERT_TRUE(host.Loaded());
    EXPECT_TRUE(trace.WaitFor("KTR-4Q: no card found"));
    const TPropList& page = *host.Pin->PropList;
    ASSERT_EQ(page.count, 7);
    EXPECT_TRUE(page[5]->Choices().empty());
    EXPECT_EQ(page[5]->ItemIndex, -1);
    EXPECT_FALSE(page[5]->Enabled);
    // The same flag is 0 when a card was found, as CodesOfTheHostAnswer checks.
    EXPECT_EQ(*static_cast<const uint8_t*>(host.Send(pcmActivity).Param3), 1);
    host.AddCardNodes();
    EXPECT_TRUE(host.Nodes.empty());
    EXPECT_FALSE(host.Connect());
    EXPECT_EQ(host.Pin->Connected, 0);
    // Called on the plug-in directly and after a failed connect, so the answer is the plug-in's
    // own and not the manager's.
    EXPECT_TRUE(host.Pin->DAQRun(drFirst)) << "run answers true and starts nothing";
    EXPECT_EQ(host.Pin->DAQStop(drFirst), 1);
}

// With the PCI back end and no identifiers set, the trace says why no card was found. The card
// libraries run from a folder of their own in a child process of this test.
TEST(CardManager, NoCardTracesTheAccessLayersDiagnostic) {
    // The test starts its own program again, and this variable tells the two processes apart: the
    // child does the checks and returns, the parent goes on to prepare and await it. Without the
    // return the child would start children of its own.
    if (std::getenv("QV_CARDLINK_PCI_CHILD")) {
        TTraceListener trace;
        ASSERT_TRUE(trace.Live());
        CardTestApp();
        // The manager is used without TCardHost, which would also load the card model and put
        // boards on it.
        TPinzMgr mgr;
        mgr.PluginDir = ProgramFile("Plugin") + "/";
        TPinzQV* pin = mgr.LoadPinzDllFile("QVcardLink.so", -1, 1, ntNoParent, {}, false, nullptr);
        ASSERT_NE(pin, nullptr);
        EXPECT_TRUE(trace.WaitFor("VendorId and DeviceId are not set"));
        mgr.ClearPinzDll();
        return;
    }
    TTempFolder folder("qvcardlink");
    for (const char* file : {"libktr4qcard.so", "libktr4qcard_lib.so"})
        fs::copy_file(ProgramFile(file), folder.path / file);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child starts.
    std::ofstream(folder.path / "config.ini") << "[Card]\nBackend=pci\n";
    // The child's environment is made before the fork: between fork and exec only exec runs.
    std::vector<std::string> environment = {"QV_CARDLINK_PCI_CHILD=1",
                                            "LD_LIBRARY_PATH=" + folder.path.string()};
    // An inherited library path is dropped, so the variable occurs once and names just the folder;
    // 16 is the length of the compared prefix.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers are taken once the vector is complete, since further growth could move the
    // strings they point into.
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CardManager.NoCardTracesTheAccessLayersDiagnostic";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve(self.c_str(), argv, envp.data());
        // Reached when execve fails. _exit skips the exit handlers and buffers copied from the
        // parent, and 127 then fails the status check.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status and is caught here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
