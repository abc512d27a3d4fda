// Fuzz target of the language files: the input is the one language file of a program folder of its
// own, scanned, loaded and dumped as the host does. Only the language-file error may escape.
#include <cstdint>
#include <filesystem>
#include <string>

#include "../FuzzSupport.h"
#include "ClsLocals.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(ScratchFolder() + "/lang");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFile("lang/fuzz.lang", {reinterpret_cast<const char*>(data), size});
    ScratchFile("config.ini", "[Config]\nLanguage=English\n");
    try {
        TClsLocals locals(0, ScratchFolder() + "/");
        Require(locals.Files().count == 1, "the one language file is listed");
        int changes = 0;
        locals.OnChange = [&](void*) { ++changes; };
        locals.LoadLanguage(0);
        Require(changes == 1, "a load is announced once");
        Require(locals.Language() == locals.Files()[0].DisplayName, "the loaded name is the file's");
        size_t texts = 0;
        for (int section = 0; section < LocalSectionCount; ++section)
            for (const std::string& text : locals.Texts(TLocalSection(section)))
                texts += text.empty() ? 0 : 1;
        Require(texts <= size, "each text comes from the file");
        Require(locals.SaveTextTable(ScratchFolder() + "/texts.csv"), "the text table is written");
    } catch (const ELanguageFile&) {
    }
    return 0;
}
