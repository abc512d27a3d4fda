/*
 * Loads the list of expression templates from an XML file into memory and saves it back as a
 * whole. Read empties the list first and records in FReadable whether the file could be parsed;
 * Write tests that flag before it builds a new document from Templates. Changes to the public
 * Templates vector reach the disk only through Write.
 */
#include "ClsCalcTemplete.h"

#include <QSaveFile>
#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "ClsTrace.h"
#include "QVPaths.h"

namespace {
// Names both the root element and the list inside it: Read goes from the root to a child of this
// name, and Write nests the two in the same way.
constexpr const char* ListElement = "CalcTemplete";
constexpr const char* ItemElement = "templete";
constexpr const char* SchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// The whole text must be one number within int32: "3" gives 3, while "3x" leaves a character
// unused and gives 0. Empty text, as from a missing element, makes stoll throw and also ends in 0.
int32_t IntegerOf(const char* text) {
    try {
        size_t used = 0;
        const std::string s = text;
        const long long n = std::stoll(s, &used);
        return used == s.size() && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
    } catch (...) {
        return 0;
    }
}
} // namespace

TCalcTempleteFile::TCalcTempleteFile(std::string path) : FPath(std::move(path)) {
    if (FPath.empty())
        FPath = DataFile(FileName);
}

bool TCalcTempleteFile::Read() {
    Templates.clear();
    FError.clear();
    // Set back to true before each attempt, so that a file repaired or deleted since the last Read
    // unlocks Write again.
    FReadable = true;
    std::error_code error;
    if (!std::filesystem::exists(FPath, error))
        return true;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(FPath.c_str());
    if (!parsed) {
        FReadable = false;
        FError = std::string(parsed.description()) + " (offset " + std::to_string(parsed.offset) + ")";
        QV_TRACE(2, "TCalcTempleteFile::Read", "%s : %s", FPath.c_str(), FError.c_str());
        return false;
    }
    const pugi::xml_node list = document.document_element().child(ListElement);
    for (pugi::xml_node item : list.children()) {
        // Element names are not compared here: each element under the list becomes a template, and
        // a field it lacks reads as empty text.
        if (item.type() != pugi::node_element)
            continue;
        auto t = std::make_unique<TCalcTemplete>();
        t->Name = item.child_value("Name");
        t->Description = item.child_value("Description");
        t->RExpression = item.child_value("RExpression");
        t->WExpression = item.child_value("WExpression");
        t->RDecimal = IntegerOf(item.child_value("RDecimal"));
        t->WDecimal = IntegerOf(item.child_value("WDecimal"));
        Templates.push_back(std::move(t));
    }
    return true;
}

bool TCalcTempleteFile::Write() {
    if (!FReadable) {
        QV_TRACE(2, "TCalcTempleteFile::Write", "not written, the file could not be read : %s",
                 FPath.c_str());
        return false;
    }
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child(ListElement);
    root.append_attribute("xmlns").set_value(SchemaInstance);
    pugi::xml_node list = root.append_child(ListElement);
    for (const auto& t : Templates) {
        pugi::xml_node item = list.append_child(ItemElement);
        item.append_child("Name").text().set(t->Name.c_str());
        item.append_child("Description").text().set(t->Description.c_str());
        item.append_child("RExpression").text().set(t->RExpression.c_str());
        item.append_child("WExpression").text().set(t->WExpression.c_str());
        item.append_child("RDecimal").text().set(t->RDecimal);
        item.append_child("WDecimal").text().set(t->WDecimal);
    }
    std::ostringstream text;
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = text.str();
    // QSaveFile fills a temporary file and replaces the target only in commit. On a short write or
    // a failed commit the function returns and the old file stays as it was.
    QSaveFile file(QString::fromStdString(FPath));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        QV_TRACE(2, "TCalcTempleteFile::Write", "%s : %s", FPath.c_str(),
                 file.errorString().toUtf8().constData());
        return false;
    }
    return true;
}
