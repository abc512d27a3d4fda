// What the drive classes that hold a program of 256 steps share: the step records and transfers
// (the engine), the program list's texts and colours, the step editor, the list's editing
// operations and the program files. A series gives its command table, its step format and texts,
// its running flag and the I/O item of the executing step.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "ClsDriveBase.h"
#include "ClsProgramTransfer.h"
#include "ClsStepEditor.h"
#include "ClsStepList.h"

class TProgramTree;

class TProgramDrive : public TDriveBase {
public:
    using TProgData = ::TProgData;

    explicit TProgramDrive(QObject* owner = nullptr) : TDriveBase(owner) {}
    ~TProgramDrive() override;

    // ---- the program: its steps, transfers, list and step editor
    void ReadProgram() override;
    void ClearProgram(bool confirmed, int step) override;
    void DeleteSteps() override;
    void CopySteps() override;
    void CutSteps() override;
    void PasteSteps() override;
    void InsertStep() override;
    void DeleteStep() override;
    void SaveProgram(const std::string& fileName) override;
    void OpenProgram() override;
    // The program file read, checked whole and downloaded; false when refused (with its message).
    bool OpenProgramFile(const std::string& path);
    // The steps of a program file, each value checked; false after the refusal's message (a file
    // that cannot be read, a damaged one, one of another model).
    bool ReadProgramFile(const std::string& path, std::vector<TProgramTransfer::TPasteData>& program);
    bool DownloadFileProgram(const std::vector<TProgramTransfer::TPasteData>& program);
    bool MayLoadProgram();
    void SetProgramTree(QWidget* tree) override;
    void SetProgramView(QWidget* list) override;
    // Also the program read again when the link came back after a loss.
    void ProgramUpdate() override;
    // The program shown was read before the loss: marked, and read again once the link is back.
    void LinkLost() override;
    void LinkBack() override;
    void ShowStepEditor(QWidget* tree, int node) override;
    void ProgramKeyPress() override;
    // Also the program list's header, the empty command's name and the editor's command choices.
    void SetViewForm(const TTList<std::string>* texts) override;
    // Frees the step records (the editor forgets its step first).
    void ClearStepList();
    // The drive erased its program: the list shows 256 empty steps at once, without a read.
    void EmptyProgram();
    TProgData* ProgStep(int n) { return Transfer().Step(n); }
    // The program's engine, made on first use.
    TProgramTransfer& Transfer();

    // ---- what a series gives
    // The step command table (kind 0 named by language text 131).
    virtual TProgTypes CommandTable() const = 0;
    // The model text of the series' program files.
    virtual std::string ProgramModel() const = 0;
    // The drive runs its program: paste, drop, delete steps, clear and open refuse.
    virtual bool ProgramRunning() const { return m_DriveBusy; }
    // The I/O item that holds the step the drive executes.
    virtual int RunStepItem() const { return 6; }
    // Added to the base drive's property rows of the level presets.
    virtual int LevelRowShift() const { return 0; }
    // The open dialog's filter.
    virtual QString ProgramFileFilter() const;

    int m_RunStep = -1; // the step the drive executes
    bool m_ReReadDue = false; // the link came back: the next refresh reads the program again
    int m_RetryLimit = 3;
    std::array<std::string, 7> m_FileGeneral; // the unit's rows a program file records, read online
    TProgTypes m_ProgTypes;
    std::unique_ptr<TProgramTransfer> m_Transfer;
    TStepEditor m_StepEditor{m_OwnItems};
    TStepListPainter m_ListPainter;
    // The list and grid the program parts were handed, while they live.
    QPointer<QWidget> m_ListGuard, m_GridGuard;

protected:
    // The wait box's texts and the series' transfer rules.
    virtual TTransferStyle TransferStyle() const { return {}; }
    // The module's own program wait texts (335 to 343), which the A variant, the CL and the MT show.
    static TTransferStyle ModuleTextStyle();
    // A series' change of its table before a read (the base drive's model B).
    virtual void AdjustCommandTable() {}
    // The table, the editor's rows and the wiring of the program parts (once).
    void InitProgram();
    // The steps made on the first model change, then the views filled.
    void ProgramModelChange();
    // The program parts' texts in the current language.
    void ProgramTexts();
    TProgramTree* ProgramList() const;
    // Insert or delete of the selected range (the transfer's mode).
    void ShiftSelection(int mode);
    void CopySelection(bool cut);
    void PasteAt(int target);
    // The selection dropped onto a row: cut there and pasted.
    void DropSteps(int target);
    // The list and grid no longer ask this device.
    void ReleaseProgramViews();
    // Language text 352 with one button.
    void ShowRunningRefusal();
};
