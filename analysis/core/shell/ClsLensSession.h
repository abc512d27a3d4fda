// The main window's state apart from its widgets: the project's path and changed flag with the
// caption they give, the settings, the open analysis windows in creation order, and the data-file
// paths waiting for the drop-file timer (from a second start, the command line or a drop).
// Main thread only.
#pragma once
#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

#include "ClsProgramConfig.h"
#include "TTList.h"

namespace lens {

class TFormRUI;

class TLensSession : public QObject {
    Q_OBJECT
public:
    // The drop-file timer's delay: files open one tick after they arrived, never in the handler
    // that brought them.
    static constexpr int DropFileDelayMs = 20;

    explicit TLensSession(QObject* parent = nullptr);
    ~TLensSession() override;

    // ---- project state
    // Title, title " - *", title " - [path]" or title " - [path*]".
    std::string Caption() const;
    // Marks the project changed; false (and nothing happens) when it already is.
    bool SetModified();
    // After a save or an open: the project is path and has no changes.
    void SetSaved(const std::string& path);
    // A new project: no path, no changes.
    void SetNew();
    bool Modified() const { return FModified; }
    const std::string& ProjectPath() const { return FProjectPath; }
    std::string TitleText;
    std::string LastSaveFolder;

    // ---- data files waiting to open
    // A path from a second start: it replaces whatever waits, and the drop-file timer runs.
    void HandOver(const std::string& text);
    // The first instance's own arguments, taken the same way; nothing without arguments.
    void OpenCommandLine(const std::vector<std::string>& arguments);
    TTList<std::string> PendingFiles;
    QTimer TimerDropFile;

    // ---- the rest of the main window's state
    TProgramConfig Config;
    // Every open analysis window in creation order; the windows are not owned (each frees itself
    // when it closes).
    TTList<TFormRUI*> Windows;
    // Takes a closed window off Windows; false when it was not listed.
    bool RemoveWindow(TFormRUI* window);

signals:
    void ProjectStateChanged();
    // The drop-file timer fired: PendingFiles are due to open (they stay listed until the next
    // hand-over or drop replaces them).
    void DropFilesDue();

private:
    void TimerDropFileTimer();

    std::string FProjectPath;
    bool FModified = false;
};

} // namespace lens
