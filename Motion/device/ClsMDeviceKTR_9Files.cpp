// The program files of TVX_DeviceKTR_9: the .vkp file saved from the unit's rows and its program,
// and opened again; the controller's own .nvd file opened. A file is read and checked whole before
// anything changes: a refused file leaves the program, the rows and the controller as they were.
#include <QComboBox>
#include <QFileDialog>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <pugixml.hpp>
#include <variant>

#include "ClsKtr9ControllerFile.h"
#include "ClsKtr9ProgramFile.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "QVFormat.h"
#include "QVTextFile.h"

namespace {

// The order ties each row to its place in the file's General texts. Saving and opening both use
// this table, so a changed order would swap texts of files already saved.
constexpr int Ktr9GeneralRows[4] = {1, 3, 4, 5};
constexpr int Ktr9BaudRateRow = 101;
constexpr int Ktr9PositionKey = 24; // HomeSearchOffset, then SoftwareLimitPlus and SoftwareLimitMinus

// The message box text carries markup, as the line break in OpenProgramFile shows. Paths and
// reasons are escaped so that a "<" or "&" in them appears as typed.
std::string Ktr9Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

} // namespace

// Does nothing with the node it is given.
void TVX_DeviceKTR_9::OpenDownloadModel(pugi::xml_node) {}

// ---- saving

void TVX_DeviceKTR_9::SaveProgram(const std::string& fileName) {
    const std::string ok = Text(66).empty() ? "OK" : Text(66);
    const auto fail = [&](const std::string& why) {
        QV_TRACE(2, "TVX_DeviceKTR_9::SaveProgram", "not saved : %s", why.c_str());
        ShowMsgBox(Ktr9Html("The program was not saved: " + why), ok);
    };
    SetPropList(); // the plug-in's rows are this unit's
    const TPropList* rows = m_Node && m_Node->Pinz ? m_Node->Pinz->PropList : nullptr;
    // Row 101 is the highest row named directly here, so the list must hold at least 102 rows.
    if (!rows || rows->count <= Ktr9BaudRateRow)
        return fail("the unit's parameter rows are not at hand.");
    TKtr9ProgramFile file;
    file.Model = m_ModelName;
    for (int i = 0; i < 4; ++i)
        file.General[size_t(i)] = ItemText(Ktr9GeneralRows[i]);
    std::string why;
    // Reads a row as 64 bits and then checks that it fits 32: 2147483648 is refused with a message
    // instead of wrapping to a negative number.
    const auto number = [&](int row, int32_t& to) {
        const TPropValue* item = NodeRow(row);
        const int64_t v = LeadingWhole(item ? item->Value : "");
        if (v < INT32_MIN || v > INT32_MAX) {
            why = QVFormat("the row %s holds \"%s\", a number beyond 32 bits.", item->Name, item->Value);
            return false;
        }
        to = int32_t(v);
        return true;
    };
    for (int a = 0; a < (file.TwoAxis() ? 2 : 1); ++a) {
        // The order must follow the three position keys from Ktr9PositionKey on, because the key's
        // distance from it is the index here.
        const int32_t members[3] = {a == 0 ? m_HomeSearchOffset_X : m_HomeSearchOffset_Y,
                                    a == 0 ? m_SoftLmtPlus_X : m_SoftLmtPlus_Y,
                                    a == 0 ? m_SoftLmtMinus_X : m_SoftLmtMinus_Y};
        // The position rows show user units once a pulse scale was taken; the file holds pulses.
        const bool scaled = (a == 0 ? m_Scale_X : m_Scale_Y) != 0;
        for (int k = 0; k < TKtr9ParameterSet::KeyCount; ++k) {
            const TKtr9Key& key = TKtr9ParameterSet::Keys()[size_t(k)];
            // The Y parameters repeat the X rows at a fixed offset, so one key table serves both
            // axes.
            const int row = key.Row + a * TKtr9ParameterSet::YRowOffset;
            int32_t& value = file.Axis[size_t(a)].Values[size_t(k)];
            if (key.IsChoice()) {
                const TPropValue* item = NodeRow(row);
                // A choice is saved as its index; -1 stands for a row that is not there.
                value = item ? item->ItemIndex : -1;
            } else if (key.Kind == TKtr9Key::Position && scaled) {
                // Key 24 takes member 0, key 25 member 1 and key 26 member 2.
                value = members[k - Ktr9PositionKey];
            } else if (!number(row, value)) {
                return fail(why);
            }
        }
    }
    if (!number(Ktr9BaudRateRow, file.Baudrate))
        return fail(why);
    // A choice row may hold its value only as its chosen entry.
    if (const TPropValue* baud = NodeRow(Ktr9BaudRateRow); file.Baudrate == 0 && baud && baud->List &&
                                                           baud->ItemIndex >= 0 &&
                                                           baud->ItemIndex < int(baud->List->size()))
        file.Baudrate = int32_t(LeadingWhole((*baud->List)[size_t(baud->ItemIndex)].c_str()));
    // Stops at the shorter of file and program. Short parameter lists are filled up with 0 below.
    for (int n = 0; n < TKtr9ProgramFile::Steps && n < m_ProgDataList.count; ++n) {
        const TProgData& r = *m_ProgDataList[n];
        TKtr9FileStep& s = file.Program[size_t(n)];
        s.XCmd = r.XCmd;
        s.YCmd = r.YCmd;
        for (int j = 0; j < ParamCount; ++j) {
            s.XParams[size_t(j)] = j < r.XParams.count ? r.XParams[j] : 0;
            s.YParams[size_t(j)] = j < r.YParams.count ? r.YParams[j] : 0;
        }
    }
    std::string error;
    // The complete text is built before the file is written, so the refusals above leave an
    // existing file untouched.
    if (!SaveFileAtomic(fileName, file.Text(), &error))
        return fail(error);
    ShowMsgBox(Text(356), ok);
}

// ---- opening

void TVX_DeviceKTR_9::OpenProgram() {
    if (LinkState() != 1)
        m_PgmOnline = 0;
    // Asked before the file dialog so that the user does not choose in vain. OpenProgramFile asks
    // again, as the state can change while the dialog is open.
    if (m_PgmOnline && m_Running) {
        ShowMsgBox(Text(352), Text(66));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        nullptr, {}, {}, "All Files (*.vkp *.nvd);;opKinara Program File (*.vkp);;KTR Program File (*.nvd)");
    if (!path.isEmpty())
        OpenProgramFile(path.toStdString());
}

// Works in two halves. Up to the check of m_WriteCallback it only tests and may refuse; after that
// the program is replaced and, if online, parameters and steps are sent. New checks belong in the
// first half. True means the file was loaded, not that a download has ended.
bool TVX_DeviceKTR_9::OpenProgramFile(const std::string& path) {
    const std::string ok = Text(66).empty() ? "OK" : Text(66);
    const bool connected = LinkState() == 1;
    if (!connected)
        m_PgmOnline = 0;
    if (m_PgmOnline && m_Running) {
        ShowMsgBox(Text(352), ok);
        return false;
    }
    // The ending from the last dot decides the format, regardless of case. A path without a dot or
    // with another ending is left without a message.
    const size_t dot = path.rfind('.');
    const QString extension =
        QString::fromStdString(dot == std::string::npos ? "" : path.substr(dot)).toUpper();
    const bool vkp = extension == ".VKP";
    if (!vkp && extension != ".NVD")
        return false;
    if (m_PgmCmd != 0 || m_SeqRunning) {
        Refuse("TVX_DeviceKTR_9::OpenProgram", "A program transfer is under way: the file was not opened.");
        return false;
    }
    if (!MsgBoxOkCancel(Text(186), Text(66), Text(67), 1, 0))
        return false;
    // Taken once, after the user has confirmed, so that reading, checking and loading work from
    // the same answer.
    const bool online = m_PgmOnline != 0;
    const auto refuse = [&](const std::string& why) {
        m_LastRefusal = path + ": " + why;
        QV_TRACE(2, "TVX_DeviceKTR_9::OpenProgram", "refused : %s", m_LastRefusal.c_str());
        ShowMsgBox(Ktr9Html(m_LastRefusal) + "<br>Nothing was changed or sent.", ok);
        return false;
    };
    // The whole file first.
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error))
        return refuse(error);
    // Holds one of the two file types, and vkp tells which. The std::get calls below must follow
    // the same flag, or they throw.
    std::variant<TKtr9ProgramFile, TKtr9ControllerFile> read;
    bool twoAxis = false;
    if (vkp) {
        TKtr9ProgramFile& f = read.emplace<TKtr9ProgramFile>();
        if (!f.Read(bytes, online, error))
            return refuse(error);
        twoAxis = f.TwoAxis();
    } else {
        TKtr9ControllerFile& f = read.emplace<TKtr9ControllerFile>();
        if (!f.Read(bytes, online, error))
            return refuse(error);
        twoAxis = f.TwoAxis;
    }
    // Only a connected unit fixes the number of axes. Without a link, the file decides and the
    // model box is set to match.
    if (connected && twoAxis != IsTwoAxis()) {
        m_LastRefusal = twoAxis ? "KTR-9B" : "KTR-9A";
        ShowMsgBox(m_LastRefusal + Text(187), ok);
        return false;
    }
    // Refers into the variant above, which must therefore not be given a new content while the
    // steps are in use.
    const std::array<TKtr9FileStep, StepCount>& program =
        vkp ? std::get<TKtr9ProgramFile>(read).Program : std::get<TKtr9ControllerFile>(read).Program;
    for (int n = 0; n < StepCount; ++n) {
        for (int a = 0; a < (twoAxis ? 2 : 1); ++a) {
            const TKtr9FileStep& s = program[size_t(n)];
            TTList<int> params;
            for (const int32_t p : a == 0 ? s.XParams : s.YParams)
                params.Add(p);
            // A trial run: the encoded bytes are thrown away. A step that cannot be encoded is
            // found here, with its number and axis, and not halfway through a download.
            uint8_t bytes4[4];
            if (!EncodeStep(a == 0 ? s.XCmd : s.YCmd, params, bytes4, &error))
                return refuse("step " + std::to_string(n) + " of " + (a == 0 ? "X" : "Y") + ": " + error);
        }
    }
    if (online && !m_WriteCallback)
        return refuse("the node gives no write operation.");

    // The file will be loaded: the program here gives way to it.
    if (m_ModelBox) {
        // Keeps the box from signalling its change, so that ModelChange runs just once, by the
        // call below. Entry 0 is the two-axis model, entry 1 the one-axis model.
        const QSignalBlocker quiet(m_ModelBox);
        m_ModelBox->setCurrentIndex((connected ? IsTwoAxis() : twoAxis) ? 0 : 1);
    }
    // Runs before the steps are copied in, with the model box already showing the file's model.
    ModelChange();
    for (int n = 0; n < StepCount && n < m_ProgDataList.count; ++n) {
        const TKtr9FileStep& s = program[size_t(n)];
        TProgData& r = *m_ProgDataList[n];
        // Codes outside 1 to 12 become the empty step, so 13 is stored as 0.
        r.XCmd = s.XCmd >= 1 && s.XCmd <= 12 ? s.XCmd : 0;
        for (int j = 0; j < ParamCount; ++j)
            r.XParams[j] = s.XParams[size_t(j)];
        if (twoAxis) {
            r.YCmd = s.YCmd >= 1 && s.YCmd <= 12 ? s.YCmd : 0;
            for (int j = 0; j < ParamCount; ++j)
                r.YParams[j] = s.YParams[size_t(j)];
        }
    }
    // Offline the loading ends here: the program is marked as modified and shown, and the file's
    // parameter sets are neither stored in the rows nor sent.
    if (!online) {
        m_PgmModified = 1;
        ShowStepEditor(m_ProgramTree, m_CurStep);
        m_EditList.clear();
        SetProgramView(m_ProgramTree);
        return true;
    }

    NotifyCommState(2);
    ShowWaitMsg(Text(211), Text(66), Text(67), 4, StepCount);
    const auto send = [this](const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            SendCommand(text, {}, 0);
            QV_TRACE(1, "TVX_DeviceKTR_9::OpenProgram", "Cmd Write PARAMETER txData : %s", text.c_str());
        }
    };
    const auto store = [this](int a, const TKtr9ParameterSet& set, const std::string* numberTexts) {
        int32_t pulses[3] = {};
        for (int k = 0; k < TKtr9ParameterSet::KeyCount; ++k) {
            const TKtr9Key& key = TKtr9ParameterSet::Keys()[size_t(k)];
            const int row = key.Row + a * TKtr9ParameterSet::YRowOffset;
            const int32_t v = set.Values[size_t(k)];
            // The three positions are gathered in pulses during the loop and handed over together
            // after it, when all of them are known.
            if (key.Kind == TKtr9Key::Position)
                pulses[k - Ktr9PositionKey] = v;
            if (key.IsChoice()) {
                if (TPropValue* item = NodeRow(row))
                    item->ItemIndex = v;
            } else {
                // A controller file brings its own texts for the number rows, indexed from the
                // first such row; without them the number is written out.
                SetItemText(row, numberTexts ? numberTexts[key.Row - TKtr9ParameterSet::NumberRowFirst]
                                             : std::to_string(v));
            }
        }
        SetAxisPositions(a, pulses);
    };
    if (vkp) {
        const TKtr9ProgramFile& f = std::get<TKtr9ProgramFile>(read);
        // A file without parameters leaves the rows alone, and only its program is downloaded.
        if (f.HasParameters) {
            for (int i = 0; i < 4; ++i) {
                // The row's text is cut to 256 bytes, while step 0 keeps it in full.
                SetItemText(Ktr9GeneralRows[i], f.General[size_t(i)].substr(0, 256));
                if (m_ProgDataList.count > 0)
                    m_ProgDataList[0]->GeneralTexts[i] = f.General[size_t(i)];
            }
            for (int a = 0; a < (twoAxis ? 2 : 1); ++a) {
                if (!f.HasAxis[size_t(a)])
                    continue;
                store(a, f.Axis[size_t(a)], nullptr);
                send(f.Axis[size_t(a)].Texts(a == 0 ? 'X' : 'Y', false));
            }
        }
    } else {
        const TKtr9ControllerFile& f = std::get<TKtr9ControllerFile>(read);
        for (int a = 0; a < (twoAxis ? 2 : 1); ++a) {
            store(a, f.Axis[size_t(a)], f.ValueTexts[size_t(a)].data());
            send(f.Axis[size_t(a)].Texts(a == 0 ? 'X' : 'Y', true));
        }
    }
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
    // The program follows once the parameter commands have been issued.
    StartFileDownload(vkp ? FileDownload : ControllerFileDownload);
    return true;
}

void TVX_DeviceKTR_9::StartFileDownload(int kind) {
    m_ProgressVal = 0;
    m_ReplyCount = 0;
    // The kind marks a transfer as running: edits are refused from here on, and CancelFileDownload
    // recognises it by this value.
    m_PgmCmd = kind;
    BeginTransfer();
    ResetRetries();
    m_EditList.clear();
    // The list names all steps in order, but only step 0 is written below to start the download.
    for (int i = 0; i < m_ProgDataList.count; ++i)
        m_EditList.push_back(i);
    m_PgmModified = 0; // set again when a step cannot be written
    // Handled after the click: the end closes (frees) the box whose button was pressed.
    SetMsgButtonHandlers([this] { QTimer::singleShot(0, this, [this] { CancelFileDownload(); }); }, {});
    ShowTransferState();
    WriteTransferStep(0, Row(0), true, IsTwoAxis());
    SetProgramView(m_ProgramTree);
}

void TVX_DeviceKTR_9::CancelFileDownload() {
    // The button press is handled through a timer, so the transfer may already have ended or been
    // followed by another kind. The cancel then does nothing.
    if (m_PgmCmd != FileDownload && m_PgmCmd != ControllerFileDownload)
        return;
    // The step reached is read before EndOutOfStep closes the transfer, so that the message can
    // name it.
    const int row = m_ProgressVal;
    EndOutOfStep(QVFormat("The download was cancelled at step %d: the program on the controller is "
                          "incomplete; the program here is kept to be downloaded again.",
                          row));
}
