// What the table windows (spreadsheet, alarm list, statistics, database grid) share: the
// four-format save menu and its save dialog, a progress dialog with Cancel for long runs, the
// window elements of their layout nodes and the grid font of their Font element.
#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <pugixml.hpp>

#include "ClsLayoutEntries.h"

class QMenu;
class QProgressDialog;
class QWidget;

namespace lens {

class TFormRUI;
struct TTableFormatRow;

// The menu "*.txt", "*.csv", "*.html", "*.rtf" (tags 0 to 3), each calling chosen with its tag.
QMenu* MakeExportMenu(QWidget* owner, const std::function<void(int tag)>& chosen);
// The save dialog of a name for one format of that menu: the chosen path with the format's
// extension, or empty when the user cancels.
QString AskExportPath(QWidget* owner, const char* dialogName, const TTableFormatRow& row);

// A window-modal progress dialog of a name, shown at once, kept open until freed.
std::unique_ptr<QProgressDialog> ShowProgress(QWidget* owner, const char* name, const QString& text,
                                              int maximum);

// ID, Caption, Align (0), Height, Width, Left, Top and Tag of a window's layout node.
void WriteWindowElements(pugi::xml_node ui, const char* id, const TFormRUI& window, int32_t tag);
// Applies Caption and the place (Height and Width 300, Left and Top 0 by default); the Tag (0).
int32_t ReadWindowElements(pugi::xml_node ui, TFormRUI& window);

// A grid's font and text colour as the Font element holds them, and back.
TGridFont GridFontOf(const QWidget& grid);
void ApplyGridFont(QWidget& grid, const TGridFont& font);

} // namespace lens
