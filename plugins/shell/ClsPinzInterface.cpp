/*
 * Sorts what the shell sends into commands and records, and manages the rows of the property page.
 * ReadNumberRow and ReadChoiceRow take an element's text through ConfigRange into a row, so the
 * rows must exist before a project is read. What ConfigRange refuses waits there until SendParam
 * answers pcmRefusedSettings.
 */
#include "ClsPinzInterface.h"

#include "PinzCodes.h"

TPinzInterface::~TPinzInterface() {
    FreePropList(PropList);
}

const char* TPinzInterface::GetName() {
    if (TPropValue* name = Prop(1))
        return name->Value;
    return Owner ? Owner->Name : "";
}

void TPinzInterface::SendParam(const TPinzSendParam* param) {
    if (!param)
        return;
    if (TPinDevice* command = PinzCommandOf(param)) {
        // Answered here, so a derived Command does not see this code. Take empties the list: a
        // second request gets 0 unless more was refused meanwhile.
        if (command->Code == pcmRefusedSettings) {
            std::vector<std::string> refused = ConfigRange.Take();
            command->Value = int32_t(refused.size());
            if (auto* list = PinzParam3<pcmRefusedSettings>(*command))
                list->insert(list->end(), refused.begin(), refused.end());
            return;
        }
        Command(*command);
        return;
    }
    // A command that PinzCommandOf did not accept is dropped, not passed on as a record.
    if (param->Kind != pkCommand)
        Record(*param);
}

TPropValue* TPinzInterface::AddProp(TPropType kind, const std::string& name, const std::string& value) {
    auto* item = new TPropValue;
    item->Kind = kind;
    item->SetName(name);
    item->SetValue(value);
    // The count before Add is the position the new row gets.
    item->ListIndex = PropList.count;
    if (PropList.Add(item) < 0) {
        delete item;
        return nullptr;
    }
    return item;
}

TPropValue* TPinzInterface::Prop(int index) {
    return index >= 0 && index < PropList.count ? PropList[index] : nullptr;
}

bool TPinzInterface::ReadNumberRow(pugi::xml_node node, const char* element, int index) {
    TPropValue* row = Prop(index);
    const std::string_view text = node.child_value(element);
    if (!row || text.empty())
        return false;
    const std::optional<long long> value = ConfigRange.Number(GetName(), *row, text);
    // The row gets the parsed number, not the text: " 007 " is stored as "7".
    if (value)
        row->SetValue(std::to_string(*value));
    return value.has_value();
}

bool TPinzInterface::ReadChoiceRow(pugi::xml_node node, const char* element, int index) {
    TPropValue* row = Prop(index);
    const std::string_view text = node.child_value(element);
    if (!row || text.empty())
        return false;
    const std::optional<int> choice = ConfigRange.Choice(GetName(), *row, text);
    if (choice)
        row->ItemIndex = *choice;
    return choice.has_value();
}
