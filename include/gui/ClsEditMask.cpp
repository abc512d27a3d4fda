/*
 * Turns an item mask into a QLineEdit mask plus a table saying which shown positions are literals,
 * then uses that table to convert text between the editor and storage. Translation comes first, as
 * both conversions look up the table by position in the shown text.
 */
#include "ClsEditMask.h"

namespace {
// Characters that the Qt mask syntax reserves; as literals they need a backslash.
bool QtSpecial(QChar c) { return QStringView(u"AaNnXx90Dd#HhBb<>!;[]{}\\").contains(c); }

void AddLiteral(TEditMask& m, QChar c) {
    if (QtSpecial(c))
        m.InputMask += u'\\';
    m.InputMask += c;
    m.Literal.push_back(true);
}

void AddInput(TEditMask& m, QChar qtCode) {
    m.InputMask += qtCode;
    m.Literal.push_back(false);
}

// A null QChar means no input code, and the caller then takes the character as a literal. 0 and 9
// swap because Qt's 9 demands a digit and its 0 merely permits one.
QChar InputCode(QChar c) {
    switch (c.unicode()) {
    case 'L': return u'A';
    case 'l': return u'a';
    case 'A': return u'N';
    case 'a': return u'n';
    case 'C': return u'X';
    case 'c': return u'x';
    case '0': return u'9';
    case '9': return u'0';
    case '#': return u'#';
    default: return QChar();
    }
}

// Splits "mask;save;blank" at the first two separators that are not escaped.
void SplitFields(const QString& text, QString& mask, QString& save, QString& blank) {
    int field = 0;
    QString* out[3] = {&mask, &save, &blank};
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The backslash stays in the mask for TranslateEditMask to resolve; here it keeps an
        // escaped ; from ending the field.
        if (field == 0 && c == u'\\' && i + 1 < text.size()) {
            mask += c;
            mask += text[++i];
        } else if (c == u';' && field < 2) {
            ++field;
        } else {
            *out[field] += c;
        }
    }
}
} // namespace

TEditMask TranslateEditMask(const QString& itemMask) {
    TEditMask m;
    QString mask, save, blank;
    SplitFields(itemMask, mask, save, blank);
    m.SaveLiterals = save.isEmpty() || save[0] != u'0';
    if (!blank.isEmpty())
        m.Blank = blank[0];
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'\\' && i + 1 < mask.size()) {
            AddLiteral(m, mask[++i]);
        } else if (c == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
            // Qt's ! switches case conversion off. Case marks fill no position, so Literal gets no
            // entry.
            m.InputMask += u'!';
            ++i;
        } else if (c == u'>' || c == u'<') {
            m.InputMask += c;
        } else if (c == u'!') {
            // leading blanks: the stored text is built the same way here
        } else if (c == u'_') {
            AddLiteral(m, u' ');
        } else if (!InputCode(c).isNull()) {
            AddInput(m, InputCode(c));
        } else {
            AddLiteral(m, c);
        }
    }
    if (!m.Empty())
        m.InputMask += u';' + QString(m.Blank);
    return m;
}

// For 12/3_/____ under 99/99/0000, ;1 keeps both slashes and stores each _ as a space, while ;0
// stores 123 and five spaces.
QString StoredMaskText(const TEditMask& mask, const QString& displayText) {
    QString out;
    for (int i = 0; i < displayText.size(); ++i) {
        const bool literal = i < int(mask.Literal.size()) && mask.Literal[size_t(i)];
        if (literal && !mask.SaveLiterals)
            continue;
        out += (!literal && displayText[i] == mask.Blank) ? QChar(u' ') : displayText[i];
    }
    return out;
}

QString EditorMaskText(const TEditMask& mask, const QString& stored) {
    // Without its literals the stored text no longer lines up with the table.
    if (!mask.SaveLiterals)
        return stored;
    QString out = stored;
    for (int i = 0; i < out.size() && i < int(mask.Literal.size()); ++i)
        if (!mask.Literal[size_t(i)] && out[i] == u' ')
            out[i] = mask.Blank;
    return out;
}
