// The parameter copy form of a device (device menu "Parameter Copy..."): one complete set of
// parameter values, taken from a unit of the device (read on request), a property file or, at
// opening, the first unit's values or the model's default file, shown in a value grid, saved as a
// property file and copied into the units checked in the unit list (TParamCopyRun). Main thread.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "ClsActions.h"
#include "ClsDeviceModelAction.h"
#include "ClsGroupPropAction.h"
#include "ClsPropValue.h"
#include "TTList.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;
class TClsValueList;
class TDeviceBase;
class TDeviceUnit;
class TDeviceXML;
class TMbmCommProc;
class TParamCopyRun;
struct TPropFileData;

namespace NodeHub {
class TCopyUnitModel;
}

// Where the copy's values came from: the unit's or the file's identification and user group.
struct TPropCopySource {
    bool Valid = false;
    TDeviceBase* Model = nullptr;
    int32_t SWVer = -1;
    int32_t HWVer = -1;
    std::string ModelName;
    int32_t ModelIndex = -1;
    int32_t Interval = 1000;
    int32_t FrameTime = 30;
    std::string Version;
    std::vector<int32_t> UserGroups;
    std::string Origin; // "unit 3", a file path
};

class TfrmPropCopy : public QDialog {
    Q_OBJECT
public:
    // Answers of the question about units of another model than the values.
    enum TMismatchAnswer { maSkip, maWriteAll, maCancel };

    explicit TfrmPropCopy(QWidget* owner = nullptr);
    ~TfrmPropCopy() override;

    void SetLocals(TTList<std::string>* texts);
    void SetDeviceXML(TDeviceXML* device) { FDevice = device; }
    void SetCommProc(TMbmCommProc* engine) { FCommProc = engine; }
    void SetDevice(TDeviceXML* device, const std::vector<TDeviceUnit*>& units, bool running, bool connected);

    // Sources.
    void SetSourceUnit(TDeviceUnit* unit);
    void SetUnitValues(TDeviceUnit* unit);
    bool LoadDefaultPrx();
    // Reads a property file and takes it as the source; false with the reason shown (and in
    // error) when it cannot be read or does not fit the device's model; nothing changes then.
    bool LoadPropFile(const std::string& path, std::string* error = nullptr);
    bool SavePropFile(const std::string& path, std::string* error = nullptr);
    // Reads the unit of a row (its read-all pass) and takes it as the source once it has read.
    void SelectSource(int row);

    void SetDevicePropData();
    void UpdateCopyEnabled();
    // The copy over the checked rows (after asking about units of another model).
    void btnCopyClick();
    // Checked units whose model or version differs from the source's.
    std::vector<TDeviceUnit*> MismatchedUnits() const;

    TPropChangeResult OnChangeProp(TPropValue* row, int index, TPropChangeType type, void* buff);
    void OnEnterIndex(TPropValue* row, int index);

    const TPropCopySource& Source() const { return FSource; }
    TTList<TParamValue*>& Values() { return FValues; }
    TParamCopyRun& Run() { return *FRun; }
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int RowResult(int row) const;

    QTreeView* vstUnit = nullptr;
    QPushButton* btnCheckAll = nullptr;
    QPushButton* btnUnCheckAll = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    QProgressBar* prgAll = nullptr;
    QProgressBar* prgUnit = nullptr;
    QLabel* lbModel = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* lbHint = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbRunCaption = nullptr; // stands for the grid during a run
    QWidget* pnlGrid = nullptr;
    QWidget* pnlHint = nullptr;
    TClsValueList* vstProp = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* actSelProp = nullptr;
    QTimer* TimerCheckRead = nullptr;
    QTimer* TimerUIUpdate = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildPropRows();
    void BuildParamValues(TDeviceBase* model);
    void BindEngines();
    void ShowModelRows();
    void TakeSource(); // shows the values of FSource and FGroups
    void ApplyFile(const TPropFileData& data, TDeviceBase* model);
    TDeviceBase* ModelForFile(const TPropFileData& data) const;
    bool FileFits(const TPropFileData& data, const TDeviceBase& model, std::string& why) const;
    void btnOpenClick();
    void btnSaveClick();
    void actSelPropExecute();
    void OnTimerCheckRead();
    void SetRunning(bool busy);
    void ShowProblem(const std::string& text);
    TMismatchAnswer AskMismatch(const std::vector<TDeviceUnit*>& units);
    std::string Text(int index, const char* fallback) const;

    TTList<std::string>* FTexts = nullptr;
    TDeviceXML* FDevice = nullptr;
    TMbmCommProc* FCommProc = nullptr;
    std::vector<TDeviceUnit*> FUnits;
    std::vector<bool> FChecked;
    std::vector<int> FResults;
    bool FRunning = false;
    bool FConnected = false;
    TDeviceBase* FModel = nullptr;
    TPropCopySource FSource;
    TTList<__TParamValues*> FGroups; // owned
    TTList<TParamValue*> FValues;    // views of the groups' values
    TTList<TPropValue*> FOwnRows;    // owned copies of the model's rows, before a source is taken
    TTList<TReadProp*> FNoReads;     // the engines read nothing
    TParamAction FParamAction;
    TGroupPropAction FGroupAction;
    TDeviceModelAction FModelAction;
    TDeviceUnit* FReading = nullptr; // the unit being read as the source
    int FSelectedRow = -1;
    std::unique_ptr<TParamCopyRun> FRun;
    NodeHub::TCopyUnitModel* FUnitModel = nullptr; // child
    std::string FAllowedChars;
};
