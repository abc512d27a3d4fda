#include "ClsXmlFile.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace {
class TByteWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override {
        Bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    QByteArray Bytes;
};
} // namespace

std::string XmlFileError(const char* kind, const std::string& path, const std::string& reason, long long offset) {
    std::string text = std::string(kind) + " \"" + path + "\": " + reason;
    if (offset >= 0)
        text += " at offset " + std::to_string(offset);
    return text;
}

EXmlFile::EXmlFile(const std::string& what, std::string path, std::string reason, long long offset)
    : std::runtime_error(what), Path(std::move(path)), Reason(std::move(reason)), Offset(offset) {}

std::unique_ptr<pugi::xml_document> ReadXmlFile(const std::string& path, const char* kind) {
    auto document = std::make_unique<pugi::xml_document>();
    // parse_default skips a document type declaration and resolves no outside entity.
    const pugi::xml_parse_result result = document->load_file(path.c_str(), pugi::parse_default);
    const auto fail = [&](const std::string& reason, long long offset) {
        throw EXmlFile(XmlFileError(kind, path, reason, offset), path, reason, offset);
    };
    if (!result) {
        const bool placed = result.status != pugi::status_file_not_found && result.status != pugi::status_io_error &&
                            result.status != pugi::status_out_of_memory;
        fail(result.description(), placed ? static_cast<long long>(result.offset) : -1);
    }
    if (!document->document_element())
        fail("No document element found", 0);
    return document;
}

void WriteXmlFile(const pugi::xml_document& document, const std::string& path, const char* kind) {
    TByteWriter writer;
    document.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    QSaveFile file(QString::fromStdString(path));
    const auto fail = [&](const QString& reason) {
        throw EXmlFile(XmlFileError(kind, path, reason.toStdString(), -1), path, reason.toStdString(), -1);
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(writer.Bytes) != writer.Bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit()) // flushes, syncs and renames; the temporary file goes when it fails
        fail(file.errorString());
}
