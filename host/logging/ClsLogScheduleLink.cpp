/*
 * Gives the project window the number of schedule entries, in total and active, and opens their
 * editor.
 */
#include "ClsLogScheduleLink.h"

#include "FormSceduleLog.h"

TLogScheduleLink::TLogScheduleLink() = default;
TLogScheduleLink::~TLogScheduleLink() = default;

int TLogScheduleLink::Count() const {
    return FSchedule.Entries().count;
}

int TLogScheduleLink::ActiveCount() const {
    int active = 0;
    for (const TQVLogScheduleInfo& entry : FSchedule.Entries())
        active += entry.Active ? 1 : 0;
    return active;
}

bool TLogScheduleLink::Edit(QWidget* owner, const TTList<std::string>* texts) {
    TfrmSceduleLog editor(owner);
    editor.SetLocals(texts);
    editor.SetSchedule(&FSchedule);
    // The call blocks until the dialog closes, so the pointers given to it need to live only that
    // long.
    return editor.exec() == QDialog::Accepted;
}
