// The information lines the file list shows under each source: fixed labels and the values of the
// file's header (for host data files the records a channel holds, for recorder files a line per
// channel in use with its settings); a listed CSV file's line says that it is not analysed.
#pragma once
#include <string>
#include <vector>

#include "ClsDataSources.h"

namespace lens {

struct TInfoLine {
    std::string Text;
    std::vector<TInfoLine> Children;
};

std::vector<TInfoLine> QdfInfoLines(const TChData_List& source);
template <typename TData> std::vector<TInfoLine> LpxInfoLines(const TLpxDataFile<TData>& source);
std::vector<TInfoLine> H4lsInfoLines(const TH4LS_FileList& source);
std::vector<TInfoLine> CsvInfoLines();

// A number in the run-time's general float form with the locale's decimal separator.
std::string LocaleGeneralText(double value);
// A day-based date-time in the program's one style, "yyyy-mm-dd hh:nn:ss"; the date alone at
// midnight.
std::string LocaleDateTimeText(double dateTime);

} // namespace lens
