// The program's images, drawn in code: the command strip's buttons (a state-dependent button has
// an enabled and a disabled image at two indices), the windows list's node images and the glyphs
// of an analysis window's caption bar.
#pragma once
#include <QIcon>

namespace lens {

// Image indices of the command strip.
enum TButtonImage : int {
    biNewProject = 0,
    biOpenProject = 1,
    biOpenFile = 2,
    biDBConnect = 3,
    biDBGrid = 4,
    biDBGridOff = 5,
    biDBChart = 6,
    biDBChartOff = 7,
    biSpread = 8,
    biGraph = 9,
    biVerticalGraph = 10,
    biAlarmSpread = 11,
    biStatistic = 12,
    biAddSpace = 13,
    biDelSpace = 14,
    biRenameSpace = 15,
    biFileList = 16,
    biWindowsList = 17,
    biDAQList = 18,
    biCascade = 19,
    biTileSideBySide = 20,
    biTileOneAboveOther = 21,
    biAbout = 22,
    biSave = 30,
    biSaveOff = 31,
    biSaveAs = 32,
    biSaveAsOff = 33,
};

// The image of a command-strip index (32 by 32); an unknown index gives an empty icon.
QIcon ButtonImage(int index);
// The windows list's image of a window kind (0 spreadsheet, 1 charts, 2 alarm list, 3 database
// grid, 4 database chart, 6 statistics).
QIcon ListImage(int index);

// The field picker's row images: 1 a field, 2 the first database source, 3 any other source.
QIcon PickerImage(int index);

enum class TCaptionGlyph { Maximise, Restore, Close };
QIcon CaptionImage(TCaptionGlyph glyph);

} // namespace lens
