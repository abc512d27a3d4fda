/*
 * Converts the program file between the object and its XML text. Text builds the tree from the top
 * down, and Read walks it down again with the same name tables, so a changed name changes both
 * directions at once. The model decides in both whether one or two axes are handled, which is why
 * Read takes it from Node before it looks at any axis. Read works on a local object and stops at
 * the first error; the object itself is assigned only at the very end.
 */
#include "ClsKtr9ProgramFile.h"

#include <pugixml.hpp>

#include "ClsDriveProgramFile.h"

namespace {

const char* const Ktr9GeneralNames[4] = {"DeviceName", "FrameTime", "RepeatInterval", "FirmwareVersion"};
const char* const Ktr9AxisNames[2] = {"XAxis", "YAxis"};

// Element and attribute names for numbered entries, as "_0" or "_63": an XML name may not begin
// with a digit.
std::string Ktr9Indexed(int n) {
    return "_" + std::to_string(n);
}

} // namespace

std::string TKtr9ProgramFile::Text() const {
    // Values are written as they stand, without Check. A set left at its zero defaults has
    // PulseScaleNumerator 0, which Read with parameters would refuse, so the caller must fill in
    // valid values first.
    const int axes = TwoAxis() ? 2 : 1;
    pugi::xml_document doc;
    pugi::xml_node datas = AppendProgramFileNode(doc, Model, 1).append_child("Datas");
    pugi::xml_node parameters = datas.append_child("Parameters");
    pugi::xml_node general = parameters.append_child("General");
    for (int i = 0; i < 4; ++i)
        general.append_attribute(Ktr9GeneralNames[i]) = General[size_t(i)].c_str();
    for (int a = 0; a < axes; ++a) {
        pugi::xml_node keys = parameters.append_child(Ktr9AxisNames[a]).append_child("Parameter");
        for (int k = 0; k < TKtr9ParameterSet::KeyCount; ++k)
            keys.append_attribute(TKtr9ParameterSet::Keys()[size_t(k)].Name) =
                Axis[size_t(a)].Values[size_t(k)];
    }
    parameters.append_child("CommunicationSetting").append_attribute("Baudrate") = Baudrate;
    pugi::xml_node programs = datas.append_child("Programs");
    // The file keeps the axes apart while the object keeps them together: each step's X half goes
    // under XAxis and its Y half under YAxis. All 64 steps are written, empty ones too.
    for (int a = 0; a < axes; ++a) {
        pugi::xml_node axis = programs.append_child(Ktr9AxisNames[a]);
        for (int n = 0; n < Steps; ++n) {
            const TKtr9FileStep& s = Program[size_t(n)];
            pugi::xml_node row = axis.append_child(Ktr9Indexed(n).c_str());
            row.append_attribute("Index") = n;
            row.append_attribute("Prog") = a == 0 ? s.XCmd : s.YCmd;
            pugi::xml_node values = row.append_child("PgmParam");
            const auto& params = a == 0 ? s.XParams : s.YParams;
            for (size_t j = 0; j < params.size(); ++j)
                values.append_attribute(Ktr9Indexed(int(j)).c_str()) = params[j];
        }
    }
    return ProgramFileText(doc);
}

bool TKtr9ProgramFile::Read(const std::string& bytes, bool withParameters, std::string& error) {
    pugi::xml_document doc;
    if (!LoadProgramFile(bytes, doc, error))
        return false;
    const pugi::xml_node list = doc.child("ProjectList");
    if (!list) {
        error = "The file is no program file of this controller: it has no ProjectList.";
        return false;
    }
    const pugi::xml_node node = list.child("Node");
    if (!node) {
        error = "The file holds no unit: ProjectList has no Node.";
        return false;
    }
    // Everything is gathered here first, so each early return below leaves the object untouched.
    TKtr9ProgramFile f;
    const pugi::xml_attribute model = node.attribute("Model");
    if (!model) {
        error = "The file names no model: Node has no Model.";
        return false;
    }
    f.Model = model.value();
    f.UnitAddress = node.attribute("UnitAddress").value();
    // A missing attribute reads as an empty text in pugixml, so a Node without UnitAddress is
    // refused here as well.
    if (f.UnitAddress != "1") {
        error =
            "The file is for unit address \"" + f.UnitAddress + "\": only files of unit address 1 are read.";
        return false;
    }
    const pugi::xml_node datas = node.child("Datas");
    if (!datas) {
        error = "The file holds no data: Node has no Datas.";
        return false;
    }
    const int axes = f.TwoAxis() ? 2 : 1;
    const pugi::xml_node parameters = datas.child("Parameters");
    // Set even when the parameters are not asked for, so that the caller can learn that the file
    // has some.
    f.HasParameters = bool(parameters);
    if (withParameters && parameters) {
        const pugi::xml_node general = parameters.child("General");
        if (!general) {
            error = "The parameters have no General element.";
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            const pugi::xml_attribute a = general.attribute(Ktr9GeneralNames[i]);
            if (!a) {
                error = std::string("General has no ") + Ktr9GeneralNames[i] + ".";
                return false;
            }
            f.General[size_t(i)] = a.value();
        }
        for (int a = 0; a < axes; ++a) {
            const pugi::xml_node axis = parameters.child(Ktr9AxisNames[a]);
            f.HasAxis[size_t(a)] = bool(axis);
            // An axis missing from the parameters is no error: HasAxis stays false and its values
            // stay 0. The same axis missing from Programs refuses the file further down.
            if (!axis)
                continue;
            const pugi::xml_node keys = axis.child("Parameter");
            if (!keys) {
                error = std::string("The parameters of ") + Ktr9AxisNames[a] + " have no Parameter element.";
                return false;
            }
            for (int k = 0; k < TKtr9ParameterSet::KeyCount; ++k) {
                const char* name = TKtr9ParameterSet::Keys()[size_t(k)].Name;
                const pugi::xml_attribute key = keys.attribute(name);
                int32_t v = 0;
                std::string why;
                // The test for a missing key comes first, and the message then tells a missing key
                // from one whose text is no whole number.
                if (!key || !ProgramFileNumber(key.value(), v)) {
                    error = std::string(Ktr9AxisNames[a]) + " " + name +
                            (key ? " = \"" + std::string(key.value()) + "\" is no whole number."
                                 : " is missing.");
                    return false;
                }
                // The range is checked only after the text has become a number; why then already
                // names the key, and only the axis is put before it.
                if (!TKtr9ParameterSet::Check(k, v, &why)) {
                    error = std::string(Ktr9AxisNames[a]) + " " + why;
                    return false;
                }
                f.Axis[size_t(a)].Values[size_t(k)] = v;
            }
        }
    }
    const pugi::xml_node programs = datas.child("Programs");
    if (!programs) {
        error = "The file holds no program: Datas has no Programs.";
        return false;
    }
    for (int a = 0; a < axes; ++a) {
        const pugi::xml_node axis = programs.child(Ktr9AxisNames[a]);
        if (!axis) {
            error = std::string("The program has no ") + Ktr9AxisNames[a] + " element.";
            return false;
        }
        for (int n = 0; n < Steps; ++n) {
            const pugi::xml_node row = axis.child(Ktr9Indexed(n).c_str());
            if (!row)
                continue; // an empty step
            // Both axis passes fill the same step: the first sets its X half, the second its Y
            // half.
            TKtr9FileStep& s = f.Program[size_t(n)];
            // A Prog that gives no number makes the command 0 and does not refuse the file, unlike
            // a bad parameter below.
            int32_t code = 0;
            (a == 0 ? s.XCmd : s.YCmd) = ProgramFileNumber(row.attribute("Prog").value(), code) ? code : 0;
            auto& params = a == 0 ? s.XParams : s.YParams;
            const pugi::xml_node values = row.child("PgmParam");
            int count = 0;
            // Counts every attribute, whatever its name, and the loop below then asks for "_0" up
            // to that count less one. With "_0", "_1" and "_3" the count is 3 and "_2" is reported
            // missing. Fewer than 11 are accepted, and the rest stay 0.
            for (pugi::xml_attribute it = values.first_attribute(); it; it = it.next_attribute())
                ++count;
            for (int j = 0; j < count; ++j) {
                const pugi::xml_attribute p = values.attribute(Ktr9Indexed(j).c_str());
                int32_t v = 0;
                // The bound comes first: a twelfth attribute gives j = 11 and is refused before
                // params could be written past its end.
                if (j >= int(params.size()) || !p || !ProgramFileNumber(p.value(), v)) {
                    error = "Step " + std::to_string(n) + " of " + (a == 0 ? "X" : "Y") + ": parameter " +
                            Ktr9Indexed(j) +
                            (j >= int(params.size()) ? " is one too many (11 at most)."
                             : p                     ? " is no whole number."
                                                     : " is missing.");
                    return false;
                }
                params[size_t(j)] = v;
            }
        }
    }
    *this = f;
    return true;
}
