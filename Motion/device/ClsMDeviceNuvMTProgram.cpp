// The MT drive's program: 256 steps of ten registers from register 50, read (a failed block read
// repeated up to five times in one read), edited, erased and written through the transfer engine;
// a failed write ends its job.
#include "ClsMDeviceNuvMT.h"

#include "ClsStepImageClMt.h"

TProgTypes TVX_DeviceNuv_MT::CommandTable() const {
    return MtCommandTable(Text(131));
}

QString TVX_DeviceNuv_MT::ProgramFileFilter() const {
    return "All Files (*.vkp);;opKinara Program File (*.vkp)";
}

TTransferStyle TVX_DeviceNuv_MT::TransferStyle() const {
    // The module's program texts (the numbers of the series' own texts hold others here).
    TTransferStyle style = ModuleTextStyle();
    style.Format = &MtStepFormat();
    style.ClearIdBase = 300;
    style.ImageIdBase = 450;
    style.ReadRetries = m_RetryLimit;
    style.WriteRetries = 0;
    style.ReadFailSource = "Nuv-MT Series Program, GetReadFail [Buff : %s]";
    return style;
}
