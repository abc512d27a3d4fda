// The device and unit tools the pop-up menus open: parameter copy, memory-map report, parameter
// mask and user group, parameter value table. Each is created, handed what it works on, shown
// modally and freed.
#include <vector>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsInterface.h"
#include "FormMbPrevReport.h"
#include "FormMbReport.h"
#include "FormParamUnitValue.h"
#include "FormPropCopy.h"
#include "FormUserGroup.h"

void ClsInterface::RunParamCopy() {
    TMbDevice* device = FCurDevice;
    if (!device)
        return;
    std::vector<TDeviceUnit*> units;
    for (THubUnit* u : device->Units)
        units.push_back(&u->Unit());
    // The form works on the model's rows: the grid lets go of them first.
    FPropList.Clear();
    ShowGridRows();
    const bool wasBusy = FBusy;
    FBusy = true;
    {
        TfrmPropCopy form;
        form.SetLocals(&FLangTexts);
        form.SetDeviceXML(device->Device.get());
        form.SetCommProc(FCommProc.get());
        form.SetDevice(device->Device.get(), units, FRunning, FConnected);
        form.exec();
    }
    FBusy = wasBusy;
    if (FCurUnit)
        SelectNode(FCurUnit->Node);
    else
        SelectNode(device->Node);
    ShowGridRows();
}

void ClsInterface::RunReport() {
    if (!FCurDevice)
        return;
    NodeHub::TfrmPrevReport form;
    form.SetLocalText(&FLangTexts);
    form.MbReport()->SetDevice(FCurDevice->Device.get());
    form.exec();
}

void ClsInterface::RunMaskForm(int page) {
    THubUnit* unit = FCurUnit;
    TDeviceBase* model = unit ? unit->Unit().FDeviceBase : nullptr;
    if (!model || !FCurDevice)
        return;
    TfrmUserGroup form;
    form.SetDevice(FCurDevice->Device.get());
    form.SetUnit(&unit->Unit());
    if (page == 0)
        form.SetParaMask(&model->Masks);
    else
        form.SetUserGroup(&model->UserGroups);
    form.SelectPage(page);
    form.SetLocals(&FLangTexts);
    form.exec();
}

void ClsInterface::RunParamValues() {
    if (!FCurUnit)
        return;
    TfrmParamUnitValue form;
    form.SetLocals(&FLangTexts);
    form.SetUnitValue(&FCurUnit->Unit());
    form.exec();
}
