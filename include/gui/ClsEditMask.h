// Edit masks in the items' syntax ("!99/99/0000;1;_"), translated for QLineEdit::setInputMask.
// Item syntax: L/l letter, A/a letter or digit, C/c any character, 0/9 digit, # digit or sign
// (upper case required, lower case optional; for digits 0 is required, 9 optional), > upper case,
// < lower case, <> no case change, ! blanks lead, \ literal, : time and / date separator,
// _ a blank literal; then ";1" or ";0" (literals kept in or left out of the stored text) and ";c"
// (the blank character, default "_").
#pragma once
#include <QString>
#include <vector>

struct TEditMask {
    QString InputMask;         // for QLineEdit::setInputMask, blank character included
    bool SaveLiterals = true;  // the stored text keeps the literal characters
    QChar Blank = u'_';        // shown for positions not yet filled
    std::vector<bool> Literal; // one entry per position of the shown text

    bool Empty() const { return Literal.empty(); }
};

TEditMask TranslateEditMask(const QString& itemMask);
// The text to store from the editor's display text: blanks become spaces, literals are left out
// unless the mask keeps them.
QString StoredMaskText(const TEditMask& mask, const QString& displayText);
// The text to give the editor for a stored value: spaces on input positions become blanks.
QString EditorMaskText(const TEditMask& mask, const QString& stored);
