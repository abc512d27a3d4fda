// The project's General element: the project record, the desk-layout number, the project's own CSV
// time rule and the stored dock layout, in the element order of the project file. The schedule's
// element comes from the schedule link. No widgets.
#pragma once
#include <QByteArray>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "QVProject.h"
#include "ClsCSVRule.h"

class TScheduleLink;

struct TProjectGeneral {
    int32_t DeskLayout = 0;
    bool OwnCsvRule = false;    // the project has its own CSV time rule (a CSVTimeRule element)
    TQVCSVRule CsvRule;         // that rule
    bool HasLayoutData = false; // read: Layout 2 with a decodable LayoutData
    QByteArray LayoutData;      // the dock layout stream's bytes
};

namespace TGeneralCodec {
// "6,4,1," for the codes 6, 4, 1; empty for an empty rule.
std::string NameRuleText(const TTList<int>& rule);
// The rule is emptied first; every piece followed by a comma is one code (-1 when it is no
// number); text after the last comma is ignored.
void ReadNameRule(std::string_view text, TTList<int>& rule);
// The leading decimal digits of a text as a number; 0 when it does not begin with one.
int32_t LeadingNumber(std::string_view text);

// Writes the children of General in their order; the schedule fills its own element.
void Write(pugi::xml_node general, const TProjectInfo& info, const TProjectGeneral& values,
           TScheduleLink& schedule);
// Reads everything but the schedule. Missing children read as empty texts and 0; a missing
// CSVTimeRule means the global rule; LayoutData is read only for Layout 2.
void Read(pugi::xml_node general, TProjectInfo& info, TProjectGeneral& values);
} // namespace TGeneralCodec
