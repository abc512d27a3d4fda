// A model's binding of the real script runner library: where it is loaded from, the probe at load,
// read and write sequences with linked and embedded scripts, and who keeps the runner bound.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ClsBase64.h"
#include "QVLuaRunner.h"
#include "UnitSupport.h"

namespace fs = std::filesystem;

namespace {

// Built from the QV_BIN_DIR macro, not from the environment variable of that name, so it still
// finds the real library after ScriptFolder has pointed the variable at its own folder.
std::string RunnerInBin() {
    return std::string(QV_BIN_DIR).append("/").append(LuaRunnerLibraryPath);
}

// Whether the library at path is loaded in this process (checked without loading it).
bool Mapped(const std::string& path) {
    // RTLD_NOLOAD yields a handle only for a library already in the process, but it still adds a
    // reference. Without the dlclose the check itself would keep the library mapped and later
    // unload checks would fail.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The file the runner object's code was loaded from.
std::string LibraryOf(const QVLua_Runner* runner) {
    Dl_info info{};
    // Reads the object's first word, which for a class with virtual functions is its table pointer
    // under the usual Linux ABI, and asks which file holds that table. The runner has to be alive
    // and not null.
    const void* table = *reinterpret_cast<void* const*>(runner);
    return dladdr(table, &info) && info.dli_fname ? info.dli_fname : "";
}

std::string Base64(const std::string& text) {
    std::string out(Base64EncodeGetRequiredLength(static_cast<int>(text.size())), '\0');
    if (out.empty() || !Base64Encode(text.data(), static_cast<int>(text.size()), out.data(),
                                     static_cast<int>(out.size())))
        return "";
    // Base64 text has no zero byte, so the first one marks the end of what was written. The cut
    // drops the spare bytes of the buffer, which would otherwise land in the XML.
    out.resize(std::strlen(out.c_str()));
    return out;
}

int Flags(const TDeviceBase& m) {
    // Each field must be 0 or 1 to stay in its bit: ReadItems with WriteItems is 0b11000, and
    // IOsAll adds 0b00100.
    return m.Support_ReadItems << 4 | m.Support_WriteItems << 3 | m.Support_IOsAll << 2 |
           m.Support_IORead << 1 | m.Support_RxBuff;
}

// The closures of a runner, recorded as short texts.
struct TSteps {
    std::vector<std::string> Events;
    QVLua_Runner* Runner = nullptr;

    // The closures keep the address of this object, so it must outlive the runner's calls and stay
    // in place. A runner bound later is another object and needs its own Attach.
    void Attach(QVLua_Runner& runner) {
        Runner = &runner;
        runner.OnReadItemsNext = QVLua_Runner::TOnReadItemsNext::Of<&TSteps::Next>(this);
        runner.OnItemsOk = QVLua_Runner::TOnItemsOk::Of<&TSteps::Ok>(this);
        runner.OnItemsFail = QVLua_Runner::TOnItemsFail::Of<&TSteps::Fail>(this);
        runner.OnReadItemsProp = QVLua_Runner::TOnReadItemsProp::Of<&TSteps::Prop>(this);
        runner.OnWriteItemsNext = QVLua_Runner::TOnWriteItemsNext::Of<&TSteps::Write>(this);
    }
    void Add(const std::string& what, std::initializer_list<int> values) {
        std::string e = what;
        for (int v : values)
            e += " " + std::to_string(v);
        Events.push_back(e);
    }
    void Next(int step, int function, int address, int quantity) {
        Add("next", {step, function, address, quantity});
    }
    void Ok(int step, QVLua_Runner::TReadItemsStatus status) { Add("ok", {step, status}); }
    void Fail() { Add("fail", {}); }
    void Prop(int size, unsigned char* data, bool, int* index) {
        // A missing byte is recorded as -1. For example, "item 5 2 1 44" is index 5 with two
        // bytes, 0x01 and 0x2C.
        Add("item", {*index, size, size > 0 ? data[0] : -1, size > 1 ? data[1] : -1});
    }
    void Write(int step, int function, int address, int size, int* indexes, int count, int* data,
               int indexCount) {
        // The first two indexes are read without a check, so a write step in these tests must
        // carry at least two. A null data shows as -1.
        Add("write", {step, function, address, size, indexes[0], indexes[1], count, data ? data[0] : -1,
                      data ? data[1] : -1, indexCount});
    }
    // Empties the list as it returns it, so each check sees just the events since the one before.
    std::vector<std::string> Take() { return std::exchange(Events, {}); }
};

// A linked script with both sequences; an embedded one with a read sequence and an I/O decoder.
constexpr char LinkedScript[] = R"(
function ReadItems_Start(runner, model, swver) return 7 end
function ReadItems_Next(runner, step, flag, params) runner:CallReadItemsNext(step, 3, 40 + step, 2) end
function WriteItems_Start(runner, model, swver) return 4 end
)";
// It returns 3 where the linked script returns 7, which tells the tests which of the two ran. With
// no WriteItems_Start, opening a write sequence gives -1.
constexpr char EmbeddedScript[] = R"(
function ReadItems_Start(runner, model, swver) return 3 end
function ReadIODataProcess(text, data) return { 0 } end
)";

// A program folder of its own: Device/ with the files a test writes, and whatever runner
// library the test puts in its Plugin/.
class ScriptFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the XXXXXX, so the folder name is taken from pattern
        // afterwards. The variable must be set before a device is loaded, because the probe at
        // load already looks for the runner there.
        std::string pattern = (fs::temp_directory_path() / "qvscriptXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directory(folder + "/Device");
        fs::create_directory(folder + "/Plugin");
        setenv("QV_BIN_DIR", folder.c_str(), 1);
    }
    void TearDown() override {
        UseProgramFolder();
        std::error_code ignored;
        // remove_all deletes the link to the real runner, not the file it points to, and the
        // error_code form does not throw when a delete fails.
        fs::remove_all(folder, ignored);
    }
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(folder + "/" + rel, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Runner() const { return folder + "/" + LuaRunnerLibraryPath; }
    // create_symlink throws if the path is already taken, so call this once per test.
    void LinkRealRunner() { fs::create_symlink(RunnerInBin(), Runner()); }

    // A device file of one model per script: a LUA element with a FileLink (when link is not
    // empty) and an embedded text (when embedded is not empty), and no LUA_SUPPORT element.
    std::unique_ptr<TDeviceXML> Device(const std::vector<std::pair<std::string, std::string>>& scripts) {
        std::string xml = "<?xml version=\"1.0\"?>\n<Definition><Version>";
        for (const auto& [link, embedded] : scripts) {
            xml += "<Params><LUA";
            if (!link.empty())
                xml += " FileLink=\"" + link + "\"";
            xml += ">" + Base64(embedded) + "</LUA><Param><P><PropType>0</PropType><Name>Only</Name></P>";
            xml += "</Param></Params>";
        }
        xml += "</Version></Definition>\n";
        Write("Device/Test.dev", xml);
        auto dev = std::make_unique<TDeviceXML>();
        // Null covers a failed load, a wrong number of models and a model with a load error. A
        // script that does not compile or a runner that cannot be loaded is none of these: the
        // tests for them still get a device.
        if (!dev->Load(folder + "/Device/Test.dev") || dev->Models.count != static_cast<int>(scripts.size()))
            return nullptr;
        for (const TDeviceBase* m : dev->Models)
            if (!m->GetLoadError().empty())
                return nullptr;
        return dev;
    }

    TTraceViewer trace;
    std::string folder;
};

} // namespace

TEST(ScriptBinding, ShippedScriptsRunOnTheRunnerBesideTheProgram) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    TDeviceBase& linked = *dev->Models[0];
    EXPECT_EQ(Flags(linked), 0b11100) << "probed: read items, write items, I/O decoding";
    EXPECT_EQ(linked.GetLuaRunner(), nullptr) << "the probe releases the runner";
    EXPECT_FALSE(linked.HasLuaDll());

    EXPECT_EQ(linked.SetOpenReadItems(true, "STC-A100", 10), 2);
    QVLua_Runner* runner = linked.GetLuaRunner();
    ASSERT_NE(runner, nullptr);
    // Compares the files themselves, so a link or another spelling of the path still counts as the
    // same library.
    EXPECT_TRUE(fs::equivalent(LibraryOf(runner), RunnerInBin())) << LibraryOf(runner);
    EXPECT_STREQ(runner->ModelName, "STC-A100");
    TSteps steps;
    steps.Attach(*runner);
    runner->ReadItems_Next(1, false);
    // Two registers, 0x012C = 300 and 7. Step 1 asked with function 3 for 2 registers at 110, and
    // the script passes on the first one, as bytes 1 and 44 for index 5.
    unsigned char answer[] = {0x01, 0x2C, 0x00, 0x07};
    runner->ReadItems_Ok(4, answer, 0);
    EXPECT_EQ(steps.Take(), (std::vector<std::string>{"next 1 3 110 2", "item 5 2 1 44", "ok 1 0"}));
    EXPECT_EQ(linked.SetOpenReadItems(false, "", 0), 0);
    EXPECT_EQ(linked.GetLuaRunner(), nullptr);

    EXPECT_EQ(linked.SetOpenWriteItems(true, "STC-A100", 0), 1);
    ASSERT_NE(linked.GetLuaRunner(), nullptr);
    // The read sequence was closed, so the recorder has to be attached again. The write it records
    // is step 0, function 16, address 110, size 2, for indexes 3 and 4 with the data 250 and 10.
    steps.Attach(*linked.GetLuaRunner());
    linked.GetLuaRunner()->WriteItems_Next(0, false);
    EXPECT_EQ(steps.Take(), (std::vector<std::string>{"write 0 16 110 2 3 4 2 250 10 2"}));
    EXPECT_EQ(linked.SetOpenWriteItems(false, "", 0), 0);
    EXPECT_EQ(linked.GetLuaRunner(), nullptr);

    TDeviceBase& embedded = *dev->Models[2];
    ASSERT_EQ(embedded.ScriptKind, 2);
    EXPECT_EQ(Flags(embedded), 0b00100) << "the embedded script only decodes I/O values";
    EXPECT_EQ(embedded.SetOpenReadItems(true, "STC-B100", 30), -1) << "no ReadItems_Start";
    // A failed open still binds the runner, so it needs its close like a successful one.
    EXPECT_NE(embedded.GetLuaRunner(), nullptr);
    EXPECT_EQ(embedded.SetOpenReadItems(false, "", 0), 0);
    EXPECT_FALSE(embedded.HasLuaDll());
}

TEST_F(ScriptFolder, LinkedFileByPathEmbeddedTextOtherwise) {
    LinkRealRunner();
    Write("Device/Linked.lua", LinkedScript);
    // The first model has both scripts and takes the file. Missing.lua does not exist, so the
    // second model falls back to its embedded text.
    auto dev = Device({{"Linked.lua", EmbeddedScript}, {"Missing.lua", EmbeddedScript}});
    ASSERT_TRUE(dev);
    TDeviceBase& linked = *dev->Models[0];
    TDeviceBase& embedded = *dev->Models[1];
    ASSERT_EQ(linked.ScriptKind, 1);
    ASSERT_EQ(embedded.ScriptKind, 2);
    EXPECT_EQ(Flags(linked), 0b11000);
    EXPECT_EQ(Flags(embedded), 0b10100);

    EXPECT_EQ(linked.SetOpenReadItems(true, "A", 1), 7);
    EXPECT_EQ(linked.SetOpenWriteItems(true, "A", 0), 4);
    EXPECT_EQ(embedded.SetOpenReadItems(true, "B", 1), 3);
    EXPECT_EQ(embedded.SetOpenWriteItems(true, "B", 0), -1) << "the embedded script has no write sequence";
    EXPECT_EQ(embedded.SetOpenWriteItems(false, "", 0), 0);
    EXPECT_EQ(embedded.SetOpenReadItems(false, "", 0), 0);

    // The runner is given the linked file's path and reads the file as it is now.
    Write("Device/Linked.lua", "function ReadItems_Start() return 9 end");
    // The read sequence is still open from the call that gave 7. Opening it again runs the start
    // function anew, now from the rewritten file, and one close is still enough to end it.
    EXPECT_EQ(linked.SetOpenReadItems(true, "A", 1), 9);
    EXPECT_EQ(linked.SetOpenReadItems(false, "", 0), 0);
    EXPECT_NE(linked.GetLuaRunner(), nullptr) << "the write sequence is still open";
    EXPECT_EQ(linked.SetOpenWriteItems(false, "", 0), 0);
    EXPECT_EQ(linked.GetLuaRunner(), nullptr);
    EXPECT_FALSE(Mapped(Runner()));
}

TEST_F(ScriptFolder, MissingOrBrokenRunnerLibrary) {
    Write("Device/Linked.lua", LinkedScript);
    const struct {
        const char* Name;
        std::string Library; // copied beside the program; empty: none
        const char* Traced;
    } cases[] = {
        {"no library", "", "cannot load "},
        {"not a library", "garbage", "cannot load "},
        {"no DeleteLuaRunner", std::string(QV_FAKE_DIR) + "/fake_runner_half.so", " lacks DeleteLuaRunner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // copy_file throws when its target exists, so the library of the previous row has to go
        // first.
        fs::remove(Runner());
        // The literal is split because E is a hex digit and would be taken into the escape before
        // it.
        if (c.Library == "garbage")
            Write(LuaRunnerLibraryPath, "\x7f" "ELF but not really");
        else if (!c.Library.empty())
            fs::copy_file(c.Library, Runner());
        trace.Lines();
        auto dev = Device({{"Linked.lua", ""}});
        ASSERT_TRUE(dev);
        TDeviceBase& m = *dev->Models[0];
        EXPECT_TRUE(trace.Saw(c.Traced));
        EXPECT_EQ(Flags(m), 0) << "the probe is skipped";
        // 0 means that no runner could be bound; a bound runner without a usable ReadItems_Start
        // gives -1 instead.
        EXPECT_EQ(m.SetOpenReadItems(true, "A", 1), 0);
        EXPECT_EQ(m.GetLuaRunner(), nullptr);
        EXPECT_FALSE(m.HasLuaDll()) << "a refused library is freed";
        EXPECT_FALSE(Mapped(Runner()));
        EXPECT_EQ(m.SetOpenWriteItems(true, "A", 1), 0);
        EXPECT_EQ(m.SetOpenWriteItems(false, "", 0), 0);
        EXPECT_EQ(m.SetOpenReadItems(false, "", 0), 0);
    }
}

TEST_F(ScriptFolder, ScriptThatFailsToCompile) {
    LinkRealRunner();
    Write("Device/Broken.lua", "function ReadItems_Start(runner\n  return 1\n");
    trace.Lines();
    // A script error does not fail the load: the device comes back and the model merely has no
    // flags set.
    auto dev = Device({{"Broken.lua", ""}});
    ASSERT_TRUE(dev);
    TDeviceBase& m = *dev->Models[0];
    EXPECT_TRUE(trace.Saw("Lua Script Error : 1, ")) << "the probe reports the script";
    EXPECT_EQ(Flags(m), 0);
    EXPECT_EQ(m.SetOpenReadItems(true, "A", 1), -1);
    EXPECT_TRUE(trace.Saw("Lua compile error : 1"));
    EXPECT_NE(m.GetLuaRunner(), nullptr) << "bound until the sequence is closed";
    EXPECT_EQ(m.SetOpenReadItems(false, "", 0), 0);
    EXPECT_FALSE(m.HasLuaDll());
}

TEST_F(ScriptFolder, OpenSequencesAndTheRunKeepTheRunner) {
    LinkRealRunner();
    Write("Device/Linked.lua", LinkedScript);
    auto dev = Device({{"Linked.lua", ""}});
    ASSERT_TRUE(dev);
    TDeviceBase& m = *dev->Models[0];

    // Opening an open sequence again reuses the runner; one close releases it.
    EXPECT_EQ(m.SetOpenReadItems(true, "A", 1), 7);
    QVLua_Runner* first = m.GetLuaRunner();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m.SetOpenReadItems(true, "A", 1), 7);
    EXPECT_EQ(m.GetLuaRunner(), first);
    EXPECT_EQ(m.SetOpenReadItems(false, "", 0), 0);
    EXPECT_FALSE(m.HasLuaDll());

    // While acquisition runs the runner outlives a sequence and a plain release.
    dev->SetDAQRun(true);
    m.SetLuaDll(true);
    QVLua_Runner* running = m.GetLuaRunner();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(m.SetOpenReadItems(true, "A", 1), 7);
    EXPECT_EQ(m.SetOpenReadItems(false, "", 0), 0);
    m.SetLuaDll(false);
    ASSERT_EQ(m.GetLuaRunner(), running);
    TSteps steps;
    steps.Attach(*running);
    running->ReadItems_Next(0, false);
    EXPECT_EQ(steps.Take(), (std::vector<std::string>{"next 0 3 40 2"}));
    dev->SetDAQRun(false);
    EXPECT_EQ(m.GetLuaRunner(), nullptr);
    EXPECT_FALSE(m.HasLuaDll());

    // A model destroyed with an open sequence takes its runner along.
    EXPECT_EQ(m.SetOpenWriteItems(true, "A", 0), 4);
    // m refers to a model owned by dev and must not be used after this.
    dev.reset();
    EXPECT_FALSE(Mapped(Runner()));
}

TEST_F(ScriptFolder, TwoModelsShareTheLibrary) {
    LinkRealRunner();
    Write("Device/Linked.lua", LinkedScript);
    auto dev = Device({{"Linked.lua", ""}, {"Linked.lua", ""}});
    ASSERT_TRUE(dev);
    TDeviceBase& a = *dev->Models[0];
    TDeviceBase& b = *dev->Models[1];
    EXPECT_EQ(a.SetOpenReadItems(true, "A", 1), 7);
    EXPECT_EQ(b.SetOpenReadItems(true, "B", 2), 7);
    ASSERT_NE(a.GetLuaRunner(), b.GetLuaRunner());
    EXPECT_EQ(a.SetOpenReadItems(false, "", 0), 0);
    EXPECT_TRUE(Mapped(Runner())) << "the other model still holds the library";
    TSteps steps;
    // Runs the second model after the first has let go: had the first close unmapped the library,
    // this call would jump into code that is gone. Step 2 gives address 40 + 2 = 42.
    steps.Attach(*b.GetLuaRunner());
    b.GetLuaRunner()->ReadItems_Next(2, false);
    EXPECT_EQ(steps.Take(), (std::vector<std::string>{"next 2 3 42 2"}));
    EXPECT_EQ(b.SetOpenReadItems(false, "", 0), 0);
    EXPECT_FALSE(Mapped(Runner()));
}
