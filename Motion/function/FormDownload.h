// The download work area: the project's device tree as the host holds it ("My System") beside the
// device objects of a download file ("Saved System"), the program steps of a chosen device and the
// property list of its node plug-in. Saved objects are bound to the live device's node only to read
// it: they never register with the node plug-in, are never polled and go with their row.
#pragma once
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormVXFunc.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TClsValueList;
class TMotionManager;
class TProgramTree;
struct TBorrowedPainter;
struct TLinkData;

// The record of a My System row: the host's node record and the row's own state.
struct TLinkData2 {
    TLinkData* Data = nullptr;
    int CheckState = 2;
    std::string Text = "    ";
};

class TfrmDownload : public TFormVXFunc {
public:
    static constexpr int SourceSlots = 16;

    explicit TfrmDownload(QWidget* owner = nullptr);
    ~TfrmDownload() override;

    // ---- what the main window calls
    void SetHostTree(QWidget* tree);
    void LoadDownloadFile(const std::string& path);
    void SaveDownloadFile(const std::string& path);
    void Download();
    void ClearSaved();
    void SetLocals(const TTList<std::string>* texts, const QString& fontName);
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override {
        SetLocals(texts, fontName);
    }
    // The host deletes the node: its rows, the saved objects bound to it and what shows it go.
    void ForgetNode(TLinkData* node);
    // Rebuilds My System from the host's tree (the page is shown).
    void FormShow();
    // Empties My System and what shows one of its devices (the page is closed).
    void ClearMySystem();

    // ---- the lists' commands
    void SelectInMySystem();
    void SelectInSaved();
    void vstDblClick();
    void LMDSpeedButton1Click();
    // parameter flag + 2 x program flag - 1.
    int DownloadMode() const { return int(ParameterFlag) + 2 * int(ProgramFlag) - 1; }

    // ---- texts and state, as shown
    QString CellText(const TLinkData* record, int column) const;
    int SavedCount() const { return int(FSaved.size()); }
    TMotionBase* Saved(int i) const { return FSaved.at(size_t(i)).get(); }
    std::string SavedText(int i) const;
    // The record of a My System row.
    TLinkData* RecordOf(const QTreeWidgetItem* item) const;
    // A unit row with an address text (navy, bold, with the source frame).
    bool IsAddressedUnit(const TLinkData* record) const;
    bool IsUnitRow(const TLinkData* record) const;
    // The lists' texts again (after a source was chosen or a record changed).
    void RefreshTexts();

    bool ParameterFlag = true;
    bool ProgramFlag = true;
    int DownloadModeSaved = 0; // set before each save
    TMotionManager* Manager = nullptr;
    std::string Sources[SourceSlots];
    std::string ChosenSource;
    // The message box of a file that cannot be read or written. Null: the common message box.
    std::function<void(const std::string&)> ShowError;

    QWidget* pnlSaveSystem = nullptr;
    QLabel* pnlSaveSystemCaption = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    QTreeWidget* vstSaved = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* pnlMySystem = nullptr;
    QTreeWidget* vst = nullptr;
    QLabel* Panel6 = nullptr;
    QLabel* pnlProgram = nullptr;
    TProgramTree* vstProgram = nullptr;
    QLabel* pnlParameter = nullptr;
    QLineEdit* edtDevice = nullptr;
    QWidget* pnlProp = nullptr;
    TClsValueList* Grid = nullptr;
    QMenu* Popup = nullptr;
    // The list the popup is attached to: 1 My System, 0 Saved System, -1 none.
    int PopupTarget = 1;

private:
    void CopyChildren(const class QAbstractItemModel* model, const class QModelIndex& parent,
                      QTreeWidgetItem* into);
    void vstChange(int tag);
    void ShowItems(TLinkData* record);
    // The Program list bound to the device (its program list's handler taken over, or its own).
    void BindProgram(TMotionBase* device, bool own);
    void ReleaseProgram();
    void RemoveSaved(int i);
    void Fail(const std::string& text) const;
    TMotionBase* FindByModel(const std::string& model) const;
    std::vector<TLinkData*> RecordsInOrder() const;

    QWidget* FHostTree = nullptr;
    const TTList<std::string>* FTexts = nullptr;
    std::vector<std::unique_ptr<TLinkData2>> FLinks;
    std::vector<std::unique_ptr<TMotionBase>> FSaved;
    TLinkData* FShownRecord = nullptr; // whose plug-in's rows the property grid shows
    QPointer<TMotionBase> FProgramOwner;
    std::unique_ptr<TBorrowedPainter> FBorrowed;
    bool FProgramOwned = false; // the Program list is the owner's own program list
    QMetaObject::Connection FProgramOwnerGone;
};
