// The PLC tag editor: a tag that addresses PLC memory by station, device and address.
#pragma once
#include "FormTagEditor.h"

class TfrmPLCTag : public TfrmTagEditor {
    Q_OBJECT
public:
    explicit TfrmPLCTag(QWidget* owner = nullptr);

protected:
    // Enter in Name copies it into an empty Tag Name.
    void SourceEnter() override;
};
