// The grids' in-place cell editor driven through its widgets: text, choice and date cells, the keys
// that end, move on or cancel an edit, focus loss, and the editor's place in column 0.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <map>

#include "ClsPropertyEditLink.h"
#include "HostKit.h"

namespace {

// The tree shows a model of three rows and two columns, while what each cell edits lives in Cells.
// A test fills a record, opens the cell with Edit(), sends keys to the returned widget and then
// compares the record, the tree's current index and whether the editor is gone.
class MotionCellEditor : public ::testing::Test {
protected:
    void SetUp() override {
        Model.setColumnCount(2);
        for (int r = 0; r < 3; ++r)
            Model.appendRow({new QStandardItem(QString("row %1").arg(r)), new QStandardItem});
        Tree.setModel(&Model);
        Tree.setColumnWidth(0, 160);
        Tree.setColumnWidth(1, 200);
        // setItemDelegate() takes no ownership, so the tree is also passed as the parent. The
        // callback looks up with find(), since operator[] would create a record for every cell
        // asked about. The pointers it hands out stay valid when a test adds further cells,
        // because std::map never moves its nodes.
        Tree.setItemDelegate(new TPropertyEditLink(
            &Tree,
            [this](const QModelIndex& i) -> TEditCell* {
                auto it = Cells.find({i.row(), i.column()});
                return it == Cells.end() ? nullptr : &it->second;
            },
            [](const QModelIndex&) {
                return QStringList{"Off", "On"};
            }));
        Tree.resize(420, 160);
        Other.setParent(&Window);
        Tree.setParent(&Window);
        Other.move(0, 170);
        Window.resize(420, 200);
        Window.show();
        Window.activateWindow();
        // The focus steps need an active window. A failure here ends the test before its body
        // runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    // Starts editing the cell; its editor, or null when the cell is not edited.
    QWidget* Edit(int row, int column) {
        const QModelIndex index = Model.index(row, column);
        Tree.setCurrentIndex(index);
        Tree.edit(index);
        return Tree.indexWidget(index);
    }
    // Creates the record when there is none, so even a read through this gives the cell one.
    TEditCell& Cell(int row, int column) { return Cells[{row, column}]; }
    QWidget* EditorOf(int row, int column) const { return Tree.indexWidget(Model.index(row, column)); }
    // Editors are deleted later: the closed one goes once the events have run.
    bool Closed(int row, int column) {
        // No event loop runs in the test body, and processEvents() alone would leave a
        // deleteLater() pending, so the deferred deletes are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !EditorOf(row, column);
    }
    // A fixed day, not the current one, written in the default locale's short format so that the
    // expected strings follow the machine's locale.
    static QString Today() { return QLocale().toString(QDate(2024, 5, 16), QLocale::ShortFormat); }

    bool App = (HostApp(), true); // before the widgets
    // Window is declared before Tree and Other, so they are destroyed first and leave their
    // parent. In the opposite order Window would delete its children, which are members and not
    // heap objects.
    QWidget Window;
    QTreeView Tree;
    QLineEdit Other;
    QStandardItemModel Model;
    std::map<std::pair<int, int>, TEditCell> Cells;
};

TEST_F(MotionCellEditor, ShiftDownStoresTheTextAndMovesOnWhilePlainDownStaysInTheBox) {
    Cell(0, 1) = {TEditCell::ekText, "old", false};
    auto* edit = qobject_cast<QLineEdit*>(Edit(0, 1));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "old");
    // The typed text has to replace "old", not join it.
    edit->selectAll();
    QTest::keyClicks(edit, "new");
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(EditorOf(0, 1), edit) << "plain Down in a text box ends nothing";
    EXPECT_EQ(Tree.currentIndex().row(), 0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(EditorOf(0, 1), edit) << "Enter is the box's own";
    // The focus going elsewhere does not end the edit.
    Other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(EditorOf(0, 1), edit);
    // The box already reads "new" here; the record is written only when the edit ends.
    EXPECT_EQ(Cell(0, 1).Value, "old");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(Closed(0, 1));
    EXPECT_EQ(Cell(0, 1).Value, "new");
    EXPECT_TRUE(Cell(0, 1).Changed);
    EXPECT_EQ(Model.index(0, 1).data().toString(), "new");
    EXPECT_EQ(Tree.currentIndex(), Model.index(1, 1));
    // The same text again leaves the flag as it is, both ways.
    for (bool changed : {true, false}) {
        Cell(1, 1) = {TEditCell::ekText, "same", changed};
        auto* again = qobject_cast<QLineEdit*>(Edit(1, 1));
        ASSERT_TRUE(again);
        // Ctrl moves on just as Shift does, here up from row 1 to row 0.
        QTest::keyClick(again, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_TRUE(Closed(1, 1));
        EXPECT_EQ(Cell(1, 1).Changed, changed);
        EXPECT_EQ(Tree.currentIndex().row(), 0);
    }
    // A text beyond the limit is kept to it.
    Cell(2, 1) = {TEditCell::ekText, "", false};
    auto* longText = qobject_cast<QLineEdit*>(Edit(2, 1));
    ASSERT_TRUE(longText);
    // One insert() replaces 1500 key clicks. The size check below holds only while MaxTextLength
    // is no more than 1500.
    longText->insert(QString(1500, 'x'));
    QTest::keyClick(longText, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Cell(2, 1).Value.size(), TPropertyEditLink::MaxTextLength);
}

TEST_F(MotionCellEditor, ChoiceAndDateCellsMoveOnWithPlainKeysAndShowTheirValue) {
    Cell(0, 1) = {TEditCell::ekChoice, "Auto", false};
    auto* box = qobject_cast<QComboBox*>(Edit(0, 1));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isEditable());
    // "Off" and "On" take indexes 0 and 1, and the foreign value "Auto" is added at 2.
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 2) << "a value outside the list is the last item";
    EXPECT_EQ(box->currentText(), "Auto");
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(EditorOf(0, 1), box) << "with Shift the list takes the key";
    // Read before the box closes and is deleted. Which item Shift+Down leaves selected is not
    // assumed: the flag is expected only if the text differs from "Auto".
    const QString chosen = box->currentText();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_TRUE(Closed(0, 1));
    EXPECT_EQ(Cell(0, 1).Value, chosen);
    EXPECT_EQ(Cell(0, 1).Changed, chosen != "Auto");
    EXPECT_EQ(Tree.currentIndex().row(), 1);

    Cell(1, 1) = {TEditCell::ekDate, Today(), false};
    auto* picker = qobject_cast<QDateEdit*>(Edit(1, 1));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->date(), QDate(2024, 5, 16));
    picker->setDate(QDate(2025, 1, 2));
    QTest::keyClick(picker, Qt::Key_PageUp);
    EXPECT_TRUE(Closed(1, 1));
    EXPECT_EQ(Cell(1, 1).Value, QLocale().toString(QDate(2025, 1, 2), QLocale::ShortFormat));
    EXPECT_TRUE(Cell(1, 1).Changed);
    EXPECT_EQ(Tree.currentIndex().row(), 0);

    // Up on the first row: the key is taken, the edit goes on.
    Cell(0, 1) = {TEditCell::ekChoice, "On", false};
    box = qobject_cast<QComboBox*>(Edit(0, 1));
    ASSERT_TRUE(box);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(EditorOf(0, 1), box);
    // "On" is index 1, so an Up that reached the list would have selected "Off" at index 0.
    EXPECT_EQ(box->currentText(), "On");
    Window.grab().save(QString(QV_SCREENSHOT_DIR) + "/motion_celleditor.png");
}

TEST_F(MotionCellEditor, EscCancelsEveryKindAndCellsWithoutAnEditorStayClosed) {
    const TEditCell cells[] = {{TEditCell::ekText, "text", true},
                               {TEditCell::ekChoice, "On", false},
                               {TEditCell::ekDate, Today(), true}};
    for (const TEditCell& c : cells) {
        SCOPED_TRACE(c.Kind);
        Cell(1, 1) = c;
        QWidget* editor = Edit(1, 1);
        ASSERT_TRUE(editor);
        // Each branch enters something other than the stored value, such as "Off" over "On" or the
        // year 2000 over 2024, so a cancel that still wrote would show. The records start with
        // both flag values, which catches a flag set as well as one cleared.
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText("typed");
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(0);
        else if (auto* picker = qobject_cast<QDateEdit*>(editor))
            picker->setDate(QDate(2000, 1, 1));
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(Closed(1, 1));
        EXPECT_EQ(Cell(1, 1).Value, c.Value);
        EXPECT_EQ(Cell(1, 1).Changed, c.Changed);
        EXPECT_EQ(Tree.currentIndex().row(), 1);
    }
    // No record, kind 0, an unknown kind, a date that is none: no editor.
    Cell(0, 1) = {TEditCell::ekNone, "x", true};
    Cell(1, 1) = {7, "x", false};
    Cell(2, 1) = {TEditCell::ekDate, "not a date", false};
    for (int row : {0, 1, 2})
        EXPECT_FALSE(Edit(row, 1)) << row;
    // This cell was never given a record, so the callback returns null.
    EXPECT_FALSE(Edit(2, 0));
}

TEST_F(MotionCellEditor, ColumnZerosEditorIsNarrowerByTheIndent) {
    Cell(0, 0) = {TEditCell::ekText, "a", false};
    Cell(0, 1) = {TEditCell::ekText, "b", false};
    QWidget* first = Edit(0, 0);
    ASSERT_TRUE(first);
    // The cell's rectangle starts after the indent, so the editor must lose that much to end at
    // the column's edge: with an indentation of 20, 160 - 20 = 140.
    EXPECT_EQ(first->width(), Tree.columnWidth(0) - Tree.indentation());
    EXPECT_EQ(first->geometry().left(), Tree.visualRect(Model.index(0, 0)).left());
    QTest::keyClick(first, Qt::Key_Escape);
    QWidget* second = Edit(0, 1);
    ASSERT_TRUE(second);
    // Column 1 has no indent, so its editor fills all 200 pixels.
    EXPECT_EQ(second->width(), Tree.columnWidth(1));
}

} // namespace
