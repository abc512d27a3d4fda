// The download file (.vkd): an XML document whose element "ProjectList" holds one element per
// device, each with its "Model" text; the rest of an element belongs to the device class that reads
// it. Read whole and checked before anything of it is used; written whole under a temporary name.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

class TDownloadFile {
public:
    TDownloadFile();
    ~TDownloadFile();
    TDownloadFile(const TDownloadFile&) = delete;
    TDownloadFile& operator=(const TDownloadFile&) = delete;

    // Reads the file: false with a message for the user when it cannot be read or is not
    // well-formed XML. A readable file without "ProjectList" has no device elements.
    bool Load(const std::string& path, std::string& error);
    bool HasProjectList() const;
    // The child elements of "ProjectList", in document order.
    std::vector<pugi::xml_node> Devices() const;
    static std::string ModelOf(pugi::xml_node device);

    // A new device element (Model, Address and the download mode) at the end of "ProjectList".
    pugi::xml_node AddDevice(const std::string& model, int address, int mode);
    // The document's text (UTF-8 with its declaration).
    std::string Text() const;
    // Writes the document whole; false with a message for the user.
    bool Save(const std::string& path, std::string& error) const;

    // The device-type code the file's model key creates (the keys are exact), or -1.
    static int ModelClass(const std::string& model);

private:
    pugi::xml_node ProjectList() const;
    std::unique_ptr<pugi::xml_document> FDoc;
};
