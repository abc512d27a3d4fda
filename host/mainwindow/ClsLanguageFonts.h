// The fonts of the host's lists per language: the charset number each language stands for, and
// the face its trees take (a CJK face for Korean, Japanese and Simplified Chinese).
#pragma once
#include <QString>
#include <string>

class TClsLocals;

// 129 Korean, 128 Japanese, 134 Simplified Chinese, 204 Russian, 1 (default) for any other.
int LanguageCharset(const std::string& language);
// The face of the trees for the language: the configured Japanese or Chinese font when the system
// has it, else the Noto CJK face of the language; empty (the default face) for the others.
QString TreeFontFamily(const std::string& language, const TClsLocals* locals);
