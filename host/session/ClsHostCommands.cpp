#include "ClsHostCommands.h"

THostCommands::THostCommands(QObject* parent) : QObject(parent) {
    for (int i = 0; i < hcCommandCount; ++i) {
        FEnabled[i] = true;
        FChecked[i] = false;
    }
    // Run and Log wait for a connection; the log is buffered unless the file is chosen.
    FEnabled[hcRun] = false;
    FEnabled[hcLog] = false;
    FChecked[hcLogBuffer] = true;
}

void THostCommands::SetEnabled(THostCommand command, bool enabled) {
    FEnabled[command] = enabled;
    emit Changed(command);
}

void THostCommands::SetEnabled(std::initializer_list<THostCommand> commands, bool enabled) {
    for (THostCommand command : commands)
        SetEnabled(command, enabled);
}

void THostCommands::SetChecked(THostCommand command, bool checked) {
    FChecked[command] = checked;
    if (command == hcLogBuffer || command == hcLogFile) { // one of the two is on
        const THostCommand other = command == hcLogBuffer ? hcLogFile : hcLogBuffer;
        FChecked[other] = !checked;
        emit Changed(other);
    }
    emit Changed(command);
}
