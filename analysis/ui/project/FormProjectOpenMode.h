// The project-open dialog: the chosen project's path and whether its sources are reopened
// ("include Tags", unticked when it opens). Only OK opens; closing it any other way cancels.
#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lens {

class TfrmProjectOpenMode : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProjectOpenMode(QWidget* owner = nullptr);
    void SetProjectFile(const QString& path);

    QLabel* lblTitle = nullptr;
    QLabel* lbProjectFile = nullptr;
    QCheckBox* cbxIncludeTags = nullptr;
    QPushButton* btnOk = nullptr;
};

} // namespace lens
