#include "ClsPinzInterface.h"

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
        Command(*command);
        return;
    }
    if (param->Kind != pkCommand)
        Record(*param);
}

TPropValue* TPinzInterface::AddProp(TPropType kind, const std::string& name, const std::string& value) {
    auto* item = new TPropValue;
    item->Kind = kind;
    item->SetName(name);
    item->SetValue(value);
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
