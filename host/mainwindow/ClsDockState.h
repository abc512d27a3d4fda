// A saved arrangement of the main window's dock site (the stream QMainWindow::saveState writes)
// checked before it is restored. The dock site's restore trusts the stream's counts, area indexes
// and positions, so a damaged or hostile stream (a layout file beside the program, a project
// file's stored layout) could make it write outside its tables. A stream is taken only when it is
// laid out as the dock site writes it: the version mark, then sections (the dock areas, floating
// tab groups, the tool-bar lines, of which this window has none), each value in its range, nothing
// left over. No widgets.
#pragma once
#include <QByteArray>
#include <string>

namespace TDockState {
// True when the stream may be restored; else false with the reason (the first value out of place).
bool Readable(const QByteArray& state, std::string* why = nullptr);
} // namespace TDockState
