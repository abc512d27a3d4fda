/*
 * Keeps the project path and changed flag that Caption turns into the window title, announces
 * their changes by signal, and holds waiting data-file paths until a single-shot timer reports
 * them due.
 */
#include "ClsLensSession.h"

#include "ClsLensEntry.h"
#include "ClsTrace.h"

namespace lens {

TLensSession::TLensSession(QObject* parent) : QObject(parent) {
    TimerDropFile.setSingleShot(true);
    TimerDropFile.setInterval(DropFileDelayMs);
    connect(&TimerDropFile, &QTimer::timeout, this, &TLensSession::TimerDropFileTimer);
}

TLensSession::~TLensSession() = default;

std::string TLensSession::Caption() const {
    if (FProjectPath.empty())
        return FModified ? TitleText + " - *" : TitleText;
    return TitleText + " - [" + FProjectPath + (FModified ? "*]" : "]");
}

bool TLensSession::SetModified() {
    if (FModified)
        return false;
    FModified = true;
    emit ProjectStateChanged();
    return true;
}

void TLensSession::SetSaved(const std::string& path) {
    FProjectPath = path;
    FModified = false;
    emit ProjectStateChanged();
}

void TLensSession::SetNew() {
    SetSaved({});
}

void TLensSession::HandOver(const std::string& text) {
    PendingFiles.Clear();
    PendingFiles.Add(TrimControl(text));
    // A running timer is not restarted: a path arriving 15 ms after another replaces it and is
    // still announced at the first one's 20 ms.
    if (!TimerDropFile.isActive())
        TimerDropFile.start();
}

void TLensSession::OpenCommandLine(const std::vector<std::string>& arguments) {
    if (!arguments.empty())
        HandOver(PathText(arguments));
}

bool TLensSession::RemoveWindow(TFormRUI* window) {
    const int index = Windows.IndexOf(window);
    // A window that is not listed has a negative index, so Delete is not reached for it.
    return index >= 0 && Windows.Delete(index);
}

void TLensSession::TimerDropFileTimer() {
    for (const std::string& path : PendingFiles)
        QV_TRACE(0, "TfrmMain::TimerDropFileTimer", "pending file %s", path.c_str());
    emit DropFilesDue();
}

} // namespace lens
