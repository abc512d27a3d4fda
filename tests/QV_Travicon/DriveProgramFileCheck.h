// The drive program file (.vkp) read by Qt's own XML reader, apart from the program's: its elements
// in order, the unit's identity and every step's command and twelve values.
#pragma once
#include <QByteArray>
#include <QXmlStreamReader>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

// Loads a saved drive program as raw bytes and walks it once, start element by start element.
// Numbered step elements are compared with the saved records as they come; the names of the other
// elements are gathered and compared as one list at the end. The checks only record failures, so
// one run can report several differences. A file that cannot be opened gives an empty text, which
// then fails the check of the XML declaration.
inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checks the layout of text against the steps saved (records with Command and twelve Values); an
// empty step's values are checked only when emptyValues. Returns the General element's attributes.
template <typename TSaved>
QXmlStreamAttributes ExpectDriveFileLayout(const std::string& text, const std::string& model,
                                           const std::vector<TSaved>& saved, bool emptyValues) {
    // With start position 0 rfind can match only at the very beginning, so this is a prefix test;
    // 0u is the only passing result.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text.substr(0, 60);
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    const auto names = [](const QXmlStreamAttributes& a) {
        std::vector<std::string> n;
        for (const QXmlStreamAttribute& x : a)
            n.push_back(x.name().toString().toStdString());
        return n;
    };
    // Stays empty when no General element turns up, and is then returned like that.
    QXmlStreamAttributes general;
    std::vector<std::string> order;
    size_t steps = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const std::string name = xml.name().toString().toStdString();
        const QXmlStreamAttributes a = xml.attributes();
        // The length test keeps an element named just "_" out of the steps; it would land in order
        // and fail there.
        if (name.size() > 1 && name[0] == '_' && a.hasAttribute("Index")) {
            EXPECT_EQ(name, "_" + std::to_string(steps));
            EXPECT_EQ(names(a), (std::vector<std::string>{"Index", "Prog"}));
            EXPECT_EQ(a.value("Index").toInt(), int(steps));
            // A step beyond the saved ones is reported and still counted, but never used as an
            // index into saved.
            const bool known = steps < saved.size();
            EXPECT_TRUE(known) << "step " << steps << " past the program";
            if (known) {
                EXPECT_EQ(a.value("Prog").toInt(), saved[steps].Command) << steps;
            }
            // This moves the reader on to the step's first child, so PgmParam is consumed here and
            // does not reach order.
            if (!xml.readNextStartElement() || xml.name().toString() != "PgmParam") {
                ADD_FAILURE() << "step " << steps << " has no PgmParam";
                break;
            }
            const QXmlStreamAttributes v = xml.attributes();
            EXPECT_EQ(v.size(), 12) << steps;
            // Both bounds are needed: a wrong attribute count has only been recorded above, and
            // Values holds no more than twelve.
            for (int k = 0; k < v.size() && k < 12; ++k) {
                EXPECT_EQ(v[k].name().toString().toStdString(), "_" + std::to_string(k));
                if (known && (emptyValues || saved[steps].Command != 0)) {
                    EXPECT_EQ(v[k].value().toInt(), saved[steps].Values[size_t(k)]) << steps << "/" << k;
                }
            }
            ++steps;
            continue;
        }
        order.push_back(name);
        if (name == "Node") {
            EXPECT_EQ(names(a), (std::vector<std::string>{"Model", "UnitAddress"}));
            EXPECT_EQ(a.value("Model").toString().toStdString(), model);
            EXPECT_EQ(a.value("UnitAddress").toInt(), 1);
        }
        if (name == "General") {
            EXPECT_EQ(names(a),
                      (std::vector<std::string>{"DeviceName", "UnitAddress", "ModelName", "RepeatInterval",
                                                "FrameTime", "UnitName", "Version"}));
            general = a;
        }
    }
    // Broken XML also ends the loop through atEnd, so only the error state tells it from a file
    // read to its end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(order, (std::vector<std::string>{"ProjectList", "Node", "Datas", "Parameters", "General",
                                               "Programs"}));
    EXPECT_EQ(steps, saved.size());
    return general;
}
