// The analysis window classes the main window can create, one per window kind of the window
// table. Each window's own unit registers its class in RegisterWindowClasses; a kind without a
// class keeps its button disabled.
#pragma once
#include <functional>

#include "ClsWindowTable.h"
#include "FormRUI.h"

class QScrollArea;

namespace lens {

class TfrmMain;

struct TWindowClass {
    // A new window with the work space's scroll box as owner and parent.
    std::function<TFormRUI*(QScrollArea* owner)> Create;
    // The settings dialog shown before the window joins the lists (the database chart); true on OK.
    std::function<bool(TFormRUI*)> Settings;
    // The settings taken after OK.
    std::function<void(TFormRUI*)> ApplySettings;
    // After a window of a project was built from its layout (the database chart fills its
    // settings dialog from the database list here).
    std::function<void(TFormRUI*)> Loaded;
    // The statistics window's calculation over the records from startIndex to endIndex.
    std::function<void(TFormRUI*, TTList<TDAQData_Info*>*, int startIndex, int endIndex)> RunCalculate;
};

class TWindowClasses {
public:
    void Register(TWindowKind kind, TWindowClass windowClass);
    // The class of a kind, or null while none is registered.
    const TWindowClass* Find(TWindowKind kind) const;

private:
    TWindowClass FClasses[WindowKindCount];
};

// The program's window classes.
void RegisterWindowClasses(TWindowClasses& classes, TfrmMain& main);

} // namespace lens
