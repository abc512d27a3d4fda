/*
 * Answers the host commands that ports have in common, several of them by putting a pointer to a
 * member into Param3, through which the host then reaches this object's own state. Command stores
 * or answers first and then passes the same command to PortCommand. Language texts are kept by
 * position, and Text supplies a default past their end.
 */
#include "ClsPortPinzInterface.h"

#include <QWidget>

#include "ClsValueList.h"
#include "PinzCodes.h"
#include "QVDirectRead.h"
#include "QVNumText.h"

void TPortPinzInterface::Command(TPinDevice& command) {
    switch (command.Code) {
    case pcmPropertyGrid:
        if (TClsValueList* grid = PinzParam1<pcmPropertyGrid>(command))
            Grid = grid;
        break;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode:
        LoadLanguage(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(command)));
        break;
    case pcmAddress:
        UpdatePortName();
        command.Param3 = &PortName;
        break;
    case pcmActivity:
        if (int32_t* mark = PortMarkWord()) {
            // Param3 brings the tree in and takes the mark out, so it is read before it is
            // overwritten.
            DeviceTree = PinzParam3<pcmActivity, TPinzBy::Port>(command);
            command.Param3 = mark;
        }
        break;
    case pcmStatus:
        // A null tree leaves the earlier one in place.
        if (QWidget* tree = PinzParam3<pcmStatus, TPinzBy::Port>(command))
            DeviceTree = tree;
        command.Param3 = Owner ? &Owner->Connected : nullptr;
        break;
    case pcmTransmitStopwatch:
        command.Param3 = &Stopwatch;
        break;
    case pcmDirectRead:
        command.Param3 = &DirectRead();
        break;
    case pcmHostObjects: { // the block starts with the message-log sender
        const _TPinLibCommon* common = PinzParam3<pcmHostObjects>(command);
        MessageLog = common ? common->MessageLog : nullptr;
        break;
    }
    case pcmProjectFile:
        TreeNode = command.Param1;
        break;
    case pcmUsePin:
        Enabled = TextToIntDef(command.Text, 1) != 0;
        break;
    default:
        break;
    }
    // Runs for the answered codes too, so the port finds Enabled or Grid already updated and can
    // still replace Param3.
    PortCommand(command);
}

void TPortPinzInterface::LoadLanguage(pugi::xml_node node) {
    LanguageTexts.clear();
    // An empty element still adds an entry, because texts are found by index; XML comments between
    // the elements do not count.
    for (pugi::xml_node text : node.child(LanguageSectionName().c_str()).children())
        if (text.type() == pugi::node_element)
            LanguageTexts.emplace_back(text.child_value());
    ApplyLanguageTexts();
}

void TPortPinzInterface::AddGeneralRows(const char* name) {
    // The order fixes the indexes: GetName takes the name from row 1, so these rows must be the
    // first on the page.
    AddProp(ptCategory, "General")->Expanded = true;
    AddProp(ptEdit, "Name", name);
    AddProp(ptReadRunOut, "About", "...");
    TPropValue* id = AddProp(ptReadEdit, "ID");
    id->Enabled = false;
    id->Visible = false;
    AddProp(ptCategory, "Config")->Expanded = true;
}

void TPortPinzInterface::RepaintTree() {
    // The QPointer turns null when the widget is destroyed, so a closed tree is skipped.
    if (DeviceTree)
        DeviceTree->update();
}

std::string TPortPinzInterface::Text(std::size_t index, const char* fallback) const {
    return index < LanguageTexts.size() ? LanguageTexts[index] : std::string(fallback);
}
