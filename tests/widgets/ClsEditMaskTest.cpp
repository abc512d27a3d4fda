/*
 * Checks how item masks are turned into Qt input masks, first as pairs of texts, then through a
 * real QLineEdit. There a stored text passes EditorMaskText into the editor and comes back from
 * displayText() through StoredMaskText, so both calls must agree on whether literals are stored.
 */
#include <QLineEdit>
#include <gtest/gtest.h>

#include "ClsEditMask.h"

// Item masks and the Qt input masks they become.
TEST(EditMask, TranslationTable) {
    // Digits trade places: optional 9 becomes Qt's 0 and required 0 becomes Qt's 9, so 99/99/0000
    // turns into 00/00/9999.
    struct {
        const char* item;
        const char* qt;
        bool saveLiterals;
    } cases[] = {
        {"", "", true},
        {"99/99/0000;1;_", "00/00/9999;_", true},
        {"!99:99;0; ", "00:00; ", false},
        {"LLl-AAa-Ccc", "AAa-NNn-Xxx;_", true},
        {">LL<ll<>cc", ">AA<aa!xx;_", true},
        {"\\9\\L#0", "\\9L#9;_", true},
        {"(000)_000", "(999) 999;_", true},
        {"Nx[0]{D}", "\\N\\x\\[9\\]\\{\\D\\};_", true},
        {"00\\;00;0;*", "99\\;99;*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const TEditMask m = TranslateEditMask(QString::fromUtf8(c.item));
        EXPECT_EQ(m.InputMask, QString::fromUtf8(c.qt));
        EXPECT_EQ(m.SaveLiterals, c.saveLiterals);
    }
}

TEST(EditMask, StoredTextWithAndWithoutLiterals) {
    QLineEdit edit;
    const TEditMask keep = TranslateEditMask("99-99;1;_");
    edit.setInputMask(keep.InputMask);
    edit.setText(EditorMaskText(keep, "1 -34"));
    EXPECT_EQ(edit.displayText(), "1_-34");
    EXPECT_EQ(StoredMaskText(keep, edit.displayText()), "1 -34");

    const TEditMask drop = TranslateEditMask(">LL-00;0;_");
    edit.setInputMask(drop.InputMask);
    edit.setText(EditorMaskText(drop, "ab12"));
    EXPECT_EQ(edit.displayText(), "AB-12");
    EXPECT_EQ(StoredMaskText(drop, edit.displayText()), "AB12");
}
