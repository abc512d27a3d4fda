// A saved arrangement of a main window's dock site (the stream QMainWindow::saveState writes)
// checked before it is restored. The dock site's restore trusts the stream's counts, area indexes
// and positions, so a damaged or hostile stream could make it write outside its tables; and every
// arrangement comes from outside: the host's and the motion tool's layout files beside the program
// (both on the host's dock site), a host project's stored layout, an analysis project's. A stream
// is taken only when it is laid out as the dock site writes it: the version mark, then sections
// (the dock areas, floating tab groups, the tool-bar lines, of which these windows have none), each
// value in its range, nothing left over.
#pragma once
#include <QByteArray>
#include <string>

class QMainWindow;

namespace TDockState {
// True when the stream may be restored; else false with the reason (the first value out of place).
bool Readable(const QByteArray& state, std::string* why = nullptr);
// Restores the stream onto the window when it is readable and the window takes it; else false with
// the reason, and the window keeps its arrangement.
bool Restore(QMainWindow& window, const QByteArray& state, std::string* why = nullptr);
} // namespace TDockState
