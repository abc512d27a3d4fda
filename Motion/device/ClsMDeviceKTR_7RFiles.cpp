// The two-axis controller's program files: the program file (.vkp) saved and opened, and the import
// of the older editor's file (.dat).
#include <QFileDialog>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "ClsKtr7rNumbers.h"
#include "ClsMDeviceKTR_7R.h"
#include "FormMsg.h"
#include "QVTextFile.h"

namespace {
// A plain decimal 32-bit integer: sign and digits, nothing else.
std::optional<int64_t> K7Integer(const std::string& text) {
    // An empty text counts as no number, not as zero. Missing XML attributes and keys read as
    // empty text, so this test is what turns them into refusals in the readers below.
    if (text.empty())
        return std::nullopt;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A lone sign is refused. The limit of 11 digits keeps the sum far inside int64_t, so the loop
    // cannot overflow before the 32-bit range test. For example 99999999999 is added up correctly
    // and then refused by that test.
    if (i >= text.size() || text.size() - i > 11)
        return std::nullopt;
    int64_t v = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
        v = v * 10 + (text[k] - '0');
    }
    v = text[0] == '-' ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return v;
}

// Names and item numbers are parallel tables: entry k of one belongs to entry k of the other. The
// names are matched letter by letter against the element names in the .dat file, so a changed
// spelling makes the import report a missing key.
constexpr const char* K7DatOperation[] = {"LimitStopMode",     "LimitActiveLevel",    "SCurve",
                                          "EndPulse",          "DecelerationValue",   "SoftwareLimit",
                                          "PowerOnHomeSearch", "PowerOnProgramStart", "Input0Level",
                                          "Input1Level"};
// Node row numbers for the first axis. ImportDatFile adds 45 for the second axis, so LimitStopMode
// is row 9 for X and row 54 for Y.
constexpr int K7DatOperationItems[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr const char* K7DatHome[] = {
    "Step1Enable",     "Step1Direction", "Step2Enable",        "Step2Direction",      "Step3Enable",
    "Step3Direction",  "Step4Enable",    "Step4Direction",     "PositionCliear",      "NearHomeSignal",
    "HomeSignalLevel", "ZSignalLevel",   "HomeSearchLowSpeed", "HomeSearchHighSpeed", "HomeSearchOffset"};
constexpr int K7DatHomeItems[] = {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
// Widths in bits, parallel to K7DatHome. The import loop takes its length from the name table
// alone, so a shorter item or width table would be read past its end.
constexpr int K7DatHomeWidth[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 16, 16, 32};
constexpr const char* K7DatMotion[] = {
    "SpeedMultiplier",    "AccelerationRate", "DecelerationRate",    "StartSpeed",
    "DriveSpeed1",        "DriveSpeed2",      "DriveSpeed3",         "DriveSpeed4",
    "PostTimer1",         "PostTimer2",       "PostTimer3",          "SoftwareLimitPlus",
    "SoftwareLimitMinus", "EndPulseWidth",    "PulseScaleNumerator", "PulseScaleDenominator",
    "JerkSpeed"};
// Not in rising order: JerkSpeed stands last in the name table but belongs to row 21, so
// DriveSpeed1, at index 4, gets row 25 and not 24. A new key must go in at the same place in all
// three tables.
constexpr int K7DatMotionItems[] = {20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 21};
constexpr int K7DatMotionWidth[] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 32, 32, 16, 16, 16, 16};
} // namespace

// ---- program file

void TVX_DeviceKTR_7R::OpenDownloadModel(pugi::xml_node) {}

// Builds the whole document in memory from its arguments and returns it as text. It touches no
// member data, so SaveProgram can collect the values first and leave the writing to
// SaveFileAtomic.
std::string TVX_DeviceKTR_7R::ProgramFileText(const std::vector<TFileRow>& rows, int unitAddress,
                                              const std::array<std::string, 7>& general) {
    pugi::xml_document doc;
    // The declaration has to be the first node of the document. Because it is present, pugixml
    // does not add one of its own when saving.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node node = doc.append_child("ProjectList").append_child("Node");
    node.append_attribute("Model") = ModelText;
    node.append_attribute("UnitAddress") = unitAddress;
    pugi::xml_node datas = node.append_child("Datas");
    pugi::xml_node g = datas.append_child("Parameters").append_child("General");
    static constexpr const char* Names[7] = {"DeviceName", "UnitAddress", "ModelName", "RepeatInterval",
                                             "FrameTime",  "UnitName",    "Version"};
    // Slot 2 is written from ModelText whatever the caller passes, so it agrees with the Model
    // attribute that OpenProgramFile compares. The other slots are copied as they are.
    for (int i = 0; i < 7; ++i)
        g.append_attribute(Names[i]) = i == 2 ? ModelText : general[size_t(i)].c_str();
    pugi::xml_node programs = datas.append_child("Programs");
    for (int axis = 0; axis < 2; ++axis) {
        pugi::xml_node a = programs.append_child(axis == 0 ? "XAxis" : "YAxis");
        for (int n = 0; n < RowCount; ++n) {
            // A list shorter than RowCount is filled up with default rows and a longer one is cut.
            // The file must hold each row number, because ReadProgramFile refuses a file with a
            // gap.
            const TFileRow row = n < int(rows.size()) ? rows[size_t(n)] : TFileRow{};
            // The underscore is needed because an XML name cannot start with a digit.
            // ReadProgramFile looks rows and values up by these same names.
            pugi::xml_node e = a.append_child(("_" + std::to_string(n)).c_str());
            e.append_attribute("Index") = n;
            e.append_attribute("Prog") = axis == 0 ? row.CmdX : row.CmdY;
            pugi::xml_node p = e.append_child("PgmParam");
            const auto& v = axis == 0 ? row.ValueX : row.ValueY;
            for (int j = 0; j < 15; ++j)
                p.append_attribute(("_" + std::to_string(j)).c_str()) = v[size_t(j)];
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Fills a local list and hands it over at the very end, so rows is unchanged after a failure.
// model and hasParameters may already be set by then, and error has a meaning only when false is
// returned. The model is reported here but compared by the caller.
bool TVX_DeviceKTR_7R::ReadProgramFile(const std::string& bytes, std::vector<TFileRow>& rows,
                                       bool& hasParameters, std::string& model, std::string& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        error = std::string("it is not an XML document (") + parsed.description() + ")";
        return false;
    }
    const pugi::xml_node root = doc.child("ProjectList");
    const pugi::xml_node node = root.child("Node");
    // pugixml gives empty handles for missing elements, and a child of an empty handle is empty
    // too. The lookups can therefore run first, with the tests picking the outermost missing
    // element for the message.
    if (!root || !node) {
        error = !root ? "it has no ProjectList element" : "it has no Node element";
        return false;
    }
    model = node.attribute("Model").as_string();
    const pugi::xml_node datas = node.child("Datas");
    const pugi::xml_node programs = datas.child("Programs");
    const pugi::xml_node axes[2] = {programs.child("XAxis"), programs.child("YAxis")};
    if (!datas || !programs || !axes[0] || !axes[1]) {
        error = std::string("it has no ") +
                (!datas      ? "Datas"
                 : !programs ? "Programs"
                 : !axes[0]  ? "XAxis"
                             : "YAxis") +
                " element";
        return false;
    }
    hasParameters = bool(datas.child("Parameters"));
    std::vector<TFileRow> out(RowCount);
    for (int n = 0; n < RowCount; ++n) {
        for (int axis = 0; axis < 2; ++axis) {
            const std::string where =
                std::string(axis == 0 ? "XAxis" : "YAxis") + " row " + std::to_string(n);
            const pugi::xml_node e = axes[axis].child(("_" + std::to_string(n)).c_str());
            if (!e) {
                error = where + " is missing";
                return false;
            }
            // A missing Prog attribute reads as empty text, which K7Integer refuses, so it ends in
            // the same message as a bad number.
            const std::optional<int64_t> kind = K7Integer(e.attribute("Prog").as_string());
            // Commands run from 0 to 18. A two-axis command may stand in the X column alone, since
            // its X row describes the move for both axes.
            if (!kind || *kind < 0 || *kind > 18 || (axis == 1 && IsTwoAxis(int(*kind)))) {
                error = where + ": Prog \"" + e.attribute("Prog").as_string() + "\" is no step command";
                return false;
            }
            auto& v = axis == 0 ? out[size_t(n)].ValueX : out[size_t(n)].ValueY;
            (axis == 0 ? out[size_t(n)].CmdX : out[size_t(n)].CmdY) = int32_t(*kind);
            // A missing PgmParam element is accepted: it has no attributes, count stays 0 and the
            // row keeps its default values.
            const pugi::xml_node p = e.child("PgmParam");
            int count = 0;
            for (pugi::xml_attribute a = p.first_attribute(); a; a = a.next_attribute())
                ++count;
            if (count > 15) {
                error = where + ": PgmParam has " + std::to_string(count) + " values, a row holds 15";
                return false;
            }
            // Values are fetched by name, so their order in the element does not matter, but the
            // names must run from _0 without a gap. With just _0 and _2 present, count is 2, _1 is
            // not found and the file is refused.
            for (int j = 0; j < count; ++j) {
                const pugi::xml_attribute a = p.attribute(("_" + std::to_string(j)).c_str());
                const std::optional<int64_t> value = K7Integer(a.as_string());
                if (!a || !value) {
                    error = where + ": PgmParam _" + std::to_string(j) + " \"" + a.as_string() +
                            "\" is no integer";
                    return false;
                }
                v[size_t(j)] = int32_t(*value);
            }
        }
        const int kind = out[size_t(n)].CmdX;
        // A two-axis step occupies RowsOf(kind) rows starting at n, and the last of them must
        // still exist. For a step of two rows the highest allowed n is RowCount - 2. The 199 in
        // the message is fixed text and does not follow RowCount.
        if (IsTwoAxis(kind) && n + RowsOf(kind) > RowCount) {
            error = "XAxis row " + std::to_string(n) + ": its two-axis step would reach past step 199";
            return false;
        }
    }
    rows = std::move(out);
    return true;
}

// Saves the rows held in m_ProgDataList, not a fresh reading of the controller's program.
void TVX_DeviceKTR_7R::SaveProgram(const std::string& fileName) {
    // With a link, node rows 1 to 7 refresh the general texts, row i + 1 going to slot i. Without
    // one, the texts and the unit address kept from earlier are written instead.
    if (LinkState() == 1) {
        Request(5);
        for (int i = 0; i < 7; ++i)
            if (const TPropValue* row = NodeRow(i + 1))
                m_FileGeneral[size_t(i)] = std::string(row->Value);
        // Slot 1 is the unit address. If its text yields no number, the previous m_UnitAddress
        // stays in force.
        if (const std::optional<int64_t> address = K7Leading(m_FileGeneral[1].c_str()))
            m_UnitAddress = int(*address);
    }
    std::vector<TFileRow> rows;
    for (const auto& r : m_ProgDataList)
        rows.push_back({r->CmdX, r->CmdY, r->ValueX, r->ValueY});
    std::string error;
    // The success message must come after this test, so the user is never told of a save that
    // failed.
    if (!SaveFileAtomic(fileName, ProgramFileText(rows, m_UnitAddress, m_FileGeneral), &error)) {
        ShowMessage("The program was not saved: " + error);
        return;
    }
    ShowMsgBox(LText(356), Text(66));
}

void TVX_DeviceKTR_7R::OpenProgram() {
    // Without a link the rows cannot count as matching the controller. Clearing the flag sends the
    // later load down the local path in LoadFileRows.
    if (LinkState() != 1)
        m_ProgSynced = false;
    // A busy controller blocks opening only while the program is synced, because only then does
    // opening send data. A running transfer blocks it in either case.
    if ((m_ProgSynced && m_ControllerBusy) || m_Transferring) {
        ShowMsgBox(LText(352), Text(66));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        nullptr, {}, {}, "All Files (*.vkp *.dat);;opKinara Program File (*.vkp);;Kinetrel File (*.dat)");
    // The confirmation is asked only once a file has been chosen. Cancelling either dialog skips
    // the load, but the views are still refreshed below.
    if (!path.isEmpty() && MsgBoxOkCancel(LText(186), Text(66), Text(67), 1, 0))
        OpenProgramFile(path.toStdString());
    RefreshProgramViews();
}

// True means that the rows were loaded locally or that a transfer was started. It does not mean
// that the controller has received the program.
bool TVX_DeviceKTR_7R::OpenProgramFile(const std::string& path) {
    // The same tests as in OpenProgram are made again, since link and transfer state can change
    // while its dialogs are open. ImportDatFile has no such tests and relies on these.
    if (LinkState() != 1)
        m_ProgSynced = false;
    if ((m_ProgSynced && m_ControllerBusy) || m_Transferring) {
        ShowMsgBox(LText(352), Text(66));
        return false;
    }
    // The extension is compared in upper case, so .dat, .Dat and .DAT are treated alike.
    const QString upper = QString::fromStdString(path).toUpper();
    if (upper.endsWith(".DAT"))
        return ImportDatFile(path);
    const auto refuse = [&](const std::string& why) {
        ShowMessage(path + ": " + why + ". Nothing was changed or sent.");
        return false;
    };
    if (!upper.endsWith(".VKP"))
        return refuse("neither a program file (.vkp) nor an older editor's file (.dat)");
    std::string bytes, error, model;
    if (!ReadWholeFile(path, bytes, &error))
        return refuse(error);
    std::vector<TFileRow> rows;
    bool hasParameters = false;
    if (!ReadProgramFile(bytes, rows, hasParameters, model, error))
        return refuse(error);
    // A well-formed file for another model is refused here, before any row or image changes. A
    // file without a Model attribute gives an empty name and is refused too.
    if (model != ModelText) {
        ShowMsgBox(model + LText(187), Text(66));
        return false;
    }
    m_ParamImage.fill(0);
    return LoadFileRows(rows, 0);
}

// Common end of both file formats. If the program is not synced, the rows go straight into the
// editor's list. If it is, they are encoded and sent, with paramBlocks parameter blocks ahead of
// the program blocks. Callers must have filled m_ParamImage when paramBlocks is above 0.
bool TVX_DeviceKTR_7R::LoadFileRows(const std::vector<TFileRow>& rows, int paramBlocks) {
    m_CutMode = false;
    if (!m_ProgSynced) {
        // Stops at the shorter of the two lists, so neither is read or written past its end.
        for (size_t n = 0; n < rows.size() && n < m_ProgDataList.size(); ++n) {
            TProgData& d = *m_ProgDataList[n];
            d.CmdX = rows[n].CmdX;
            d.CmdY = rows[n].CmdY;
            d.ValueX = rows[n].ValueX;
            d.ValueY = rows[n].ValueY;
        }
        m_ProgImage.fill(0xFF);
        RefreshProgramViews();
        return true;
    }
    // The rows are parked in m_OpenRows and m_ProgDataList is not written here. EncodeOpenRows
    // takes no rows as argument, so they must be stored before the call. If it fails, no transfer
    // has begun.
    m_OpenRows = rows;
    if (!EncodeOpenRows("Nothing was sent."))
        return false;
    // Parameter blocks and program blocks are counted as one run of items, so the total covers
    // both.
    BeginTransfer(4, BlockCount + paramBlocks, 204);
    m_BlockBase = paramBlocks;
    // With paramBlocks 5, blocks 350 to 354 are written here as items 0 to 4. Item 5 is then
    // issued below as the first program block, and m_NextItem is already 6. With 0 the loop does
    // nothing and the run starts at item 0.
    for (int i = 0; i < paramBlocks; ++i)
        WriteParamBlock(350 + i);
    m_NextItem = paramBlocks + 1;
    IssueItem(paramBlocks);
    TransferButtons(false);
    return true;
}

// ---- the older editor's file

void TVX_DeviceKTR_7R::ParseStepLine(const std::string& line, bool xAxis, int32_t& kind,
                                     std::array<int32_t, 15>& values) {
    struct TMnemonic {
        const char* Name;
        int Kind;
        bool XOnly;
        std::vector<std::pair<const char*, int>> Operands;
    };
    // Each entry gives the mnemonic, the command number stored in the row, whether it is allowed
    // on X alone, and the value slot of each operand. The same letter can mean different slots: T
    // is slot 2 for ABS but slot 0 for TIM. The table is static, so it is built once.
    static const std::vector<TMnemonic> Table = {
        {"ABS", 1, false, {{"P", 0}, {"S", 1}, {"T", 2}, {"E", 3}, {"B", 4}}},
        {"INC", 2, false, {{"P", 0}, {"S", 1}, {"T", 2}, {"E", 3}, {"B", 4}}},
        {"HOM", 3, false, {{"E", 0}, {"B", 1}}},
        {"LID", 4, true, {{"EX", 0}, {"EY", 1}, {"F", 2}, {"S", 3}, {"T", 4}, {"E", 5}}},
        {"CID", 5, true, {{"R", 0}, {"F", 1}, {"S", 2}, {"T", 3}, {"E", 4}, {"M", 5}}},
        {"FID",
         6,
         true,
         {{"CX", 0}, {"EX", 1}, {"CY", 2}, {"EY", 3}, {"F", 4}, {"S", 5}, {"T", 6}, {"E", 7}, {"M", 8}}},
        {"RID",
         7,
         true,
         {{"CX", 0}, {"EX", 1}, {"CY", 2}, {"EY", 3}, {"F", 4}, {"S", 5}, {"T", 6}, {"E", 7}, {"M", 8}}},
        {"TIM", 8, false, {{"T", 0}}},
        {"JMP", 9, false, {{"R", 0}}},
        {"REP", 10, false, {{"C", 0}}},
        {"RPE", 11, false, {}},
        {"ICJ", 12, false, {{"P", 0}, {"R", 1}}},
        {"IRD", 13, false, {{"P", 0}}},
        {"OPC", 14, false, {{"P", 0}, {"C", 1}}},
        {"OPT", 15, false, {{"P", 0}, {"C", 1}, {"T", 2}}},
        {"NOP", 16, false, {}},
        {"END", 17, false, {}},
    };
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string t; in >> t;)
        tokens.push_back(t);
    // An empty line becomes command 0. The values are left as the caller passed them, here and for
    // an unknown mnemonic.
    if (tokens.empty()) {
        kind = 0;
        return;
    }
    // Only the first three characters count. An X-only mnemonic on the Y axis finds no match and
    // becomes command 0.
    const std::string mnemonic = tokens[0].substr(0, 3);
    const TMnemonic* m = nullptr;
    for (const TMnemonic& t : Table)
        if (mnemonic == t.Name && (xAxis || !t.XOnly))
            m = &t;
    kind = m ? m->Kind : 0;
    if (!m)
        return;
    // Traced on X, "ABS P[1000] S[2] T[1]" gives kind 1 and values 1000, 1 and 1 in slots 0 to 2.
    // Tokens are split at spaces, so an operand must be written without any inside.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        const size_t open = t.find('['), close = t.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string name = t.substr(0, open);
        const std::optional<int64_t> value = K7Integer(t.substr(open + 1, close - open - 1));
        // Text that is no integer, such as 1.5, and the value -1 leave the slot unchanged.
        if (!value || *value == -1)
            continue;
        // S is stored one lower than written, so S[1] becomes 0. B is ignored on the Y axis, even
        // for commands whose table entry lists it.
        for (const auto& [operand, field] : m->Operands)
            if (name == operand && !(name == "B" && !xAxis))
                values[size_t(field)] = int32_t(name == "S" ? *value - 1 : *value);
    }
}

bool TVX_DeviceKTR_7R::ImportDatFile(const std::string& path) {
    const auto refuse = [&](const std::string& why) {
        ShowMessage(path + ": " + why + ". Nothing was changed or sent.");
        return false;
    };
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error))
        return refuse(error);
    pugi::xml_document doc;
    if (const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size()); !parsed)
        return refuse(std::string("it is not an XML document (") + parsed.description() + ")");
    const pugi::xml_node main = doc.child("Main");
    const pugi::xml_node datas = main.child("Datas");
    const pugi::xml_node programs = datas.child("Programs");
    // XML names are case-sensitive: this format writes Xaxis and Yaxis, while the .vkp format uses
    // XAxis and YAxis.
    const pugi::xml_node axes[2] = {programs.child("Xaxis"), programs.child("Yaxis")};
    if (!main || !datas || !programs || !axes[0] || !axes[1])
        return refuse(std::string("it has no ") +
                      (!main       ? "Main"
                       : !datas    ? "Datas"
                       : !programs ? "Programs"
                       : !axes[0]  ? "Programs/Xaxis"
                                   : "Programs/Yaxis") +
                      " element");
    const pugi::xml_node parameters = datas.child("Parameters");
    // The whole file is checked before anything changes.
    TAxisKeys keys[2];
    struct TItem {
        int Index;
        std::string Text;
        bool Bit;
    };
    std::vector<TItem> items;
    // Parameters are used only when a transfer will follow. Without sync they are not even
    // checked, so a file with a bad parameter section can still deliver its steps.
    const bool withParameters = m_ProgSynced && parameters;
    if (withParameters) {
        for (int a = 0; a < 2; ++a) {
            const char* axis = a == 0 ? "Xaxis" : "Yaxis";
            const pugi::xml_node ax = parameters.child(axis);
            // Checks one container of one axis and collects its keys. It returns empty text on
            // success and otherwise the reason. Only the local keys and items are filled, so a
            // refusal part-way leaves the device data alone.
            const auto group = [&](const char* container, const char* const* names, const int* itemNos,
                                   const int* widths, size_t count) -> std::string {
                const pugi::xml_node c = ax.child(container);
                if (!ax || !c)
                    return std::string("it has no Parameters/") + axis +
                           (ax ? std::string("/") + container : "") + " element";
                for (size_t k = 0; k < count; ++k) {
                    const pugi::xml_node key = c.child(names[k]);
                    const std::string text = key.text().as_string();
                    const std::string where = std::string(axis) + "/" + container + "/" + names[k];
                    if (!key)
                        return "the key " + where + " is missing";
                    const std::optional<int64_t> v = K7Integer(text);
                    if (!v)
                        return "the key " + where + " \"" + text + "\" is no whole number";
                    // A null width table means that all keys of the group are one bit wide.
                    const int width = widths ? widths[k] : 1;
                    // A 16-bit key may be written signed or unsigned, hence -32768 to 65535. A
                    // one-bit key is not range-checked: any whole number passes.
                    const bool fits = width == 1    ? true
                                      : width == 16 ? (*v >= -32768 && *v <= 65535)
                                                    : (*v >= INT32_MIN && *v <= UINT32_MAX);
                    if (!fits)
                        return "the key " + where + " " + text + " does not fit its " +
                               std::to_string(width) + " bits";
                    keys[a][names[k]] = text;
                    items.push_back({itemNos[k] + 45 * a, text, width == 1});
                }
                return {};
            };
            // All three groups are run, in this order, before the loop looks at the results. If
            // several fail, the first one is reported.
            for (const std::string& e :
                 {group("OperationMode", K7DatOperation, K7DatOperationItems, nullptr,
                        std::size(K7DatOperation)),
                  group("HomeSearchMode", K7DatHome, K7DatHomeItems, K7DatHomeWidth, std::size(K7DatHome)),
                  group("Parameter", K7DatMotion, K7DatMotionItems, K7DatMotionWidth,
                        std::size(K7DatMotion))})
                if (!e.empty())
                    return refuse(e);
        }
    }
    // Starts from the current rows, so a row that the file lacks on either axis keeps its content.
    // m_ProgDataList must hold at least RowCount entries, because rows is indexed without a test
    // below.
    std::vector<TFileRow> rows;
    for (const auto& r : m_ProgDataList)
        rows.push_back({r->CmdX, r->CmdY, r->ValueX, r->ValueY});
    for (int n = 0; n < RowCount; ++n) {
        const std::string name = "_" + std::to_string(n);
        const pugi::xml_node x = axes[0].child(name.c_str()), y = axes[1].child(name.c_str());
        if (!x || !y)
            continue; // the row keeps its content
        TFileRow& row = rows[size_t(n)];
        ParseStepLine(x.child("Data").text().as_string(), true, row.CmdX, row.ValueX);
        ParseStepLine(y.child("Data").text().as_string(), false, row.CmdY, row.ValueY);
    }
    // Runs over the finished list, so rows kept from the editor are tested along with imported
    // ones. This is the last refusal in this method before members are changed.
    for (int n = 0; n < RowCount; ++n) {
        const int kind = rows[size_t(n)].CmdX;
        if (IsTwoAxis(kind) && n + RowsOf(kind) > RowCount)
            return refuse("step " + std::to_string(n) +
                          " (X) is a two-axis step that would reach past step 199");
    }
    if (withParameters) {
        for (const TItem& item : items)
            if (TPropValue* p = NodeRow(item.Index)) {
                // One-bit items select an entry by index, the others take the file's text.
                // K7Integer can be dereferenced because group accepted the same text earlier.
                if (item.Bit)
                    p->ItemIndex = int(*K7Integer(item.Text));
                else
                    p->SetValue(item.Text);
            }
        // The image is cleared first so that nothing from an earlier load remains. Bytes 100 and
        // 101 are set last, so neither the clearing nor FillParamImage can overwrite them.
        m_ParamImage.fill(0);
        FillParamImage(m_ParamImage, keys[0], keys[1]);
        m_ParamImage[100] = 0x0D;
        m_ParamImage[101] = 0x01;
    } else {
        m_ParamImage.fill(0);
    }
    // Five blocks are passed only when m_ProgSynced was set, so LoadFileRows then takes its
    // sending path and the parameters go out before the program.
    return LoadFileRows(rows, withParameters ? 5 : 0);
}
