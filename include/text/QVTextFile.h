// Files of text the programs write for other readers: whole files written under a temporary name
// and renamed, read whole, CSV fields as RFC 4180 writes them, and texts as RTF holds them.
#pragma once
#include <string>

class QChar;
class QString;

// Writes the bytes under a temporary name beside the path and renames it, so that an earlier file
// is never left half overwritten. False with the reason when it cannot be written.
bool SaveFileAtomic(const std::string& path, const std::string& bytes, std::string* error);
// The whole file; false with the reason when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error);
// One CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
// One field of a delimited text (CSV, tab-separated): quoted, quotes doubled, when it holds the
// delimiter, a quote or a line break.
QString DelimitedField(const QString& text, QChar delimiter);
// A text inside an RTF document: backslash and braces escaped, a line break as \line, other control
// characters dropped, every character beyond ASCII as \uN? (N the signed UTF-16 unit).
QString RtfEscaped(const QString& text);
