// The host's options ("환경설정"): what to do when a project file is opened. The choice is kept in
// config.ini (Config, ProjectOpen: 0 nothing, 1 connect, 2 run, 3 log) and in the main window's
// options record; which action follows an opened project is the main window's.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "TTList.h"

class QComboBox;
class QLabel;
class QPushButton;

struct TConfigOptions {
    int32_t ProjectOpen = 0;
};

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* ProjectOpenKey = "ProjectOpen";
    static constexpr int ProjectOpenChoices = 4;

    explicit TfrmConfig(QWidget* owner = nullptr);

    // Texts by entry of the main window's section.
    void SetLocals(const TTList<std::string>& texts);
    // The options record the dialog fills after OK; may be null.
    void SetOptions(TConfigOptions* options) { FOptions = options; }
    // The choice kept in config.ini (0 when none is kept or it is out of range).
    static int StoredProjectOpen();

    QLabel* lblProjectOpen = nullptr;
    QComboBox* cbxProjectOpen = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TConfigOptions* FOptions = nullptr;
};
