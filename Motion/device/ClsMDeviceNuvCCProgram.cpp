// The CL drive's program: 256 steps of eight registers from register 50, read, erased and written
// through the transfer engine.
#include "ClsMDeviceNuvCC.h"

#include "ClsProgramTransfer.h"
#include "FormMsg.h"

TVX_DeviceNuv_CC::~TVX_DeviceNuv_CC() = default;

TProgramTransfer& TVX_DeviceNuv_CC::Transfer() {
    if (!m_Transfer) {
        TTransferStyle style;
        style.Format = &ClStepFormat();
        // The module's program texts (the numbers of the series' own texts hold others here).
        style.ReadText = 335;
        style.PasteText = 336;
        style.ClearText = 338;
        style.DeleteText = 340;
        style.InsertText = 341;
        style.DeleteStepText = 342;
        style.OpenText = 343;
        style.ClearIdBase = 260;
        style.ImageIdBase = 330;
        style.ReadRetries = 0; // a failed read ends the read
        style.WriteRetries = m_RetryLimit;
        style.ReadFailSource = "Nuv-CL Series Program, GetReadFail [Buff : %s]";
        m_Transfer = std::make_unique<TProgramTransfer>(*this, style);
        m_Transfer->m_RetryLimit = m_RetryLimit;
    }
    return *m_Transfer;
}

void TVX_DeviceNuv_CC::ReadProgram() {
    Transfer().ReadProgram();
}

void TVX_DeviceNuv_CC::ClearProgram(bool confirmed, int) {
    if (LinkState() != 1)
        return;
    if (m_Busy) {
        ShowMsgBox(Text(352), Text(66).empty() ? "OK" : Text(66));
        return;
    }
    if (confirmed)
        Transfer().ClearProgram();
}
