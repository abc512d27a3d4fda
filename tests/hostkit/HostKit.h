// What the host's tests and the tests of programs built on the host share: the one application
// object, the wait for events, the answer to the next modal dialog and a home folder of the test's
// own.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../common/TempFolder.h"

class QAbstractItemView;
class TClsValueList;
class QModelIndex;
class QWidget;

// The one application object of the binary, offscreen unless the caller chose a platform.
void HostApp();
// A fixture's first member where later members are Qt objects: the application exists before them.
struct THostApp {
    THostApp() { HostApp(); }
};

// Runs the main thread's events until done holds; false when it does not within ms.
bool WaitUntil(const std::function<bool()>& done, int ms = 15000);
// Calls act with the next modal dialog (or message box) once it is on screen, from inside its
// event loop; the call that opens the dialog follows this one.
void OnNextModal(std::function<void(QWidget*)> act);

// A click, and a double-click, on the row of index as the user makes them: the panel holding the
// view comes to the front, the row is scrolled into view and the mouse goes to its middle.
void ClickRow(QAbstractItemView* view, const QModelIndex& index);
void DoubleClickRow(QAbstractItemView* view, const QModelIndex& index);

// Clicks the value of a property grid's row by its name, types text over the selected old text and
// presses Enter.
void TypeIntoRow(TClsValueList* grid, const std::string& name, const std::string& text);

// HOME (and so the documents folder, HOME/Documents) points into a fresh folder while it lives, or
// into a given one (which it leaves in place).
class THomeScope {
public:
    explicit THomeScope(const std::filesystem::path& home = {});
    ~THomeScope();
    THomeScope(const THomeScope&) = delete;
    THomeScope& operator=(const THomeScope&) = delete;
    std::filesystem::path Home() const { return Path; }
    std::filesystem::path Documents() const { return Path / "Documents"; }

private:
    std::unique_ptr<TTempFolder> Own;
    std::filesystem::path Path;
    std::vector<std::pair<std::string, std::string>> Saved;
};
