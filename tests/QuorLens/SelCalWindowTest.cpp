// The statistics-window choice of a calculation, filled from a window list as the charts and
// spreadsheets fill it.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "FormSelCalWindow.h"
#include "LensFixture.h"

namespace lens {

namespace {

// The test windows are created on Box, while the TTList objects built in the tests only receive
// pointers to them. Captions reads back what the dialog offers, in row order.
class LensShellSelCalWindow : public ::testing::Test {
protected:
    // QScrollArea takes ownership of the widget given to it, so nothing here deletes it.
    LensShellSelCalWindow() { Box.setWidget(new QWidget); }
    // Windows of the given kinds, titled by their position; nullptr entries stay in the list.
    void Windows(TTList<TFormRUI*>& list, const std::vector<int>& kinds) {
        // The title number is the position in the whole list, empty entries included. Kinds {-1,
        // wtStatistic} therefore give a window titled "W1", not "W0", and the expected captions
        // below count on that.
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] < 0) {
                list.Add(nullptr);
                continue;
            }
            auto* window = new TTestWindow(&Box);
            window->WindowType = kinds[i];
            window->setWindowTitle(QStringLiteral("W%1").arg(i));
            list.Add(window);
        }
    }
    static std::vector<std::string> Captions(const TfrmSelCalWindow& dialog) {
        std::vector<std::string> captions;
        for (int i = 0; i < dialog.ListBox1->count(); ++i)
            captions.push_back(dialog.ListBox1->item(i)->text().toStdString());
        return captions;
    }

    QScrollArea Box;
};

} // namespace

TEST_F(LensShellSelCalWindow, OnlyStatisticsWindowsAreOfferedAndAnOnlyOneIsChosen) {
    constexpr int none = -1;
    // Kinds are the windows in list order, Listed the captions the dialog should show, and
    // Selected the row it should choose by itself. With exactly one statistics window that is row
    // 0. With two, the user has to decide, so none is preselected.
    const struct {
        const char* Name;
        std::vector<int> Kinds;
        std::vector<std::string> Listed;
        int Selected; // row preselected, -1 none
    } cases[] = {
        {"no windows", {}, {}, -1},
        {"no statistics window", {TFormRUI::wtSpread, TFormRUI::wtGraph, TFormRUI::wtAlarmSpread}, {}, -1},
        {"one among others", {TFormRUI::wtGraph, TFormRUI::wtStatistic, TFormRUI::wtSpread}, {"W1"}, 0},
        {"two", {TFormRUI::wtStatistic, TFormRUI::wtGraph, TFormRUI::wtStatistic}, {"W0", "W2"}, -1},
        {"an empty entry is passed over", {none, TFormRUI::wtStatistic}, {"W1"}, 0},
        {"other kind numbers", {5, 4, 6, TFormRUI::wtStatistic}, {"W3"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmSelCalWindow dialog;
        TTList<TFormRUI*> windows;
        Windows(windows, c.Kinds);
        dialog.FillFrom(windows);
        EXPECT_EQ(Captions(dialog), c.Listed);
        EXPECT_EQ(dialog.ListBox1->currentRow(), c.Selected);
        // The pointer starts as something other than null, so the nullptr expectations below prove
        // that Choice clears it. Had it started as nullptr, a Choice that left it alone would pass
        // as well.
        TFormRUI* chosen = reinterpret_cast<TFormRUI*>(&dialog);
        const TfrmSelCalWindow::TChoice choice = dialog.Choice(&chosen);
        // with nothing to choose "New Window" comes ticked, so that OK makes one
        EXPECT_EQ(dialog.cbxNewWindow->isChecked(), c.Listed.empty());
        // The three branches follow from the list alone: an empty list means a new window, a list
        // without a preselected row means nothing chosen, and a preselected row means that window.
        if (c.Listed.empty()) {
            EXPECT_EQ(choice, TfrmSelCalWindow::TChoice::NewWindow);
            EXPECT_EQ(chosen, nullptr);
        } else if (c.Selected < 0) {
            EXPECT_EQ(choice, TfrmSelCalWindow::TChoice::Nothing);
            EXPECT_EQ(chosen, nullptr);
        } else {
            EXPECT_EQ(choice, TfrmSelCalWindow::TChoice::Window);
            ASSERT_NE(chosen, nullptr);
            // The title ties the chosen pointer to the listed row, so a mix-up between list rows
            // and positions in the window list would show. In "other kind numbers" row 0 has to
            // lead to the window at position 3.
            EXPECT_EQ(chosen->windowTitle().toStdString(), c.Listed[size_t(c.Selected)]);
        }
    }
}

TEST_F(LensShellSelCalWindow, TheChoiceIsANewWindowTheSelectedOneOrNothing) {
    // Select counts rows of the dialog, not positions in the window list. The spreadsheet at
    // position 1 isn't offered, so row 1 is "W2".
    const struct {
        const char* Name;
        bool NewWindow;
        int Select; // row the user selects, -1 none
        bool Deselect;
        TfrmSelCalWindow::TChoice Choice;
        const char* Window;
    } cases[] = {
        {"nothing selected", false, -1, false, TfrmSelCalWindow::TChoice::Nothing, nullptr},
        {"the second selected", false, 1, false, TfrmSelCalWindow::TChoice::Window, "W2"},
        {"the first selected", false, 0, false, TfrmSelCalWindow::TChoice::Window, "W0"},
        {"selected, then the selection cleared", false, 1, true, TfrmSelCalWindow::TChoice::Nothing, nullptr},
        {"New Window ticked", true, -1, false, TfrmSelCalWindow::TChoice::NewWindow, nullptr},
        {"New Window ticked over a selection", true, 0, false, TfrmSelCalWindow::TChoice::NewWindow, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmSelCalWindow dialog;
        TTList<TFormRUI*> windows;
        // Two statistics windows are used so that FillFrom preselects none and the selection comes
        // from the case alone.
        Windows(windows, {TFormRUI::wtStatistic, TFormRUI::wtSpread, TFormRUI::wtStatistic});
        dialog.FillFrom(windows);
        if (c.Select >= 0)
            dialog.ListBox1->setCurrentRow(c.Select);
        // clearSelection leaves the list's current row where it was, at row 1 in this case. Choice
        // must therefore go by the selection; going by the current row would still return "W2"
        // here.
        if (c.Deselect)
            dialog.ListBox1->clearSelection();
        // The box is set last and for every case, so the result doesn't rest on the state FillFrom
        // left it in. A ticked box wins over a selected row.
        dialog.cbxNewWindow->setChecked(c.NewWindow);
        TFormRUI* chosen = nullptr;
        EXPECT_EQ(dialog.Choice(&chosen), c.Choice);
        if (c.Window) {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->windowTitle().toStdString(), c.Window);
        } else {
            EXPECT_EQ(chosen, nullptr);
        }
    }
}

TEST_F(LensShellSelCalWindow, RefillingForgetsTheFormerWindows) {
    TfrmSelCalWindow dialog;
    TTList<TFormRUI*> first;
    Windows(first, {TFormRUI::wtStatistic, TFormRUI::wtStatistic});
    dialog.FillFrom(first);
    // Row 1 is chosen on purpose: it no longer exists after the second filling, so a selection or
    // window list carried over would show.
    dialog.ListBox1->setCurrentRow(1);
    TTList<TFormRUI*> second;
    Windows(second, {TFormRUI::wtStatistic});
    dialog.FillFrom(second);
    EXPECT_EQ(Captions(dialog), std::vector<std::string>{"W0"});
    TFormRUI* chosen = nullptr;
    EXPECT_EQ(dialog.Choice(&chosen), TfrmSelCalWindow::TChoice::Window);
    // Both fillings contain a window titled "W0", so the caption can't tell them apart. Only the
    // pointer shows that the choice leads to the new list's window.
    EXPECT_EQ(chosen, second[0]);
}

TEST_F(LensShellSelCalWindow, OkAcceptsAndCancelOrEscapeRejects) {
    // The keys are sent to the dialog itself, not to a button. QDialog answers Return by clicking
    // its default button and Escape by rejecting.
    const struct {
        const char* Name;
        std::function<void(TfrmSelCalWindow*)> Answer;
        int Result;
    } cases[] = {
        {"OK", [](TfrmSelCalWindow* d) { d->btnOk->click(); }, QDialog::Accepted},
        {"Return", [](TfrmSelCalWindow* d) { QTest::keyClick(d, Qt::Key_Return); }, QDialog::Accepted},
        {"Cancel", [](TfrmSelCalWindow* d) { d->btnCancel->click(); }, QDialog::Rejected},
        {"Escape", [](TfrmSelCalWindow* d) { QTest::keyClick(d, Qt::Key_Escape); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmSelCalWindow dialog;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Calulate Viewer");
        // The answer has to be arranged before exec, which doesn't return until the dialog is
        // closed. The lambda may refer to c because it runs during that call.
        WhenModal(QStringLiteral("frmSelCalWindow"),
                  [&](QWidget* modal) { c.Answer(static_cast<TfrmSelCalWindow*>(modal)); });
        EXPECT_EQ(dialog.exec(), c.Result);
    }
}

} // namespace lens
