// The KTR-9 tests' fixture: the road with the control window bound to the device, the simulator's
// log taken command by command, raw texts with their replies, and the next message box answered.
#pragma once
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <mutex>

#include "../common/QVTestApp.h"
#include "ClsProgramTree.h"
#include "ClsValueList.h"
#include "DAQData.h"
#include "FormControl.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "HostKit.h"
#include "Ktr9Road.h"
#include "QVFormat.h"

// What one raw text's reply was.
class TReply {
public:
    TIOWriteResult Closure() { return MakeClosure<TIOWriteResult, &TReply::Heard>(this); }
    void Heard(int status, int, const QVariant& value) {
        std::lock_guard lock(Guard);
        Status = status;
        Text.clear();
        const QVariantList items = value.toList();
        for (int i = 1; i < items.size(); ++i)
            Text += char(items[i].toInt());
        Done = true;
    }
    bool Wait() {
        return WaitUntil([this] {
            std::lock_guard lock(Guard);
            return Done;
        });
    }
    std::string Line() {
        std::lock_guard lock(Guard);
        return Text;
    }

private:
    std::mutex Guard;
    bool Done = false;
    int Status = 0;
    std::string Text;
};

// The step editor's grid as the user works it: rows selected, lists opened and picked with the
// mouse, texts typed with Enter, editors double-clicked; the grid's work after each done.
struct TGridUser {
    TClsValueList* Grid;
    static void Settle() {
        for (int n = 0; n < 3; ++n)
            QApplication::processEvents();
    }
    void Select(int i) const {
        Grid->SetItemIndex(i);
        Grid->repaint();
        QApplication::processEvents();
    }
    QLineEdit* Edit() const { return Grid->findChild<QLineEdit*>("edtValue"); }
    // Row i's text typed into the grid's editor and Enter.
    void Commit(int i, const std::string& value) const {
        Select(i);
        QLineEdit* edit = Edit();
        ASSERT_TRUE(edit && edit->isVisible()) << "row " << i;
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(value));
        QTest::keyClick(edit, Qt::Key_Return);
        Settle();
    }
    // Entry item of row i's list, picked with the mouse from the grid's drop-down list.
    void Pick(int i, int item) const {
        Select(i);
        auto* button = Grid->findChild<QToolButton*>("btnValue");
        ASSERT_TRUE(button && button->isVisible()) << "row " << i;
        QTest::mouseClick(button, Qt::LeftButton);
        auto* list = Grid->findChild<QListWidget*>("lbxList");
        ASSERT_TRUE(list && Grid->IsListShowing()) << "row " << i;
        ASSERT_LT(item, list->count());
        list->scrollToItem(list->item(item));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(item)).center());
        Settle();
    }
    // Row i's editor double-clicked: a list row moves to its next entry.
    void DoubleClick(int i) const {
        Select(i);
        QLineEdit* edit = Edit();
        ASSERT_TRUE(edit && edit->isVisible()) << "row " << i;
        QTest::mouseDClick(edit, Qt::LeftButton);
        Settle();
    }
};

class Ktr9CoreFixture {
public:
    explicit Ktr9CoreFixture(const std::string& model, TKtr9Road::TPortKind kind = TSerialPlayRig::pkSerial)
        : road(std::make_unique<TKtr9Road>(model, kind)) {
        if (!road->Ready())
            return;
        // As the main window does once the node is connected and selected.
        road->Device->NotifyCommState(3);
        road->Manager.GetSelectUnit(1, road->Link);
        form.setLocals(&road->Texts, "");
        form.setMotionBase(road->Device);
        form.activate(true);
        form.show(true);
        form.resize(form.sizeHint());
        road->SetRow(35, "1");
        road->SetRow(36, "1");
        road->SetRow(35 + 47, "1");
        road->SetRow(36 + 47, "1");
    }
    TVX_DeviceKTR_9& Device() { return *road->Device; }

    // The commands heard from the cursor on until one equal to line (bounded); the cursor moves past it.
    std::vector<std::string> Take(const std::string& line) {
        std::vector<std::string> got;
        const bool found = WaitUntil(
            [&] {
                road->Log();
                for (; cursor < road->Heard.size(); ++cursor) {
                    const std::string& l = road->Heard[cursor];
                    if (CommandOf(l) == "STA")
                        continue;
                    got.push_back(CommandOf(l));
                    kept.push_back(l);
                    if (CommandOf(l) == line) {
                        ++cursor;
                        return true;
                    }
                }
                return false;
            },
            30000); // what a loaded machine always meets
        if (!found)
            got.push_back("(no " + line + ")");
        return got;
    }
    // A raw text through the device's own write path, and its reply.
    std::string Ask(const std::string& text) {
        TReply reply;
        if (!Device().SendCommand(text, reply.Closure(), 2000) || !reply.Wait())
            return "(no reply)";
        Take(text.substr(0, text.size() - 1));
        return reply.Line();
    }
    // A raw text whose reply the unit drops (SET, PRG, EDP, HOM, OGE, ...), sent as the device sends
    // such texts, without a wait for a reply; true once the controller heard it.
    bool Tell(const std::string& text) {
        const std::string line = text.substr(0, text.size() - 1);
        return Device().SendCommand(text, {}, 0) && Take(line).back() == line;
    }
    // The program in memory as the controller stores it: eight hex digits a step.
    std::vector<std::string> Memory(char axis) {
        std::vector<std::string> steps;
        for (int n = 0; n < Device().m_ProgDataList.count; ++n) {
            const TVX_DeviceKTR_9::TProgData& s = *Device().m_ProgDataList[n];
            uint8_t b[4];
            std::string why;
            Device().EncodeStep(axis == 'X' ? s.XCmd : s.YCmd, axis == 'X' ? s.XParams : s.YParams, b, &why);
            steps.push_back(QVFormat("%02X%02X%02X%02X", b[0], b[1], b[2], b[3]));
        }
        return steps;
    }
    // The program in memory made the controller's as a download leaves it, without a text on the
    // line: the simulator holds it (loaded through its control socket), the device takes it as in
    // step. For the cases that check what comes after a download, not the download.
    bool InStep() {
        if (!road->LoadProgram("X", Memory('X')) ||
            (Device().IsTwoAxis() && !road->LoadProgram("Y", Memory('Y'))))
            return false;
        Device().m_PgmModified = 0;
        Device().m_PgmOnline = 1;
        return true;
    }
    void Output(int item, double value) {
        TDAQData d{};
        d.State = dsValid;
        d.Value = value;
        Device().m_Values.Store(item, d);
    }
    // Answers the next message box with OK and keeps its text in *text.
    static void AnswerNextMessage(std::shared_ptr<std::string> text) {
        OnNextModal([text](QWidget* modal) {
            if (auto* box = qobject_cast<TfrmMsg*>(modal)) {
                *text = box->lbMsg->text().toStdString();
                box->done(TfrmMsg::mrOk);
            }
        });
    }

    QApplication* app = TestApp();
    std::unique_ptr<TKtr9Road> road;
    TfrmControl form;
    size_t cursor = 0;
    std::vector<std::string> kept; // the log lines taken, in the simulator's form
};

// The program window bound to the device; its Delete button on rows of X makes a transfer of one
// step write a row (where the transfer's length is not what a case checks).
class TProgramWindow {
public:
    explicit TProgramWindow(Ktr9CoreFixture& f) {
        program.setLocals(&f.road->Texts, "");
        program.setMotionBase(f.road->Device);
        program.activate(true);
        program.show(true);
        program.resize(900, 600);
        program.QWidget::show();
    }
    void Delete(const std::vector<int>& rows) {
        program.vst->SelectRows(rows);
        program.vst->selectionModel()->setCurrentIndex(program.vst->model()->index(rows.front(), 1),
                                                       QItemSelectionModel::NoUpdate);
        program.btnDel->click();
    }
    TfrmProgram program;
};
