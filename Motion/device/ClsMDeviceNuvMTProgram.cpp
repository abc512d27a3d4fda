// The MT drive's program: 256 steps of ten registers from register 50, read (a failed block read
// repeated up to five times in one read), erased and written through the transfer engine; a failed
// write ends its job.
#include "ClsMDeviceNuvMT.h"

#include "ClsProgramTransfer.h"
#include "FormMsg.h"

TVX_DeviceNuv_MT::~TVX_DeviceNuv_MT() = default;

TProgramTransfer& TVX_DeviceNuv_MT::Transfer() {
    if (!m_Transfer) {
        TTransferStyle style;
        style.Format = &MtStepFormat();
        // The module's program texts (the numbers of the series' own texts hold others here).
        style.ReadText = 335;
        style.PasteText = 336;
        style.ClearText = 338;
        style.DeleteText = 340;
        style.InsertText = 341;
        style.DeleteStepText = 342;
        style.OpenText = 343;
        style.ClearIdBase = 300;
        style.ImageIdBase = 450;
        style.ReadRetries = m_RetryLimit;
        style.WriteRetries = 0;
        style.ReadFailSource = "Nuv-MT Series Program, GetReadFail [Buff : %s]";
        m_Transfer = std::make_unique<TProgramTransfer>(*this, style);
        m_Transfer->m_RetryLimit = m_RetryLimit;
    }
    return *m_Transfer;
}

void TVX_DeviceNuv_MT::ReadProgram() {
    Transfer().ReadProgram();
}

void TVX_DeviceNuv_MT::ClearProgram(bool confirmed, int) {
    if (LinkState() != 1)
        return;
    if (m_Running) {
        ShowMsgBox(Text(352), Text(66).empty() ? "OK" : Text(66));
        return;
    }
    if (confirmed)
        Transfer().ClearProgram();
}
