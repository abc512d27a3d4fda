// The manual tag editor: a tag of a unit whose device keeps manual tags.
#pragma once
#include "FormTagEditor.h"

class TfrmManualTag : public TfrmTagEditor {
    Q_OBJECT
public:
    explicit TfrmManualTag(QWidget* owner = nullptr);
};
