/*
 * Converts a drive program between its in-memory form and an XML text. Text builds the document
 * from the model, address, general values and steps, and Read parses such a document back,
 * checking each step against the table of command types. Both rely on the same element and
 * attribute names, so a change to one must be made in the other. Read reports the first problem
 * through its error text and replaces the stored program only after all steps have passed.
 */
#include "ClsDriveProgramFile.h"

#include <charconv>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>

#include "ClsStepImage.h"

namespace {

// Text and Read both walk this list by index, so the order decides which slot of General an
// attribute fills.
const char* const GeneralNames[7] = {"DeviceName", "UnitAddress", "ModelName", "RepeatInterval",
                                     "FrameTime",  "UnitName",    "Version"};

// Accepts a text only if all of it is one number that fits 32 bits: "12" passes, while "12a", "
// 12", "+12" and an empty text fail. After "12a" value may already hold 12, so callers must go by
// the result.
bool Number(const char* text, int32_t& value) {
    if (!text || !*text)
        return false;
    const char* end = text + std::char_traits<char>::length(text);
    const auto [p, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && p == end;
}

} // namespace

std::string TDriveProgramFile::Text() const {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node node = doc.append_child("ProjectList").append_child("Node");
    node.append_attribute("Model") = Model.c_str();
    node.append_attribute("UnitAddress") = UnitAddress;
    pugi::xml_node datas = node.append_child("Datas");
    pugi::xml_node general = datas.append_child("Parameters").append_child("General");
    for (int i = 0; i < 7; ++i)
        general.append_attribute(GeneralNames[i]) = General[size_t(i)].c_str();
    pugi::xml_node programs = datas.append_child("Programs");
    for (int n = 0; n < Steps; ++n) {
        // An XML name cannot begin with a digit, hence the underscore. Read finds a step by this
        // name and does not look at the Index attribute.
        pugi::xml_node step = programs.append_child(("_" + std::to_string(n)).c_str());
        step.append_attribute("Index") = n;
        step.append_attribute("Prog") = Program[size_t(n)].Command;
        pugi::xml_node values = step.append_child("PgmParam");
        for (int k = 0; k < 12; ++k)
            values.append_attribute(("_" + std::to_string(k)).c_str()) = Program[size_t(n)].Value[size_t(k)];
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool TDriveProgramFile::Read(const std::string& bytes, const TProgTypes& types, std::string& error) {
    pugi::xml_document doc;
    if (const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size()); !parsed) {
        error = "The file is not a readable program file (" + std::string(parsed.description()) +
                " at byte " + std::to_string(parsed.offset) + ").";
        return false;
    }
    const pugi::xml_node node = doc.child("ProjectList").child("Node");
    if (!node) {
        error = "The file holds no program (no ProjectList with a Node).";
        return false;
    }
    Model = node.attribute("Model").value();
    int32_t address = 0;
    // An unreadable address counts as 0 and does not stop the reading.
    UnitAddress = Number(node.attribute("UnitAddress").value(), address) ? address : 0;
    const pugi::xml_node datas = node.child("Datas");
    const pugi::xml_node programs = datas.child("Programs");
    if (!datas || !datas.child("Parameters") || !programs) {
        error = "The file holds no program (no Datas with Parameters and Programs).";
        return false;
    }
    // Attributes that are missing, or a missing General element, give empty strings and no error.
    for (int i = 0; i < 7; ++i)
        General[size_t(i)] = datas.child("Parameters").child("General").attribute(GeneralNames[i]).value();
    std::vector<TStep> program(Steps);
    for (int n = 0; n < Steps; ++n) {
        const pugi::xml_node step = programs.child(("_" + std::to_string(n)).c_str());
        if (!step)
            continue; // an empty step
        const std::string where = "Step " + std::to_string(n);
        int32_t command = 0;
        if (!Number(step.attribute("Prog").value(), command)) {
            error = where + " has no command number (Prog).";
            return false;
        }
        // Such a step is passed over before its values are looked at, so bad values in it cause no
        // error.
        if (command <= 0 || command >= int32_t(types.size()))
            continue; // a code outside the table is an empty step
        const TProgType& type = types[size_t(command)];
        TStep& s = program[size_t(n)];
        s.Command = command;
        // The defaults go in first, so a value absent from the file keeps its default.
        s.Value = DefaultStepValues(type);
        const pugi::xml_node values = step.child("PgmParam");
        if (const auto count = std::distance(values.attributes_begin(), values.attributes_end());
            count > 12) {
            error = where + " has " + std::to_string(count) + " values (PgmParam holds at most 12).";
            return false;
        }
        for (int k = 0; k < 12; ++k) {
            const pugi::xml_attribute a = values.attribute(("_" + std::to_string(k)).c_str());
            if (!a)
                continue;
            int32_t v = 0;
            if (!Number(a.value(), v)) {
                error = where + ", value " + std::to_string(k) + " is no number.";
                return false;
            }
            // A value beyond the command's own edits must still be a number but is then dropped.
            if (k < int(type.Edits.size())) {
                const __TProgEdit& e = type.Edits[size_t(k)];
                // A choice holds the index of its entry counted from the first.
                const bool choice = e.Kind == __TProgEdit::Choice;
                // With Min 2 and Max 5, a choice accepts 0 to 3, its entry index, while a plain
                // number accepts 2 to 5.
                const int32_t low = choice ? 0 : e.Min, high = choice ? e.Max - e.Min : e.Max;
                if (v < low || v > high) {
                    error = where + " (" + type.Name + "), " + e.Name + ": " + std::to_string(v) +
                            " lies outside " + std::to_string(low) + " to " + std::to_string(high) + ".";
                    return false;
                }
                s.Value[size_t(k)] = v;
            }
        }
    }
    // Steps are collected in a local list until here, so a failed read leaves the earlier program
    // in place.
    Program = std::move(program);
    return true;
}
