// The View tab's layouts: named arrangements of the host's dock site and a default one, each with
// the I/O status grid's column count and width, kept in the edition's layout file beside the program.
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>

#include "ClsDockState.h"
#include "ClsMotionLayoutFile.h"
#include "ClsSpinEdit.h"
#include "FormDelLayoutList.h"
#include "FormIOStatus.h"
#include "FormMainTravicon.h"
#include "FormMsg.h"
#include "FormSaveLayoutList.h"
#include "QVPaths.h"

// The message box renders markup, so characters such as < or & in a path or an error text are
// escaped to appear as typed.
void TfrmMainVX::ReportLayoutError(const std::string& error) {
    ShowMsgBox(QString::fromStdString(error).toHtmlEscaped().toStdString(),
               Text(66).empty() ? "OK" : Text(66));
}

// Sets the file name that the other layout methods need; until then, saving, deleting and the
// default layout do nothing. Names are appended, so the box has to be empty beforehand. Those read
// before a failure are still listed, and the error is reported afterwards.
void TfrmMainVX::LoadLayoutList() {
    FLayoutFileName = DataFile(TMotionLayoutFile::FileNameFor(FRunMode));
    std::vector<std::string> names;
    std::string error;
    const bool read = TMotionLayoutFile::LoadNames(FLayoutFileName, names, &error);
    for (const std::string& name : names)
        cbbLayout->addItem(QString::fromStdString(name));
    if (!read)
        ReportLayoutError(error);
}

// Applies the panel arrangement and the grid settings independently: a refused arrangement does
// not keep the column count and width from being used.
void TfrmMainVX::ApplyLayout(const TMotionLayout& layout, const std::string& what) {
    // A damaged arrangement is refused before the dock site reads it; the panels stay as they are.
    // One that was read follows the site's size until the user moves a panel: restored into a
    // smaller site it would keep the squeezed sizes.
    std::string why;
    if (FDockSite && !layout.State.isEmpty()) {
        if (TDockState::Restore(*FDockSite, layout.State, &why)) {
            FArrangedState = layout.State;
            FArrangeFresh = true;
        } else {
            ReportLayoutError(FLayoutFileName + ": the arrangement of " + what + " is damaged and not applied (" +
                              why + ").");
        }
    }
    if (!layout.HasParams || !frmIOStatus)
        return;
    // Accepts a whole number with spaces around it and reports anything else: " 12 " gives 12,
    // while "12px" gives a message and false.
    const auto number = [this](const std::string& text, int& value) {
        bool ok = false;
        value = QString::fromStdString(text).trimmed().toInt(&ok);
        if (!ok)
            ReportLayoutError("'" + text + "' is not a valid integer value");
        return ok;
    };
    int value = 0;
    if (layout.HasColumns) {
        if (!number(layout.Columns, value))
            return;
        frmIOStatus->edtCol->SetValue(value);
    }
    if (layout.HasWidth) {
        if (!number(layout.Width, value))
            return;
        frmIOStatus->edtWidth->SetValue(value);
    }
    // Called once, after both values are in place, so the grid is laid out with the new pair. An
    // invalid number returns earlier and skips this step.
    frmIOStatus->edtColChange();
}

void TfrmMainVX::cbbLayoutChange() {
    const std::string name = cbbLayout->currentText().toStdString();
    TMotionLayout layout;
    std::string error;
    // A failed read is reported only when it comes with an error text; without one the current
    // arrangement simply stays.
    if (TMotionLayoutFile::Read(FLayoutFileName, &name, layout, &error))
        ApplyLayout(layout, "the layout \"" + name + "\"");
    else if (!error.empty())
        ReportLayoutError(error);
}

// Acts only for sender tag 3. The null name passed to Read selects the default layout instead of a
// named one.
void TfrmMainVX::ApplyDefaultLayout(int senderTag) {
    if (senderTag != 3 || FLayoutFileName.empty())
        return;
    TMotionLayout layout;
    std::string error;
    if (TMotionLayoutFile::Read(FLayoutFileName, nullptr, layout, &error))
        ApplyLayout(layout, "the default layout");
    else if (!error.empty())
        ReportLayoutError(error);
}

void TfrmMainVX::SaveLayout() {
    if (FLayoutFileName.empty() || !FDockSite)
        return;
    TfrmSaveLayoutList dialog(this, TDialogBuild::Motion);
    dialog.cbbLayoutList->clear();
    dialog.cbbLayoutList->setEditText({});
    dialog.SetLocals(FLocals, FFontName, &FTexts);
    for (int i = 0; i < cbbLayout->count(); ++i)
        dialog.cbbLayoutList->addItem(cbbLayout->itemText(i));
    // A combo box selects its first entry when items are added to an empty list, so the selection
    // and text are cleared again after filling. Otherwise the dialog would open with an existing
    // name proposed.
    dialog.cbbLayoutList->setCurrentIndex(-1);
    dialog.cbbLayoutList->setEditText({});
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool byDefault = dialog.DefaultFlag() != 0;
    const std::string name = dialog.cbbLayoutList->currentText().toStdString();
    if (!byDefault) {
        // A typed name that is listed already selects its entry: the box lists each name once.
        int index = dialog.cbbLayoutList->currentIndex();
        // The dialog's list was filled from cbbLayout in the same order, so an index in one is
        // valid in the other. It counts only if its text equals the typed name, because the edit
        // field can differ from the current entry; otherwise an exact, case-sensitive search
        // decides.
        if (index < 0 || dialog.cbbLayoutList->itemText(index).toStdString() != name)
            index =
                cbbLayout->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            cbbLayout->addItem(QString::fromStdString(name));
            index = cbbLayout->count() - 1;
        }
        cbbLayout->setCurrentIndex(index);
    }
    std::string error;
    // A null name stores the default layout. An empty spin box is saved as 0.
    if (!TMotionLayoutFile::Save(FLayoutFileName, byDefault ? nullptr : &name, FDockSite->saveState(),
                                 int(frmIOStatus->edtCol->Value().value_or(0)),
                                 int(frmIOStatus->edtWidth->Value().value_or(0)), &error))
        ReportLayoutError(error);
}

void TfrmMainVX::DeleteLayouts() {
    if (FLayoutFileName.empty())
        return;
    TfrmDelLayoutList dialog(this, TDialogBuild::Motion);
    dialog.lstLayout->clear();
    dialog.SetLocals(FLocals, FFontName, &FTexts);
    for (int i = 0; i < cbbLayout->count(); ++i)
        dialog.lstLayout->addItem(cbbLayout->itemText(i));
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<std::string> names;
    // Runs from the last row to the first, because both lists share row numbers. With rows 1 and 3
    // selected, removing 3 first leaves row 1 in place; the other way round, row 3 would have
    // become row 2.
    for (int i = dialog.lstLayout->count() - 1; i >= 0; --i)
        if (dialog.lstLayout->item(i)->isSelected()) {
            names.push_back(cbbLayout->itemText(i).toStdString());
            cbbLayout->removeItem(i);
        }
    std::string error;
    if (!TMotionLayoutFile::Delete(FLayoutFileName, names, &error))
        ReportLayoutError(error);
}
