// The host's project and acquisition commands as the windows offer them: whether each can be given
// now and whether its switch is on. The run control and the project session set them as their
// states change; the main window's actions follow every set (Changed), and its ribbon buttons
// follow the actions. Nothing reads a window's control to learn these states: they are here.
// Main thread only.
#pragma once
#include <QObject>
#include <initializer_list>

enum THostCommand : int {
    hcProjectNew = 0,
    hcProjectOpen,
    hcProjectSave,
    hcProjectSaveAs,
    hcProjectList,
    hcConnect,
    hcRun,
    hcLog,
    hcLogView,
    hcLogBuffer, // the two ways of saving a log; one of them is on
    hcLogFile,
    hcCommandCount
};

class THostCommands : public QObject {
    Q_OBJECT
public:
    explicit THostCommands(QObject* parent = nullptr);

    bool Enabled(THostCommand command) const { return FEnabled[command]; }
    bool Checked(THostCommand command) const { return FChecked[command]; }
    // Every set is told, also one that changes nothing: a follower set by hand meanwhile takes the
    // state again.
    void SetEnabled(THostCommand command, bool enabled);
    void SetEnabled(std::initializer_list<THostCommand> commands, bool enabled);
    void SetChecked(THostCommand command, bool checked);

signals:
    void Changed(int command);

private:
    bool FEnabled[hcCommandCount];
    bool FChecked[hcCommandCount];
};
