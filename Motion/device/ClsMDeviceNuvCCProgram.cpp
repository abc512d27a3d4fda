// The CL drive's program: 256 steps of eight registers from register 50, read, edited, erased and
// written through the transfer engine; a failed read ends the read, a failed write is repeated.
#include "ClsMDeviceNuvCC.h"

#include "ClsStepImageClMt.h"

TProgTypes TVX_DeviceNuv_CC::CommandTable() const {
    return ClCommandTable(Text(131));
}

QString TVX_DeviceNuv_CC::ProgramFileFilter() const {
    // .dat files are listed and, as any file but a .vkp, not read.
    return "All Files (*.vkp *.dat);;opKinara Program File (*.vkp)";
}

TTransferStyle TVX_DeviceNuv_CC::TransferStyle() const {
    // The module's program texts (the numbers of the series' own texts hold others here).
    TTransferStyle style = ModuleTextStyle();
    style.Format = &ClStepFormat();
    style.ClearIdBase = 260;
    style.ImageIdBase = 330;
    style.ReadRetries = 0; // a failed read ends the read
    style.WriteRetries = m_RetryLimit;
    style.ReadFailSource = "Nuv-CL Series Program, GetReadFail [Buff : %s]";
    return style;
}
