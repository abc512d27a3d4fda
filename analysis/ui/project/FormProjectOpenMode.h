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
    // The OK caption and the line that says what "include Tags" does (empty texts keep the designed).
    void SetTexts(const QString& ok, const QString& includeHint);

    QLabel* lblTitle = nullptr;
    QLabel* lbProjectFile = nullptr;
    QCheckBox* cbxIncludeTags = nullptr;
    QLabel* lblIncludeHint = nullptr;
    QPushButton* btnOk = nullptr;
};

} // namespace lens
