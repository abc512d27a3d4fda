// The KTR-9A/9B program files against qvsim-ktr9 through QVportLink and QVserialPlay: a .vkp file
// saved from the unit's rows and program and opened again (in step with the controller every
// register and step reaches the simulator; otherwise only the steps load), the controller's own
// .nvd file downloaded in the wire order, and files that are refused with nothing lost.
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/TempFolder.h"
#include "ClsKtr9Parameters.h"
#include "ClsKtr9ProgramFile.h"
#include "ClsPropValue.h"
#include "Ktr9Fixture.h"
#include "QVFormat.h"

namespace fs = std::filesystem;

namespace {

// Answers every message box with OK (or Cancel) while it lives and keeps their texts.
class TBoxes {
public:
    // A message box blocks its caller in an event loop of its own, so the answer has to come from
    // a timer that fires inside that loop. The object must therefore exist before the call that
    // shows the box, and its scope decides which boxes are answered and recorded.
    explicit TBoxes(bool ok = true) {
        QObject::connect(&timer, &QTimer::timeout, [this, ok] {
            if (auto* box = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget())) {
                // The text is taken before done() closes the box, and an entry is added for each
                // box answered, so the size of texts tells how many boxes a call showed.
                texts.push_back(box->lbMsg->text().toStdString());
                box->done(ok ? TfrmMsg::mrOk : TfrmMsg::mrCancel);
            }
        });
        timer.start(5);
    }
    QTimer timer;
    std::vector<std::string> texts;
};

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Puts a copy in the ktr9 folder beside the kept directory, because the test's own folder is a
// temporary one. An earlier run's copy is overwritten; a failing copy throws and so fails the
// test.
void Keep(const fs::path& file, const std::string& name) {
    const fs::path folder = fs::path(QV_KEPT_DIR).parent_path() / "ktr9";
    fs::create_directories(folder);
    fs::copy_file(file, folder / name, fs::copy_options::overwrite_existing);
}

// A row as the tests compare it: the value text and the chosen entry.
using TRowState = std::pair<std::string, int>;
// Rows that NodeRow does not give are skipped, so a position in the result is not a row number.
// Compare whole lists taken from the same device.
std::vector<TRowState> Rows(TVX_DeviceKTR_9& d) {
    std::vector<TRowState> rows;
    for (int i = 0; i < 104; ++i)
        if (const TPropValue* item = d.NodeRow(i))
            rows.emplace_back(item->Value, item->ItemIndex);
    return rows;
}

// Holds copies of the parameters, not references into the device, so a state taken before a change
// can be compared with the device after it.
struct TStepState {
    int X, Y;
    std::vector<int> XP, YP;
    bool operator==(const TStepState&) const = default;
};
// Y is copied on a one-axis unit too, so a change to its unused side also shows in a comparison.
std::vector<TStepState> Program(TVX_DeviceKTR_9& d) {
    std::vector<TStepState> steps;
    for (int i = 0; i < d.m_ProgDataList.count; ++i) {
        const TVX_DeviceKTR_9::TProgData& r = *d.m_ProgDataList[i];
        TStepState s{r.XCmd, r.YCmd, {}, {}};
        for (int j = 0; j < r.XParams.count; ++j)
            s.XP.push_back(r.XParams[j]), s.YP.push_back(r.YParams[j]);
        steps.push_back(s);
    }
    return steps;
}

// A program of every command with values in their fields; Y is another one.
void FillProgram(TVX_DeviceKTR_9& d, bool twoAxis) {
    for (int n = 0; n < d.m_ProgDataList.count; ++n) {
        TVX_DeviceKTR_9::TProgData& r = *d.m_ProgDataList[n];
        const auto fill = [n](int32_t& code, TTList<int>& p, int c) {
            code = c;
            // The parameters are cleared first, because a command sets just the ones it uses and
            // values of an earlier command would otherwise stay behind and be saved.
            for (int j = 0; j < p.count; ++j)
                p[j] = 0;
            switch (c) {
            case 1:
            case 2:
                // The divisors make position, speed level, timer level, end pulse and both axes
                // vary separately. Step 5 would get -25000, 1, 1, 1, 0; step 0 is an ABS on X with
                // -30000 and zeros, which the refusal cases below search for as text.
                p[0] = n * 1000 - 30000, p[1] = n % 4, p[2] = (n / 4) % 4, p[3] = n % 2, p[4] = (n / 2) % 2;
                if (c == 1 && p[1] == 3 && p[2] == 1 && !p[3] && !p[4])
                    p[3] = 1; // the controller cannot hold type 0F
                break;
            case 4:
                p[0] = n % 2, p[1] = (n / 2) % 2;
                break;
            case 5:
                p[0] = n % 25, p[1] = 63 - n;
                break;
            case 6:
                // The remainder keeps the port at 10 or below, since 11 is refused as an output
                // port.
                p[0] = n % 11, p[1] = n % 2;
                break;
            case 7:
            case 11:
                // The largest value is 63 * 1000 = 63000, still below the 65536 that no longer
                // fits the field.
                p[0] = n * 1000;
                break;
            case 8:
                p[0] = n;
                break;
            case 9:
                // Starts at 1 because a repeat count of 0 is refused.
                p[0] = 1 + n;
                break;
            default:
                break;
            }
        };
        fill(r.XCmd, r.XParams, n % 12 + 1);
        if (twoAxis)
            fill(r.YCmd, r.YParams, (n + 5) % 13);
    }
}

// The four hex digits IXR gives for a register word (the high or the low half of its eight).
std::string Word(Ktr9CoreFixture& f, const std::string& request, bool high) {
    // The reply carries its eight hex digits from position 9, the high word at 9 to 12 and the low
    // word at 13 to 16. A shorter reply comes back in brackets, which can equal no four-digit word
    // and puts the reply into the failure text.
    const std::string reply = f.Ask(request + "\r");
    return reply.size() >= 17 ? reply.substr(high ? 9 : 13, 4) : "(" + reply + ")";
}

class Ktr9FilesRoad : public ::testing::TestWithParam<const char*> {
protected:
    Ktr9FilesRoad() : f(GetParam()), folder("qvktr9files") {}
    TVX_DeviceKTR_9& D() { return f.Device(); }
    bool TwoAxis() const { return std::string(GetParam()) == "KTR-9B"; }
    // Commands heard since the last call, status queries left out.
    std::vector<std::string> Heard() {
        // Clearing before Log() makes the result hold just what is fetched now, so a call whose
        // result is thrown away sets the starting point for the next one.
        f.road->Heard.clear();
        f.road->Log();
        std::vector<std::string> out;
        for (const std::string& c : f.road->Commands())
            if (c != "STA")
                out.push_back(c);
        return out;
    }
    // Waits for the transfer's end and gives the progress positions the box went through.
    std::vector<int> RunTransfer(bool* closed) {
        // Call it right after OpenProgramFile returns, while the progress box is up: the first
        // entry is the bar's maximum, the rest are the values it takes from then on. Without a box
        // the list stays empty, which the callers check before they use front() and back().
        std::vector<int> positions;
        if (frmMsg && frmMsg->ElBiProgressBar1) {
            positions.push_back(frmMsg->ElBiProgressBar1->maximum());
            QObject::connect(frmMsg->ElBiProgressBar1, &QProgressBar::valueChanged,
                             [&positions](int v) { positions.push_back(v); });
        }
        const bool ended = WaitUntil([&] { return D().m_PgmCmd == 0; }, 90000);
        *closed = ended && !IsMsgShowing();
        return positions;
    }
    // Rows with values of every kind: flags alternate, numbers differ, positions in pulses.
    void SetParameterRows() {
        // The Y rows lie 47 below the X rows of the same key. Values depend on the key and on the
        // axis, so a swapped register or a swapped axis shows up as a wrong number.
        for (int a = 0; a < (TwoAxis() ? 2 : 1); ++a)
            for (int k = 0; k < TKtr9ParameterSet::KeyCount; ++k) {
                const TKtr9Key& key = TKtr9ParameterSet::Keys()[size_t(k)];
                TPropValue* row = D().NodeRow(key.Row + 47 * a);
                ASSERT_NE(row, nullptr);
                if (key.Kind == TKtr9Key::Width)
                    row->ItemIndex = 5 - a;
                else if (key.IsChoice())
                    row->ItemIndex = (k + a) % 2;
                else if (key.Kind == TKtr9Key::Position)
                    row->SetValue(std::to_string(k == 24 ? 70000 - a : k == 25 ? 1200 + a : -5 - a));
                else if (key.Register == 0xFC || key.Register == 0xFE)
                    row->SetValue("1");
                else
                    row->SetValue(std::to_string(100 * k + a));
            }
        // The general rows follow the unit's own settings: committed as the property grid does.
        const std::pair<int, const char*> general[] = {
            {1, "Line <3> & Co \xE6\x9D\xB1\xE4\xBA\xAC"}, {3, "50"}, {4, "100"}};
        for (const auto& [index, value] : general) {
            TPropValue* row = D().NodeRow(index);
            row->SetValue(value);
            f.road->Host.Plugin->PropertyChange(row, index, pcTextCommitted, nullptr);
        }
        D().NodeRow(5)->SetValue("VER KTR9-V0103-2-000020");
        D().SetPropList();
    }

    Ktr9CoreFixture f;
    TTempFolder folder;
};

// Keeps the order in which the attributes stand in the file, which the callers compare as well as
// the names.
std::vector<std::string> Names(const QXmlStreamAttributes& a) {
    std::vector<std::string> n;
    for (const QXmlStreamAttribute& x : a)
        n.push_back(x.name().toString().toStdString());
    return n;
}

} // namespace

TEST_P(Ktr9FilesRoad, SavingAndOpeningInStepBringsBackRowsAndProgramAndWritesTheController) {
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    SetParameterRows();
    FillProgram(D(), TwoAxis());
    // These two snapshots are what the opened file has to bring back; they must be taken before
    // the rows and the program are changed.
    const std::vector<TRowState> rows = Rows(D());
    const std::vector<TStepState> program = Program(D());
    const fs::path path =
        folder.path.string() + std::string("/program-") + (TwoAxis() ? "9B" : "9A") + ".vkp";
    {
        TBoxes boxes;
        D().SaveProgram(path.string());
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{f.road->Texts[356]}));
    }
    Keep(path, path.filename().string());

    // An independent reader: the declaration, the elements and attributes in their order.
    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text.substr(0, 60);
    EXPECT_NE(text.find("\n  <Node"), std::string::npos) << "two-space indentation";
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    // path_ is the stack of open elements. The parent and the grandparent are read before the new
    // element is pushed, and an end element pops its own entry.
    std::vector<std::string> order, path_;
    std::vector<std::string> keys;
    for (const TKtr9Key& k : TKtr9ParameterSet::Keys())
        keys.push_back(k.Name);
    std::map<std::string, int> programRows;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::EndElement)
            path_.pop_back();
        if (t != QXmlStreamReader::StartElement)
            continue;
        const std::string name = xml.name().toString().toStdString();
        const std::string parent = path_.empty() ? "" : path_.back();
        const std::string grand = path_.size() > 1 ? path_[path_.size() - 2] : "";
        path_.push_back(name);
        const QXmlStreamAttributes a = xml.attributes();
        if (grand == "Programs") { // a program row
            // Counts the rows per axis. A row's name, its Index attribute and its place in the
            // file must all give the same number.
            const int n = programRows[parent]++;
            EXPECT_EQ(name, "_" + std::to_string(n));
            EXPECT_EQ(Names(a), (std::vector<std::string>{"Index", "Prog"}));
            EXPECT_EQ(a.value("Index").toInt(), n);
            const TStepState& s = program[size_t(n)];
            EXPECT_EQ(a.value("Prog").toInt(), parent == "XAxis" ? s.X : s.Y);
            continue;
        }
        if (name == "PgmParam") {
            ASSERT_EQ(a.size(), 11);
            // PgmParam lies inside the row counted just before it, so its step is the count less
            // one, and its axis is the grandparent.
            const int n = programRows[grand] - 1;
            // The eleven parameters are written for each step, also where the command uses fewer
            // or the step is empty.
            for (int j = 0; j < 11; ++j) {
                EXPECT_EQ(a[j].name().toString().toStdString(), "_" + std::to_string(j));
                EXPECT_EQ(a[j].value().toInt(),
                          (grand == "XAxis" ? program[size_t(n)].XP : program[size_t(n)].YP)[size_t(j)]);
            }
            continue;
        }
        // Program rows and their parameters have left the loop turn above, so order holds just the
        // frame of the document.
        order.push_back(parent + "/" + name);
        if (name == "Node") {
            EXPECT_EQ(Names(a), (std::vector<std::string>{"Model", "UnitAddress"}));
            EXPECT_EQ(a.value("Model").toString().toStdString(), GetParam());
            EXPECT_EQ(a.value("UnitAddress").toString(), "1");
        }
        if (name == "General") {
            EXPECT_EQ(Names(a), (std::vector<std::string>{"DeviceName", "FrameTime", "RepeatInterval",
                                                          "FirmwareVersion"}));
            EXPECT_EQ(a.value("DeviceName").toString().toStdString(),
                      "Line <3> & Co \xE6\x9D\xB1\xE4\xBA\xAC");
        }
        if (name == "Parameter") {
            EXPECT_EQ(Names(a), keys);
            const int axis = parent == "XAxis" ? 0 : 1;
            EXPECT_EQ(a.value("HomeSearchOffset").toInt(), 70000 - axis);
            EXPECT_EQ(a.value("SoftwareLimitMinus").toInt(), -5 - axis);
            EXPECT_EQ(a.value("DCCWidth").toInt(), 5 - axis);
            EXPECT_EQ(a.value("StartSpeed").toInt(), 1400 + axis);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The order of the elements is part of the check. CommunicationSetting closes the parameters
    // of either model, and the YAxis elements may appear for the two-axis model only.
    std::vector<std::string> expected = {"/ProjectList",     "ProjectList/Node",   "Node/Datas",
                                         "Datas/Parameters", "Parameters/General", "Parameters/XAxis",
                                         "XAxis/Parameter"};
    if (TwoAxis())
        expected.insert(expected.end(), {"Parameters/YAxis", "YAxis/Parameter"});
    expected.insert(expected.end(), {"Parameters/CommunicationSetting", "Datas/Programs", "Programs/XAxis"});
    if (TwoAxis())
        expected.push_back("Programs/YAxis");
    EXPECT_EQ(order, expected);
    EXPECT_EQ(programRows["XAxis"], 64);
    EXPECT_EQ(programRows["YAxis"], TwoAxis() ? 64 : 0);
    EXPECT_NE(text.find("&amp; Co"), std::string::npos);

    // Everything changed, then the file opened again while the program is in step.
    for (int a = 0; a < (TwoAxis() ? 2 : 1); ++a)
        for (const TKtr9Key& key : TKtr9ParameterSet::Keys()) {
            // Every row must end up different, or a row the file failed to restore would go
            // unnoticed. A flag flips, the widths 5 and 4 become 0 and 1, and 7 is none of the
            // numbers set before.
            TPropValue* row = D().NodeRow(key.Row + 47 * a);
            if (key.IsChoice())
                row->ItemIndex = 1 - row->ItemIndex % 2;
            else
                row->SetValue("7");
        }
    D().NodeRow(1)->SetValue("other");
    ASSERT_TRUE(D().m_ProgDataList.count == 64);
    for (int i = 0; i < 64; ++i)
        D().m_ProgDataList[i]->XCmd = D().m_ProgDataList[i]->YCmd = 12;
    // The result is dropped on purpose: texts sent up to here must not count as part of the
    // opening.
    Heard();
    // Being in step is what makes the opening write to the controller; with 0 here the steps would
    // load and nothing would be sent.
    D().m_PgmOnline = 1;
    bool closed = false;
    std::vector<int> progress;
    {
        TBoxes boxes;
        // OpenProgramFile returns while the steps are still going out, so the transfer is waited
        // for inside the life of boxes; an error box would then appear in the texts checked below.
        ASSERT_TRUE(D().OpenProgramFile(path.string())) << D().LastRefusal();
        progress = RunTransfer(&closed);
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{f.road->Texts[186]})) << "the question only";
    }
    EXPECT_EQ(Rows(D()), rows);
    EXPECT_TRUE(Program(D()) == program) << "the program is back";
    EXPECT_EQ(D().m_PgmOnline, 1);
    EXPECT_EQ(D().m_PgmModified, 0);
    ASSERT_FALSE(progress.empty());
    // The scale counts 64 steps, while the last position shown is the index of the last step, 63.
    EXPECT_EQ(progress.front(), 64) << "the scale";
    EXPECT_EQ(progress.back(), 63);
    EXPECT_TRUE(closed) << "the progress box closed";

    // On the wire: 22 texts per axis (E4, the 19 registers, F1, SET), then every step.
    const std::vector<std::string> heard = Heard();
    const int axes = TwoAxis() ? 2 : 1;
    ASSERT_EQ(heard.size(), size_t(22 * axes + 64 * axes)) << ::testing::PrintToString(heard);
    for (int a = 0; a < axes; ++a) {
        const char letter = a ? 'Y' : 'X';
        // Gives text i of this axis' block. The blocks follow one another, so Y starts at 22 and
        // the steps start after the last block.
        const auto at = [&](int i) { return heard[size_t(22 * a + i)]; };
        EXPECT_EQ(at(0).substr(0, 8), QVFormat("IHS %cE4,", letter));
        // SpeedMultiplier is key 11, so X expects 1100, which is 044C, and Y 1101, which is 044D.
        EXPECT_EQ(at(1), QVFormat("IHS %cE6,%.04X", letter, 100 * 11 + a));
        EXPECT_EQ(at(12), QVFormat("IHS %cF0,%.04X", letter, 100 * 22 + a)) << "low speed before high speed";
        EXPECT_EQ(at(13), QVFormat("IHS %cEF,%.04X", letter, 100 * 23 + a));
        EXPECT_EQ(at(14), QVFormat("IXS %c79,%.04X", letter, 70000 - a));
        // The conversion to unsigned gives the 32-bit two's complement, FFFFFFFB for X and
        // FFFFFFFA for Y.
        EXPECT_EQ(at(16), QVFormat("IXS %c7B,%.04X", letter, unsigned(-5 - a)));
        // The top three bits are DCCWidth, 5 on X (A000) and 4 on Y (8000); the remaining bits are
        // the alternating flags, which are shifted by one key between the axes.
        EXPECT_EQ(at(20), a ? "IHS YF1,94AA" : "IHS XF1,A955");
        EXPECT_EQ(at(21), QVFormat("SET %c", letter));
        // The registers as the controller holds them.
        EXPECT_EQ(Word(f, QVFormat("IXR %c72", letter), false), at(0).substr(8, 4)) << "E4";
        // One IXR register holds two word registers: number n has 2n in its low half and 2n + 1 in
        // its high half. So 72 gives E4 in the low half, 78 gives F1 in the high half, and 7F
        // gives FE in the low half.
        EXPECT_EQ(Word(f, QVFormat("IXR %c78", letter), true), at(20).substr(8, 4)) << "F1";
        EXPECT_EQ(f.Ask(QVFormat("IXR %c7B\r", letter)).substr(9), QVFormat("%.08X", unsigned(-5 - a)));
        EXPECT_EQ(Word(f, QVFormat("IXR %c7F", letter), false), "0001");
    }
    for (int n = 0; n < 64; ++n)
        for (int a = 0; a < axes; ++a) {
            // The axes alternate within a step: X0, Y0, X1, Y1 on a two-axis unit, and X alone on
            // a one-axis unit.
            const std::string& write = heard[size_t(22 * axes + axes * n + a)];
            EXPECT_EQ(write.substr(0, 4 + 1 + QVFormat("%X", n).size()),
                      QVFormat("IXS %c%X", a ? 'Y' : 'X', n))
                << write;
        }
    // The controller's program equals the file's.
    for (int a = 0; a < axes; ++a) {
        const std::vector<std::string> stored = f.road->Program(a ? "Y" : "X");
        ASSERT_EQ(stored.size(), 64u);
        for (int n = 0; n < 64; ++n) {
            // The part after the comma is the step as it was sent, so the simulator's memory is
            // compared with the wire and not with a second encoding made here.
            const std::string& write = heard[size_t(22 * axes + axes * n + a)];
            EXPECT_EQ(stored[size_t(n)], write.substr(write.find(',') + 1)) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ktr9Files, Ktr9FilesRoad, ::testing::Values("KTR-9A", "KTR-9B"));

namespace {

// A program file made by the device itself from rows of every kind and a filled program.
fs::path SavedFile(Ktr9FilesRoad* road, Ktr9CoreFixture& f, const fs::path& folder, bool twoAxis,
                   const std::string& name) {
    (void)road;
    // Replaces the program in the device, while the parameters saved are whatever the rows hold,
    // so call SetParameterRows before it.
    FillProgram(f.Device(), twoAxis);
    const fs::path path = folder / name;
    TBoxes boxes;
    f.Device().SaveProgram(path.string());
    return path;
}

// Changes the first match only, which in a two-axis file is the X axis' one. Without a match the
// text comes back unchanged; a refusal case would then open a good file and fail.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A controller file of 64 steps: X every command in turn, Y (two-axis) an ABS of its own.
std::string ControllerFile(bool twoAxis) {
    std::vector<std::string> lines(21, "KTR program");
    lines[0] = std::string("KTR-NVD-V1-") + (twoAxis ? "2" : "1");
    lines[6] = "1/0/1/0/1/0/1/0/1/0/1";
    lines[14] = "0/1/0/1/0/1/0/1/0/1/0";
    lines[8] = "1/0/1/1/0/1/0/1/0/1/0/1/1/0/1/3";
    lines[16] = "0/1/0/0/1/0/1/0/1/0/1/0/0/1/0/6";
    // The last two numbers are the pulse scale, 2 over 1 here and 1 over 1 on the Y line, so the
    // same pulse count shows different user units on the two axes.
    lines[10] = " 3 /200/300/100/1000/2000/3000/4000/10/20/30/50/500/-1000/70000/-70000/5/2/1";
    lines[18] = "4/210/310/110/1100/2100/3100/4100/11/21/31/51/510/1000/80000/-80000/6/1/1";
    static const char* const commands[] = {"ABS/ 1500/6/24/32/64", "INC/-200/2/8/0/0", "NOP/ / / / / ",
                                           "HOM/ / / /32/16",      "IJP/3-12/ / / / ", "OUT/ 2-1 / / / / ",
                                           "OTP/3-1500/ / / / ",   "JMP/4/ / / / ",    "REP/10/ / / / ",
                                           "RPE/ / / / / ",        "TIM/250/ / / / ",  "END/ / / / / "};
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    for (int n = 0; n < 64; ++n) {
        // Step n takes entry n % 12, and the entries stand in the order of the command codes, so
        // the step's code is n % 12 + 1.
        text += QVFormat("%d/-/%s/-/", n, commands[n % 12]);
        if (twoAxis)
            text += QVFormat("ABS/%d/2/8/32", n * 10);
        text += "\r\n";
    }
    return text;
}

} // namespace

TEST_P(Ktr9FilesRoad, ARefusedFileChangesNothingAndSendsNothing) {
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    SetParameterRows();
    const fs::path good = SavedFile(this, f, folder.path, TwoAxis(), "good.vkp");
    const std::string text = ReadText(good);
    const std::string model = GetParam(), other = TwoAxis() ? "KTR-9A" : "KTR-9B";
    struct TCase {
        std::string Name, Text, Says;
    };
    // A good file of the other model.
    TKtr9ProgramFile otherModel;
    otherModel.Model = other;
    // A zero pulse scale would be refused for itself; with 1 in both halves the model is the one
    // thing wrong with this file.
    for (TKtr9ParameterSet& axis : otherModel.Axis)
        axis.Values[28] = axis.Values[29] = 1; // the pulse scale
    // The searched texts are the values SetParameterRows and FillProgram put into the good file,
    // such as StartSpeed 1400 and position -30000 in step 0. When those values change, the texts
    // here must change with them.
    const std::vector<TCase> cases = {
        {"model.vkp", otherModel.Text(), other + f.road->Texts[187]},
        {"address.vkp", Replaced(text, "UnitAddress=\"1\"", "UnitAddress=\"01\""), "unit address \"01\""},
        {"list.vkp", Replaced(Replaced(text, "<ProjectList>", "<Projects>"), "</ProjectList>", "</Projects>"),
         "no ProjectList"},
        {"truncated.vkp", text.substr(0, text.size() / 2), "not a readable program file"},
        {"malformed.vkp", Replaced(text, "<Datas>", "<Datas"), "not a readable program file"},
        {"node.vkp", Replaced(Replaced(text, "<Node ", "<Nodes "), "</Node>", "</Nodes>"), "has no Node"},
        {"datas.vkp", Replaced(Replaced(text, "<Datas>", "<Data>"), "</Datas>", "</Data>"), "has no Datas"},
        {"general.vkp", Replaced(text, "<General ", "<Generals "), "no General"},
        {"parameter.vkp", Replaced(text, "<Parameter ", "<Parameters "), "XAxis have no Parameter"},
        {"integer.vkp", Replaced(text, "StartSpeed=\"1400\"", "StartSpeed=\"14x0\""),
         "StartSpeed = \"14x0\""},
        {"flag.vkp", Replaced(text, "LimitStopMode=\"0\"", "LimitStopMode=\"3\""), "LimitStopMode = 3"},
        {"width.vkp", Replaced(text, "DCCWidth=\"5\"", "DCCWidth=\"9\""), "DCCWidth = 9"},
        {"number.vkp", Replaced(text, "SpeedMultiplier=\"1100\"", "SpeedMultiplier=\"65536\""),
         "SpeedMultiplier = 65536"},
        {"position.vkp", Replaced(text, "HomeSearchOffset=\"70000\"", "HomeSearchOffset=\"8388608\""),
         "HomeSearchOffset = 8388608"},
        {"programs.vkp", Replaced(Replaced(text, "<Programs>", "<Program>"), "</Programs>", "</Program>"),
         "no Programs"},
        {"param.vkp", Replaced(text, "<PgmParam _0=\"-30000\"", "<PgmParam _0=\"-3e4\""),
         "Step 0 of X: parameter _0"},
        {"level.vkp", Replaced(text, "<PgmParam _0=\"-30000\" _1=\"0\"", "<PgmParam _0=\"-30000\" _1=\"7\""),
         "step 0 of X: ABS Speed Level = 7"},
        {"order.nvd", Replaced(ControllerFile(TwoAxis()), "\r\n5/-/", "\r\n3/-/"),
         "Line 27: step 3 comes after step 4"},
        {"axes.nvd", ControllerFile(!TwoAxis()), other + f.road->Texts[187]},
        {"short.nvd",
         Replaced(ControllerFile(TwoAxis()),
                  std::string("\r\n0/-/ABS/ 1500/6/24/32/64/-/") + (TwoAxis() ? "ABS/0/2/8/32" : "") + "\r\n",
                  "\r\n0/-/ABS/ 1500\r\n"),
         "Line 22 (step 0): it has 4 fields"},
    };
    const std::vector<TRowState> rows = Rows(D());
    const std::vector<TStepState> program = Program(D());
    // The unit is in step, so a file that got past its checks would send texts; that gives the
    // empty list after the loop its meaning.
    D().m_PgmOnline = 1;
    Heard();
    for (const TCase& c : cases) {
        const fs::path path = folder.path / c.Name;
        WriteText(path, c.Text);
        TBoxes boxes;
        EXPECT_FALSE(D().OpenProgramFile(path.string())) << c.Name;
        // The first box is the question, answered with OK, and the second is the refusal. ASSERT
        // is needed because boxes.texts[1] is read below.
        ASSERT_EQ(boxes.texts.size(), 2u) << c.Name;
        EXPECT_EQ(boxes.texts[0], f.road->Texts[186]);
        // The box holds its text as HTML, so a quote or a bracket in the expected text is escaped
        // in the same way before the search.
        EXPECT_NE(boxes.texts[1].find(QString::fromStdString(c.Says).toHtmlEscaped().toStdString()),
                  std::string::npos)
            << c.Name << ": " << boxes.texts[1];
        EXPECT_EQ(Rows(D()), rows) << c.Name;
        EXPECT_TRUE(Program(D()) == program) << c.Name;
        EXPECT_EQ(D().m_PgmCmd, 0) << c.Name;
        EXPECT_EQ(D().m_PgmOnline, 1) << c.Name;
        EXPECT_EQ(D().m_ModelName, model) << c.Name;
    }
    EXPECT_EQ(Heard(), std::vector<std::string>{}) << "nothing reached the controller";
    // Cancel at the question changes nothing either.
    TBoxes cancel(false);
    EXPECT_FALSE(D().OpenProgramFile(good.string()));
    EXPECT_TRUE(Program(D()) == program);
    EXPECT_EQ(Heard(), std::vector<std::string>{});
}

TEST_P(Ktr9FilesRoad, AControllerFileDownloadsItsRegistersThenEveryStepInTheWireOrder) {
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    // A .vkp file opened before: its program must not come back into the controller file's download.
    // It is opened out of step (only its steps load); then the controller holds its program and
    // the X registers read back below, and the program is in step: as an in-step open (the first
    // case's subject) leaves them, without its 86 or 172 texts.
    SetParameterRows();
    const fs::path vkp = SavedFile(this, f, folder.path, TwoAxis(), "before.vkp");
    const std::vector<TStepState> before = Program(D());
    // Emptied so that the comparison after the opening can hold only if the file really brought
    // the steps back.
    for (int i = 0; i < 64; ++i)
        D().m_ProgDataList[i]->XCmd = D().m_ProgDataList[i]->YCmd = 0;
    D().m_PgmOnline = 0;
    {
        TBoxes boxes;
        ASSERT_TRUE(D().OpenProgramFile(vkp.string())) << D().LastRefusal();
    }
    ASSERT_TRUE(Program(D()) == before);
    TKtr9ProgramFile opened;
    std::string error;
    ASSERT_TRUE(opened.Read(ReadText(vkp), true, error)) << error;
    // Sends just the four X texts whose registers are read back at the end. They hold other values
    // than the controller file, so the later reading cannot match by chance.
    for (const std::string& text : opened.Axis[0].Texts('X', false))
        for (const char* read : {"IHS XE4,", "IHS XF1,", "IHS XEA,", "IXS X7A,"})
            if (text.rfind(read, 0) == 0) {
                ASSERT_NE(f.Ask(text), "(no reply)") << text;
            }
    ASSERT_TRUE(f.Tell("SET X\r"));
    ASSERT_TRUE(f.InStep());
    const fs::path path = folder.path / "program.NVD"; // any case
    WriteText(path, ControllerFile(TwoAxis()));
    Heard();
    bool closed = false;
    std::vector<int> progress;
    {
        TBoxes boxes;
        ASSERT_TRUE(D().OpenProgramFile(path.string())) << D().LastRefusal();
        progress = RunTransfer(&closed);
    }
    const std::vector<std::string> heard = Heard();
    const int axes = TwoAxis() ? 2 : 1;
    ASSERT_EQ(heard.size(), size_t(22 * axes + 64 * axes)) << ::testing::PrintToString(heard);
    const std::vector<std::string> x(heard.begin(), heard.begin() + 22);
    // F1 comes second here, not last. In its value 7555 the width 3 gives 6000 and the flags 1555.
    // Further down 200 is 00C8, and -1000 is FFFFFC18 in two's complement.
    EXPECT_EQ(x, (std::vector<std::string>{
                     "IHS XE4,AD15",     "IHS XF1,7555",  "IHS XE6,0003",     "IHS XE8,00C8", "IHS XE9,012C",
                     "IHS XEA,0064",     "IHS XEB,03E8",  "IHS XEC,07D0",     "IHS XED,0BB8", "IHS XEE,0FA0",
                     "IHS XF8,000A",     "IHS XF9,0014",  "IHS XFA,001E",     "IHS XF0,0032", "IHS XEF,01F4",
                     "IXS X79,FFFFFC18", "IXS X7A,11170", "IXS X7B,FFFEEE90", "IHS XFB,0005", "IHS XFC,0002",
                     "IHS XFE,0001",     "SET X"}));
    if (TwoAxis()) {
        // The Y block starts at 22 and ends with its SET at 22 + 21 = 43. Width 6 gives C000 in
        // F1.
        EXPECT_EQ(heard[22], "IHS YE4,522A");
        EXPECT_EQ(heard[23], "IHS YF1,C8AA");
        EXPECT_EQ(heard[43], "SET Y");
    }
    for (int n = 0; n < 64; ++n)
        for (int a = 0; a < axes; ++a) {
            const std::string& write = heard[size_t(22 * axes + axes * n + a)];
            EXPECT_EQ(write.rfind(QVFormat("IXS %c%X,", a ? 'Y' : 'X', n), 0), 0u) << n << " " << write;
        }
    // The rows: flags, numbers as the file wrote them, positions in user units of the file's scale.
    EXPECT_EQ(D().NodeRow(7)->ItemIndex, 1);
    EXPECT_EQ(D().NodeRow(8)->ItemIndex, 0);
    EXPECT_EQ(D().NodeRow(52)->ItemIndex, 3);
    EXPECT_EQ(std::string(D().NodeRow(18)->Value), "3");
    // The row shows pulses divided by the scale, -1000 / 2 = -500, while the device's own member
    // keeps the pulses.
    EXPECT_EQ(std::string(D().NodeRow(31)->Value), "-500") << "1000 pulses at 2 pulses a unit";
    EXPECT_EQ(D().m_HomeSearchOffset_X, -1000);
    EXPECT_EQ(D().m_SoftLmtMinus_X, -70000);
    if (TwoAxis()) {
        // The same keys on Y, 47 rows further down: 52 + 47 = 99 and 31 + 47 = 78. At 1 pulse a
        // unit the 1000 pulses stay 1000.
        EXPECT_EQ(D().NodeRow(99)->ItemIndex, 6);
        EXPECT_EQ(std::string(D().NodeRow(78)->Value), "1000");
    }
    // The controller's registers and program, and the local program, are the file's.
    EXPECT_EQ(Word(f, "IXR X72", false), "AD15");
    EXPECT_EQ(Word(f, "IXR X78", true), "7555");
    EXPECT_EQ(Word(f, "IXR X75", false), "0064") << "StartSpeed";
    EXPECT_EQ(f.Ask("IXR X7A\r").substr(9), "00011170");
    const std::vector<std::string> stored = f.road->Program("X");
    // The type byte of an ABS adds 01, the speed level times 2, the timer level times 8, 20 hex
    // for the end pulse and 40 hex for both axes: 01 + 06 + 18 + 20 + 40 is 7F. A one-axis unit
    // leaves the both-axes bit out and stores 3F. The position 1500 is 5DC.
    ASSERT_EQ(stored.size(), 64u);
    EXPECT_EQ(stored[0], TwoAxis() ? "7F0005DC" : "3F0005DC")
        << "ABS 1500, level 3, timer 3, end pulse, both";
    EXPECT_EQ(stored[3], TwoAxis() ? "F1000000" : "E1000000") << "HOM with end pulse and both";
    EXPECT_EQ(stored[6], "C40005DC") << "OTP 1500";
    EXPECT_EQ(stored[11], "DF000000");
    EXPECT_EQ(D().m_ProgDataList[6]->XCmd, 7);
    if (TwoAxis()) {
        // Step 5 has position 5 * 10 = 50, which is 32 hex, and the type byte 01 + 02 + 08 + 20 =
        // 2B.
        EXPECT_EQ(f.road->Program("Y")[5], "2B000032") << "ABS 50, level 1, timer 1, end pulse";
        EXPECT_EQ(D().m_ProgDataList[5]->YParams[0], 50);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 64);
    EXPECT_EQ(progress.back(), 63);
    EXPECT_TRUE(closed);
    EXPECT_EQ(D().m_PgmOnline, 1);
}

TEST_P(Ktr9FilesRoad, OpenedOutOfStepOnlyTheStepsLoadAndAnUnconnectedUnitFollowsTheFile) {
    ASSERT_TRUE(f.road->Ready());
    // Not connected: the file's model is taken, whatever the box held.
    TKtr9ProgramFile file;
    file.Model = TwoAxis() ? "KTR-9A" : "KTR-9B";
    // A parameter that must not arrive: the rows are compared with their state before the opening.
    file.Axis[0].Values[size_t(TKtr9ParameterSet::KeyIndex("StartSpeed"))] = 1234;
    for (int n = 0; n < 64; ++n) {
        file.Program[size_t(n)].XCmd = 12;
        // Each Y step jumps to its own number, which makes a shifted step visible; step 7 is empty
        // in between.
        file.Program[size_t(n)].YCmd = n == 7 ? 0 : 8, file.Program[size_t(n)].YParams[0] = n;
    }
    fs::path path = folder.path / "other.VKP";
    WriteText(path, file.Text());
    const std::vector<TRowState> rows = Rows(D());
    D().m_PgmOnline = 1; // cleared: the unit is not connected
    {
        TBoxes boxes;
        ASSERT_TRUE(D().OpenProgramFile(path.string())) << D().LastRefusal();
        EXPECT_EQ(boxes.texts.size(), 1u) << "the question only";
    }
    EXPECT_EQ(D().m_ModelName, file.Model);
    // Entry 0 of the model box is the KTR-9B and entry 1 the KTR-9A.
    EXPECT_EQ(f.road->Model.currentIndex(), TwoAxis() ? 1 : 0);
    EXPECT_EQ(D().m_PgmOnline, 0);
    EXPECT_EQ(D().m_PgmModified, 1);
    EXPECT_EQ(D().m_PgmCmd, 0);
    EXPECT_EQ(Rows(D()), rows) << "the rows keep their values";
    EXPECT_EQ(D().m_ProgDataList[3]->XCmd, 12);
    // The file is of the model opposite to the one under test, so the KTR-9B run opens the
    // one-axis file and must find Y empty.
    EXPECT_EQ(D().m_ProgDataList[3]->YCmd, TwoAxis() ? 0 : 8) << "Y only from a two-axis file";
    if (!TwoAxis()) {
        EXPECT_EQ(D().m_ProgDataList[9]->YParams[0], 9);
    }

    // Connected, out of step: the model must match; the steps of a controller file load, nothing goes out.
    ASSERT_TRUE(f.road->Connect());
    // The opening above switched the device to the other model. Name and box are both put back,
    // since a connected unit accepts only a file of its own model.
    D().m_ModelName = GetParam();
    f.road->Model.setCurrentIndex(TwoAxis() ? 0 : 1);
    D().m_PgmOnline = 0;
    D().m_PgmModified = 0;
    path = folder.path / "steps.nvd";
    // Spoils a value on the X parameter line. The file must still open, because out of step its
    // parameters are not read.
    WriteText(path, Replaced(ControllerFile(TwoAxis()), "70000", "not read"));
    Heard();
    {
        TBoxes boxes;
        ASSERT_TRUE(D().OpenProgramFile(path.string())) << D().LastRefusal();
    }
    EXPECT_EQ(D().m_ProgDataList[4]->XCmd, 5);
    // Step 4 is the IJP with argument 3-12, and parameter 1 is the part after the dash.
    EXPECT_EQ(D().m_ProgDataList[4]->XParams[1], 12);
    EXPECT_EQ(D().m_PgmModified, 1);
    EXPECT_EQ(Heard(), std::vector<std::string>{});
    EXPECT_EQ(Rows(D()), rows);
}

TEST_P(Ktr9FilesRoad, AFailedSaveShowsWhyAndLeavesTheFileThere) {
    ASSERT_TRUE(f.road->Ready());
    const fs::path kept = folder.path / "kept.vkp";
    WriteText(kept, "the old file");
    struct TCase {
        fs::path Path;
        std::function<void()> Before;
        const char* Says;
    };
    // The cases build on one another: the second leaves a number beyond 32 bits in row 19, and the
    // third has to replace it before its own fault can show.
    std::vector<TCase> cases = {
        {folder.path / "missing" / "p.vkp", {}, "cannot write"},
        {kept, [&] { D().NodeRow(19)->SetValue("99999999999"); }, "beyond 32 bits"},
    };
    // A file that cannot be written over: in a read-only folder, or (the super-user writes there) on
    // a read-only file system.
    const fs::path readOnly = geteuid() != 0 ? kept : fs::path("/proc/version");
    // Read before the cases run, as the content to compare with after each failed save.
    const std::string before = ReadText(readOnly);
    cases.push_back({readOnly,
                     [&] {
                         // A valid number again, so that the save fails on writing and not on the
                         // value.
                         D().NodeRow(19)->SetValue("5");
                         ::chmod(folder.path.c_str(), 0500);
                     },
                     "cannot write"});
    for (const TCase& c : cases) {
        if (c.Before)
            c.Before();
        TBoxes boxes;
        D().SaveProgram(c.Path.string());
        ::chmod(folder.path.c_str(), 0700);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("not saved"), std::string::npos) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(c.Says), std::string::npos) << boxes.texts[0];
        // The old content must survive a refused value as well as a failed write, so the target
        // may be replaced only once the new file is complete.
        EXPECT_EQ(ReadText(kept), "the old file");
        EXPECT_EQ(ReadText(readOnly), before);
        EXPECT_FALSE(fs::exists(folder.path / "missing"));
    }
    EXPECT_EQ(fs::directory_iterator(folder.path)->path(), kept) << "no temporary file left";
}

TEST(Ktr9FilesPositions, AFileHoldsPulsesAndTheRowsShowUserUnits) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    TTempFolder folder("qvktr9pos");
    TVX_DeviceKTR_9& d = f.Device();
    // Flags as a read-back leaves them, pulses in the rows before any scale was read, and a scale
    // of 4 pulses a unit.
    for (const TKtr9Key& key : TKtr9ParameterSet::Keys())
        if (key.IsChoice())
            d.NodeRow(key.Row)->ItemIndex = 0;
    // Rows 31 to 33 are the three positions, and rows 35 and 36 the two halves of the scale, 4
    // over 1.
    f.road->SetRow(31, "1000"), f.road->SetRow(32, "2000"), f.road->SetRow(33, "-400");
    f.road->SetRow(35, "4"), f.road->SetRow(36, "1");
    const fs::path first = folder.path / "first.vkp";
    {
        TBoxes boxes;
        d.SaveProgram(first.string());
    }
    d.m_PgmOnline = 1;
    f.road->Heard.clear();
    {
        TBoxes boxes;
        ASSERT_TRUE(d.OpenProgramFile(first.string())) << d.LastRefusal();
        // The parameters are written; the steps after them are not this case's: cancelled.
        ASSERT_TRUE(f.road->WaitHeard("IXS X7B,FFFFFE70"));
        ASSERT_TRUE(frmMsg && frmMsg->btnCancel);
        frmMsg->btnCancel->click();
        ASSERT_TRUE(WaitUntil([&] { return d.m_PgmCmd == 0; }, 90000));
    }
    f.road->Log();
    const std::vector<std::string> heard = f.road->Commands();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "IXS X79,03E8"), heard.end()) << "pulses on the wire";
    EXPECT_NE(std::find(heard.begin(), heard.end(), "IXS X7B,FFFFFE70"), heard.end());
    // 1000, 2000 and -400 pulses at 4 pulses a unit. The rows change their numbers although the
    // file and the controller keep the pulses.
    EXPECT_EQ(std::string(d.NodeRow(31)->Value), "250");
    EXPECT_EQ(std::string(d.NodeRow(32)->Value), "500");
    EXPECT_EQ(std::string(d.NodeRow(33)->Value), "-100");
    EXPECT_EQ(d.m_SoftLmtPlus_X, 2000);
    // The rows' range through the unit's format closure: the 24-bit pulse range in user units.
    for (int row = 31; row <= 33; ++row) {
        // 8388608 / 4 = 2097152, so the limits move with the scale.
        EXPECT_EQ(std::string(d.NodeRow(row)->Min), "-2097152") << row;
        EXPECT_EQ(std::string(d.NodeRow(row)->Max), "2097152") << row;
    }
    // Saved again: the file holds the pulses, not the rows' user units.
    const fs::path second = folder.path / "second.vkp";
    {
        TBoxes boxes;
        d.SaveProgram(second.string());
    }
    const std::string text = ReadText(second);
    EXPECT_NE(text.find("HomeSearchOffset=\"1000\" SoftwareLimitPlus=\"2000\" SoftwareLimitMinus=\"-400\""),
              std::string::npos);
}

TEST(Ktr9FilesCancel, CancelInTheProgressBoxStopsTheDownloadOutOfStep) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    TTempFolder folder("qvktr9cancel");
    const fs::path path = folder.path / "program.nvd";
    WriteText(path, ControllerFile(false));
    TVX_DeviceKTR_9& d = f.Device();
    d.m_PgmOnline = 1;
    // Lives to the end of the test, because the message about the cancel may come after m_PgmCmd
    // has gone back to 0.
    TBoxes boxes;
    ASSERT_TRUE(d.OpenProgramFile(path.string())) << d.LastRefusal();
    ASSERT_TRUE(frmMsg && frmMsg->btnCancel);
    // Waits for some progress, so that the cancel meets a transfer that is already running.
    ASSERT_TRUE(WaitUntil([&] { return d.m_ProgressVal >= 3; }, 30000));
    frmMsg->btnCancel->click();
    ASSERT_TRUE(WaitUntil([&] { return d.m_PgmCmd == 0; }, 30000));
    EXPECT_EQ(d.m_PgmOnline, 0);
    EXPECT_EQ(d.m_PgmModified, 1);
    EXPECT_FALSE(IsMsgShowing());
    // The first text is the question at the opening and the second the message about the cancel.
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() >= 2; }));
    EXPECT_NE(boxes.texts.back().find("cancelled"), std::string::npos) << boxes.texts.back();
    f.road->Log();
    const std::vector<std::string> heard = f.road->Commands();
    // 3F is step 63, so its absence shows that the download stopped before its end.
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [](const std::string& c) { return c.rfind("IXS X3F,", 0) == 0; }),
              0)
        << "the last step was not written";
    // 63 % 12 = 3 picks the fourth command, HOM, whose code is 4. The local program is complete
    // although the controller has only part of it, which is why m_PgmModified is 1.
    EXPECT_EQ(d.m_ProgDataList[63]->XCmd, 4) << "the program here is the file's (a HOM)";
}
