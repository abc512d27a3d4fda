// Binding of the low-level library: only the card library's own folder counts. Each test loads a
// copy of the card library from a folder of its own, so every copy starts unbound.
#include <dlfcn.h>

#include "CardFiles.h"
#include "CardFixture.h"
#include "TempFolder.h"

namespace {

constexpr const char* kModelSection = "Backend=model\nModelBoards=0\n";

// A copy of the card library, loaded with its own state.
class TCardCopy {
public:
    explicit TCardCopy(const fs::path& folder) {
        path = CopyAs(KTR4Q_CARD_LIBRARY, folder, "libktr4qcard.so");
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~TCardCopy() {
        if (handle)
            dlclose(handle);
    }
    template <typename F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
    uint16_t Open() const { return Get<decltype(&ktr4qcard_open)>("ktr4qcard_open")(0, nullptr); }
    uint16_t Error() const { return Get<decltype(&ktr4qcard_error)>("ktr4qcard_error")(); }
    uint16_t Close() const { return Get<decltype(&ktr4qcard_close)>("ktr4qcard_close")(0); }
    const char* Model() const { return Get<decltype(&ValidString)>("ValidString")(); }
    const char* Diagnostic() const { return Get<decltype(&GetLastDiagnostic)>("GetLastDiagnostic")(); }

    fs::path path;
    void* handle = nullptr;
};

void PlaceLowLevel(const fs::path& folder) {
    CopyAs(KTR4Q_LOW_LIBRARY, folder, "libktr4qcard_lib.so");
    WriteCardConfig(folder, kModelSection);
}

TEST(CardBindingTest, MissingLowLevelLibraryGives11AndLeavesTheLibraryUnbound) {
    TTempFolder folder("ktr4qbind");
    TCardCopy card(folder.path);
    ASSERT_NE(card.handle, nullptr) << dlerror();
    EXPECT_EQ(card.Open(), KTR4Q_ERR_OPEN);
    EXPECT_EQ(card.Error(), KTR4Q_ERR_OPEN);
    EXPECT_EQ(card.Model(), nullptr) << "unbound: the forwarders answer nothing";
    EXPECT_EQ(card.Diagnostic(), nullptr);
    EXPECT_EQ(card.Close(), KTR4Q_ERR_OPEN);

    PlaceLowLevel(folder.path); // the next open binds
    EXPECT_EQ(card.Open(), KTR4Q_OK);
    EXPECT_STREQ(card.Model(), "KTR-4Q");
    EXPECT_STREQ(card.Diagnostic(), "") << "the model found its board";
    EXPECT_EQ(card.Close(), KTR4Q_OK);
}

TEST(CardBindingTest, LibraryWithoutTheRequiredExportsIsUnloadedAndTriedAgain) {
    TTempFolder folder("ktr4qbind");
    TCardCopy card(folder.path);
    const fs::path lowLevel = CopyAs(KTR4Q_INCOMPLETE_LIBRARY, folder.path, "libktr4qcard_lib.so");
    EXPECT_EQ(card.Open(), KTR4Q_ERR_OPEN);
    EXPECT_EQ(dlopen(lowLevel.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded again";
    EXPECT_EQ(card.Model(), nullptr);

    PlaceLowLevel(folder.path);
    EXPECT_EQ(card.Open(), KTR4Q_OK);
    EXPECT_EQ(card.Close(), KTR4Q_OK);
}

// A callback that removed itself may still run while the low-level library is unloaded: the unload
// waits for it, so no code of the library runs once it is gone (else the probe dies or reports 0).
TEST(CardBindingTest, UnloadWaitsForACallbackThatRemovedItself) {
    TTempFolder folder("ktr4qunload");
    PlaceLowLevel(folder.path);
    const std::string lowLevel = (folder.path / "libktr4qcard_lib.so").string();
    EXPECT_EQ(RunProgram(KTR4Q_PROBE, {"--unload-in-handler", lowLevel}, folder.path, folder.path.string()),
              "returned-first=1\n");
}

// Lines "lowlevel=<path>" of the probe's output.
std::vector<std::string> LowLevelPaths(const std::string& output) {
    std::vector<std::string> paths;
    size_t at = 0;
    while ((at = output.find("lowlevel=", at)) != std::string::npos) {
        const size_t end = output.find('\n', at);
        paths.push_back(output.substr(at + 9, end - at - 9));
        at = end;
    }
    return paths;
}

struct TPlantCase {
    const char* name;
    bool lowLevelBeside; // the real low-level library beside the card library
    bool relativeLoad;   // the card library loaded by a relative name, the working folder changed after
};

class PlantedLibraryTest : public ::testing::TestWithParam<TPlantCase> {};

TEST_P(PlantedLibraryTest, SameNamedLibraryElsewhereIsNeverLoaded) {
    const TPlantCase& c = GetParam();
    TTempFolder cardFolder("ktr4qcard");
    const fs::path plant = fs::path(KTR4Q_PLANTED_LIBRARY).parent_path();
    CopyAs(KTR4Q_CARD_LIBRARY, cardFolder.path, "libktr4qcard.so");
    if (c.lowLevelBeside)
        PlaceLowLevel(cardFolder.path);
    // The planted library sits in the working folder and on LD_LIBRARY_PATH.
    const std::string output =
        c.relativeLoad
            ? RunProgram(KTR4Q_PROBE, {"./libktr4qcard.so", plant.string()}, cardFolder.path, plant.string())
            : RunProgram(KTR4Q_PROBE, {(cardFolder.path / "libktr4qcard.so").string()}, plant,
                         plant.string());
    ASSERT_NE(output.find("open="), std::string::npos) << output;
    EXPECT_NE(output.find(c.lowLevelBeside ? "open=1\n" : "open=11\n"), std::string::npos) << output;
    std::vector<std::string> loaded = LowLevelPaths(output);
    for (std::string& path : loaded)
        path = fs::weakly_canonical(path).string();
    if (c.lowLevelBeside)
        EXPECT_EQ(loaded, std::vector<std::string>{
                              fs::weakly_canonical(cardFolder.path / "libktr4qcard_lib.so").string()});
    else
        EXPECT_TRUE(loaded.empty()) << output;
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedLibraryTest,
                         ::testing::Values(TPlantCase{"missing", false, false},
                                           TPlantCase{"beside", true, false},
                                           TPlantCase{"relativeMissing", false, true},
                                           TPlantCase{"relativeBeside", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
