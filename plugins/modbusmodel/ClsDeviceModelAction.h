// The model actions of a unit: what the detected model code enables, hides and offers.
#pragma once
#include <string>

#include "ClsActionBase.h"

struct TAct;

class TDeviceModelAction : public TActionBase {
public:
    // The Model segment rules for one model code (the name, else the model list's name at index).
    void Action(int modelIndex, const std::string& modelName);
    // The ModelAll pattern rules ("_" in the model code matches any character).
    void ActionAllModelName(const std::string& modelName);

private:
    // Applies the actions of one matching detail; mode 0 addresses the values directly.
    void ApplyDetail(int mode, const TTList<TAct>* acts, bool allModels);
    void ApplyGroupAct(const TAct& act, bool allModels);
    void ApplyFlatAct(const TAct& act);
    void ExcludeGroup(__TParamValues& group, int index, bool allModels);
    static void ApplyDecimal(const TAct& act, TParamValue& value);
};
