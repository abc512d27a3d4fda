// The PLC tag manager: tags that address PLC memory by station, device and address, as .ptf files.
// Esc closes it with the cancel result.
#pragma once
#include "FormTagManager.h"

class TfrmPLCType : public TfrmTagTypeManager {
    Q_OBJECT
public:
    explicit TfrmPLCType(QWidget* owner = nullptr);

protected:
    std::unique_ptr<TfrmTagEditor> CreateEditor() override;
};
