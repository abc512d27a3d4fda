// The CSV text of a graph's series: a header line with the series titles, then one line per point
// index with an (X, Y) column pair per series; fields quoted as RFC 4180 says, lines ended by CR LF.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct TCsvSeries {
    std::string Title;
    std::vector<std::pair<double, double>> Points; // X key, Y value (NaN: a gap, written empty)
};

// timeKeys: X are seconds of the local clock, written as "yyyy-mm-dd hh:mm:ss.zzz".
std::string GraphCsvText(const std::vector<TCsvSeries>& series, bool timeKeys);
