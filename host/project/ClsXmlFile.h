// Whole XML files of the projects area (project files, the project list): read into a document in
// one go, and written through a temporary file of the same folder that replaces the file only once
// it is complete on disk. The reader fetches nothing: no document type declarations, no outside
// entities.
#pragma once
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>

// A file that cannot be read or written: the file and the reader's (or writer's) message.
class EXmlFile : public std::runtime_error {
public:
    EXmlFile(const std::string& what, std::string path, std::string reason, long long offset);
    std::string Path;
    std::string Reason;
    long long Offset; // where the reader stopped; -1 when the failure has no place in the file
};

// Reads a file; EXmlFile when it cannot be read, is no well-formed XML or has no root element.
// kind names the file in the message ("project file").
std::unique_ptr<pugi::xml_document> ReadXmlFile(const std::string& path, const char* kind);
// Writes a document (UTF-8, two-space indentation, LF) to a temporary file of the same folder, checks
// that every byte was written, syncs it to disk and renames it over the file (keeping its mode).
// EXmlFile when anything fails; then the old file is as it was and no temporary file is left.
void WriteXmlFile(const pugi::xml_document& document, const std::string& path, const char* kind);
// The text of a failure: kind "path": reason at offset n.
std::string XmlFileError(const char* kind, const std::string& path, const std::string& reason,
                         long long offset);
