// What one recording plug-in library is: each library of RecordingPin.cmake defines its settings
// and its exports in a generated source, beside the recording code that every library shares.
#pragma once
#include "QVExport.h"

class QCoreApplication;
class TPinzQV;

struct TRecordingSettings {
    const char* Label;    // the library's name and its objects' name
    int Kind;
    int Category;
    int Mode;             // 1: no CreatePinzInstance, 2: no DeletePinzInstance, 3: refuses, 4: throws
    int Tool;             // 1 and 2: a tool with and without host hooks, 3: a project tool
    int ViewTag;
    const char* TypeText;
    int Answers;          // the project queries a project tool answers (bit set)
    int Status;           // a project tool's first status word
    int Connect;          // what Connect answers before a configuration says otherwise
};
extern const TRecordingSettings RecordingSettings;

// The shared code behind the two exports.
TPinzQV* RecordingCreate(TPinzQV* parent, int nodeType, bool noForm);
void RecordingDelete(TPinzQV* object);
