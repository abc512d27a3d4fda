// The design both tag managers share: one row per tag of a unit, New, Open and Save of the whole
// list as a tag-type file, Add, Delete and Edit of single tags in the manager's tag editor. The
// manual manager (FormManualManager, .tmf) and the PLC manager (FormPLCManager, .ptf) derive from it.
//
// A manager changes the unit's lists only through the unit's Apply, under the lock the cycle holds
// while it walks the unit, and calls the host outside it. Open reads the whole file first: a file
// that does not read leaves the tags as they were.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsTagTypeManager.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmTagEditor;

class TfrmTagTypeManager : public QDialog, public TTagTypeManager {
    Q_OBJECT
public:
    TfrmTagTypeManager(bool plc, QWidget* owner = nullptr);
    ~TfrmTagTypeManager() override;

    // TTagTypeManager: takes what the unit hands over and shows the window modally.
    void Edit(const TTagManagerInput& input) override;
    // What a unit hands over, without showing the window.
    void SetInput(const TTagManagerInput& input);

    void SetLanguage(const std::vector<std::string>* texts);
    void SetDeviceList(const std::vector<std::string>& devices) { FDevices = devices; }
    void SetTagList(TTList<TPLCTagData*>* records);

    // The commands. Open and Save take the file from ChooseFile (empty: cancelled).
    void New();
    void Open();
    void Save();
    void Add();
    void Delete();
    void EditRow(int row);

    // The file dialog (save true: the save dialog); tests put their own in its place.
    std::function<QString(bool save)> ChooseFile;

    bool PLC() const { return FPLC; }
    // The R/W and type columns' texts; a value without one is shown as its number.
    static QString AccessText(int access, bool plc);
    static QString TypeText(int paramType);
    // The access kind as the rows show it: in the language's texts when they have it.
    QString ShownAccess(int access) const;

    QLabel* lbTitle = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnAddIO = nullptr;
    QPushButton* btnItemDel = nullptr;
    QTreeWidget* vst = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The manager's editor, owned by the caller.
    virtual std::unique_ptr<TfrmTagEditor> CreateEditor() = 0;

private:
    void AddRow(const TPLCTagData& record);
    // A new tag (in no list yet) and its record: a row, the host told, both appended to the unit.
    void Append(TIOList* tag, TPLCTagData* record);
    void FillRow(QTreeWidgetItem& item, const TPLCTagData& record, int position) const;
    void Renumber();
    void Apply(const std::function<void()>& change);
    void HostTag(int code, TIOList* tag);
    void UnitChanged();
    QString DefaultChooser(bool save);

    bool FPLC;
    TTagManagerInput FInput;
    TTList<TPLCTagData*>* FRecords = nullptr;
    const std::vector<std::string>* FTexts = nullptr;
    std::vector<std::string> FDevices;
};

// The manager of a unit's tag kind: the PLC manager (plc true) or the manual one.
std::unique_ptr<TTagTypeManager> MakeTagTypeManager(bool plc);
