// The windows of the scripted serial devices in each shipped language: both tag managers with the
// unit's language texts and the tag editors they open, walked for texts left in the other language.
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsScriptDevice.h"
#include "ClsScriptUnit.h"
#include "FormManualManager.h"
#include "FormPLCManager.h"
#include "LanguageWalk.h"
#include "SerialPlayConst.h"
#include "SerialPlayRig.h"

namespace {

class SerialPlayLanguage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        SerialPlayApp();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((std::string(QV_BIN_DIR) + "/lang/" + GetParam()).c_str()));
        const std::string section = "_" + std::to_string(SerialPlay::KindID);
        for (pugi::xml_node text : doc.child("Language").child("DevicePin").child(section.c_str()).children())
            Texts.push_back(text.text().get());
        ASSERT_FALSE(Texts.empty());
    }
    bool English() const { return std::string(GetParam()) == "English.lang"; }
    // The data types keep their names in every language, as do the bytes of the byte orders' note.
    void Expect(const TLanguageWalk& walk, const std::string& what) {
        const QStringList names = {"SInt8", "UInt8",  "SInt16", "UInt16", "SInt32", "UInt32",
                                   "Float", "String", "Bool",   "Bit",    "Byte1",  "Byte2"};
        const std::vector<TShownText> left = English() ? walk.Hangul() : walk.English(names);
        EXPECT_TRUE(left.empty()) << what << ":\n" << ShownList(left).toStdString();
        EXPECT_FALSE(walk.Texts().empty()) << what;
    }
    // The manager of a unit of the script's device, with its language texts, and the editor its Add
    // button opens.
    template <class Manager> void ExpectManager(const char* script, const std::string& what) {
        TScriptDevice device(script, false);
        ASSERT_TRUE(device.ScriptRun(true, true, true));
        TScriptUnit unit(&device);
        unit.SetTexts(&Texts);
        Manager manager;
        manager.SetInput(unit.TagManagerInput());
        TLanguageWalk walk;
        walk.Widget(&manager);
        walk.Add("window title", manager.windowTitle());
        // The rows' access kinds, read/write the one both kinds of manager have.
        walk.Add("row access", manager.ShownAccess(srtReadWrite));
        Expect(walk, what);
        EXPECT_EQ(manager.ShownAccess(srtReadWrite).toStdString(), Texts.at(SerialPlay::txFirstAccess + 2));
        TLanguageWalk editor, popup;
        const bool opened = WithModal([&] { manager.btnAddIO->click(); },
                                      [&](QWidget* window) {
                                          editor.Widget(window);
                                          editor.Add("window title", window->windowTitle());
                                          auto* add = window->findChild<QPushButton*>("btnParamListAdd");
                                          auto* type = window->findChild<QComboBox*>("cbxParamType");
                                          ASSERT_TRUE(add && type);
                                          type->setCurrentIndex(0); // a list: its values can be added
                                          EXPECT_TRUE(WithModal([&] { add->click(); },
                                                                [&](QWidget* list) {
                                                                    popup.Widget(list);
                                                                    popup.Add("window title",
                                                                              list->windowTitle());
                                                                }))
                                              << "the list value popup";
                                      });
        ASSERT_TRUE(opened) << what << ": Add opened no editor";
        Expect(editor, what + "'s new-tag editor");
        Expect(popup, what + "'s list value popup");
    }

    std::vector<std::string> Texts;
};

TEST_P(SerialPlayLanguage, TagManagersAndTheirEditors) {
    ExpectManager<TfrmPLCType>("SampleAsciiPlc.pas", "the PLC tag manager");
    ExpectManager<TfrmManualType>("SampleAsciiManual.js", "the tag manager");
}

INSTANTIATE_TEST_SUITE_P(Languages, SerialPlayLanguage, ::testing::Values("English.lang", "Korean.lang"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string file = info.param;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
