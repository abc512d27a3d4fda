/*
 * Extends the EC drive to its A form: the TForm base constructor leaves the type code and popup to
 * be set here, binding a node also sets the serial port's rate, and popup tag 2 switches the
 * servo.
 */
#include "ClsMDeviceNuvAEC.h"

#include <QMenu>
#include <QVariant>

#include "ClsPropValue.h"
#include "QVDeviceTree.h"

namespace {
constexpr int BaudRow = 7;
constexpr int ServoStateItem = 39;
constexpr int ServoItem = 60;
} // namespace

TVX_DeviceNuvA_EC::TVX_DeviceNuvA_EC(QObject* owner) : TVX_DeviceNuv_EC(TForm{}, owner) {
    m_DeviceType = mdNuvAEC;
    m_ResetPopup = RadioPopup({"Reset", "Save Parameter", "Servo ON/OFF"}, this,
                              [this](int tag) { OnResetPopupClick(tag); });
}

void TVX_DeviceNuvA_EC::SetDeviceNode(TLinkData* node) {
    TVX_DeviceNuv_EC::SetDeviceNode(node);
    Request(81);
    TPinzQV* plugin = node ? node->Pinz : nullptr;
    TPinzQV* grand = plugin && plugin->Parent ? plugin->Parent->Parent : nullptr;
    // Each link up to the grandparent may be null, and its list needs at least eight rows for row
    // 7 to exist.
    if (grand && grand->PropList && grand->PropList->count > BaudRow)
        (*grand->PropList)[BaudRow]->ItemIndex = 7;
}

void TVX_DeviceNuvA_EC::ServoOff() {
    if (RefuseUnsent(371))
        return;
    try {
        double on = 0;
        m_Values.Sampled(ServoStateItem, &on);
        // Writes the opposite of the state: 0 leads to 1, any other value to 0.
        WriteItem(ServoItem, QVariant(on != 0 ? 0 : 1));
    } catch (const std::exception& e) {
        Trace("ServoOff", e.what());
    }
}

void TVX_DeviceNuvA_EC::OnResetPopupClick(int tag) {
    if (tag == 2)
        ServoOff();
    else
        TVX_DeviceNuv_EC::OnResetPopupClick(tag);
}
