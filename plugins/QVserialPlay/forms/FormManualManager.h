// The manual tag manager: the tags of a unit whose device keeps manual tags, as .tmf files.
#pragma once
#include "FormTagManager.h"

class TfrmManualType : public TfrmTagTypeManager {
    Q_OBJECT
public:
    explicit TfrmManualType(QWidget* owner = nullptr);

protected:
    std::unique_ptr<TfrmTagEditor> CreateEditor() override;
};
