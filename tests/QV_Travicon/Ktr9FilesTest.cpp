// The KTR-9A/9B program files against qvsim-ktr9 through QVportLink and QVserialPlay: a .vkp file
// saved from the unit's rows and program and opened again (in step with the controller every
// register and step reaches the simulator; otherwise only the steps load), the controller's own
// .nvd file downloaded in the wire order, and files that are refused with nothing lost.
#include <QProgressBar>
#include <QTimer>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/TempFolder.h"
#include "ClsKtr9Parameters.h"
#include "ClsPropValue.h"
#include "Ktr9Fixture.h"
#include "QVFormat.h"

namespace fs = std::filesystem;

namespace {

// Answers every message box with OK (or Cancel) while it lives and keeps their texts.
class TBoxes {
public:
    explicit TBoxes(bool ok = true) {
        QObject::connect(&timer, &QTimer::timeout, [this, ok] {
            if (auto* box = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget())) {
                texts.push_back(box->lbMsg->text().toStdString());
                box->done(ok ? TfrmMsg::mrOk : TfrmMsg::mrCancel);
            }
        });
        timer.start(5);
    }
    QTimer timer;
    std::vector<std::string> texts;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void Keep(const fs::path& file, const std::string& name) {
    const fs::path folder = fs::path(QV_KEPT_DIR).parent_path() / "ktr9";
    fs::create_directories(folder);
    fs::copy_file(file, folder / name, fs::copy_options::overwrite_existing);
}

// A row as the tests compare it: the value text and the chosen entry.
using TRowState = std::pair<std::string, int>;
std::vector<TRowState> Rows(TVX_DeviceKTR_9& d) {
    std::vector<TRowState> rows;
    for (int i = 0; i < 104; ++i)
        if (const TPropValue* item = d.NodeRow(i))
            rows.emplace_back(item->Value, item->ItemIndex);
    return rows;
}

struct TStepState {
    int X, Y;
    std::vector<int> XP, YP;
    bool operator==(const TStepState&) const = default;
};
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
            for (int j = 0; j < p.count; ++j)
                p[j] = 0;
            switch (c) {
            case 1:
            case 2:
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
                p[0] = n % 11, p[1] = n % 2;
                break;
            case 7:
            case 11:
                p[0] = n * 1000;
                break;
            case 8:
                p[0] = n;
                break;
            case 9:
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
            const int n = programRows[grand] - 1;
            for (int j = 0; j < 11; ++j) {
                EXPECT_EQ(a[j].name().toString().toStdString(), "_" + std::to_string(j));
                EXPECT_EQ(a[j].value().toInt(),
                          (grand == "XAxis" ? program[size_t(n)].XP : program[size_t(n)].YP)[size_t(j)]);
            }
            continue;
        }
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
    Heard();
    D().m_PgmOnline = 1;
    bool closed = false;
    std::vector<int> progress;
    {
        TBoxes boxes;
        ASSERT_TRUE(D().OpenProgramFile(path.string())) << D().LastRefusal();
        progress = RunTransfer(&closed);
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{f.road->Texts[186]})) << "the question only";
    }
    EXPECT_EQ(Rows(D()), rows);
    EXPECT_TRUE(Program(D()) == program) << "the program is back";
    EXPECT_EQ(D().m_PgmOnline, 1);
    EXPECT_EQ(D().m_PgmModified, 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 64) << "the scale";
    EXPECT_EQ(progress.back(), 63);
    EXPECT_TRUE(closed) << "the progress box closed";

    // On the wire: 22 texts per axis (E4, the 19 registers, F1, SET), then every step.
    const std::vector<std::string> heard = Heard();
    const int axes = TwoAxis() ? 2 : 1;
    ASSERT_EQ(heard.size(), size_t(22 * axes + 64 * axes)) << ::testing::PrintToString(heard);
    for (int a = 0; a < axes; ++a) {
        const char letter = a ? 'Y' : 'X';
        const auto at = [&](int i) { return heard[size_t(22 * a + i)]; };
        EXPECT_EQ(at(0).substr(0, 8), QVFormat("IHS %cE4,", letter));
        EXPECT_EQ(at(1), QVFormat("IHS %cE6,%.04X", letter, 100 * 11 + a));
        EXPECT_EQ(at(12), QVFormat("IHS %cF0,%.04X", letter, 100 * 22 + a)) << "low speed before high speed";
        EXPECT_EQ(at(13), QVFormat("IHS %cEF,%.04X", letter, 100 * 23 + a));
        EXPECT_EQ(at(14), QVFormat("IXS %c79,%.04X", letter, 70000 - a));
        EXPECT_EQ(at(16), QVFormat("IXS %c7B,%.04X", letter, unsigned(-5 - a)));
        EXPECT_EQ(at(20), a ? "IHS YF1,94AA" : "IHS XF1,A955");
        EXPECT_EQ(at(21), QVFormat("SET %c", letter));
        // The registers as the controller holds them.
        EXPECT_EQ(Word(f, QVFormat("IXR %c72", letter), false), at(0).substr(8, 4)) << "E4";
        EXPECT_EQ(Word(f, QVFormat("IXR %c78", letter), true), at(20).substr(8, 4)) << "F1";
        EXPECT_EQ(f.Ask(QVFormat("IXR %c7B\r", letter)).substr(9), QVFormat("%.08X", unsigned(-5 - a)));
        EXPECT_EQ(Word(f, QVFormat("IXR %c7F", letter), false), "0001");
    }
    for (int n = 0; n < 64; ++n)
        for (int a = 0; a < axes; ++a) {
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
            const std::string& write = heard[size_t(22 * axes + axes * n + a)];
            EXPECT_EQ(stored[size_t(n)], write.substr(write.find(',') + 1)) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ktr9Files, Ktr9FilesRoad, ::testing::Values("KTR-9A", "KTR-9B"));
