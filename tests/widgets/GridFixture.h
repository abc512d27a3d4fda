// A property grid on a shown window, an owner that records every change report and answers as
// the test says, and the helpers to press, click and type.
#pragma once
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include "ClsValueList.h"

// Processes events until the condition holds or the bound passes.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs fn on the first modal dialog of type T that comes up (the grid's colour and font runs).
template <typename T> void OnNextModal(std::function<void(T*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(dialog);
        }
    });
    timer->start();
}

// The texts of a list item's modes, as the grid tests give them.
inline const std::vector<std::string> Modes = {"Off", "On", "Auto"};

struct TReport {
    TPropValue* Sender;
    int Index;
    TPropChangeType Type;
    void* Buff;
    std::string Value; // the item's value at the time of the report
    int ItemIndex;
};

// The owner of a property page: builds the items, answers the grid, deletes its items.
class TOwner {
public:
    ~TOwner() { FreePropList(List); }

    TPropValue* Add(TPropType kind, const std::string& name, const std::string& value = "",
                    std::vector<std::string> choices = {}, int index = -1) {
        auto* item = new TPropValue;
        item->Kind = kind;
        item->SetName(name);
        item->SetValue(value);
        if (!choices.empty())
            item->Choices() = std::move(choices);
        item->ItemIndex = index;
        List.Add(item);
        return item;
    }

    TPropChangeEvent Handler() { return {&TOwner::Answer, this}; }

    static TPropChangeResult Answer(void* self, TPropValue* sender, int index, TPropChangeType type, void* buff) {
        auto* o = static_cast<TOwner*>(self);
        o->Reports.push_back({sender, index, type, buff, sender ? sender->Value : "", sender ? sender->ItemIndex : 0});
        if (o->OnReport)
            return o->OnReport(sender, type, buff);
        auto it = o->Answers.find(type);
        return it == o->Answers.end() ? crSuccess : it->second;
    }

    int CountOf(TPropChangeType type) const {
        int n = 0;
        for (const auto& r : Reports)
            n += r.Type == type;
        return n;
    }

    TPropList List;
    std::map<TPropChangeType, TPropChangeResult> Answers;
    std::function<TPropChangeResult(TPropValue*, TPropChangeType, void*)> OnReport;
    std::vector<TReport> Reports;
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host = std::make_unique<QWidget>();
        Host->resize(320, 240);
        Other = new QLineEdit(Host.get());
        Other->setGeometry(0, 220, 320, 20);
        Grid = new TClsValueList(Host.get());
        Grid->setGeometry(0, 0, 320, 216);
        Grid->OnChangeProp = Owner.Handler();
        Grid->OnChange = [this](QObject*) { ++Changes; };
        Host->show();
        QApplication::setActiveWindow(Host.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    }

    void TearDown() override {
        Grid->Clear();
        Host.reset();
    }

    void Show() {
        Grid->SetItem(&Owner.List, true);
        Settle();
    }

    // Paints now, so the editors of the selected row are set up.
    void Settle() {
        Grid->repaint();
        QCoreApplication::processEvents();
    }

    QLineEdit* Edit() const { return Grid->findChild<QLineEdit*>("edtValue"); }
    QLineEdit* MaskEdit() const { return Grid->findChild<QLineEdit*>("edtMask"); }
    QToolButton* Button() const { return Grid->findChild<QToolButton*>("btnValue"); }
    QCheckBox* CheckBox() const { return Grid->findChild<QCheckBox*>("chkValue"); }
    QListWidget* ListBox() const { return Grid->findChild<QListWidget*>("lbxList"); }
    QWidget* Popup() const { return Grid->findChild<QWidget*>("QZPopupForm"); }

    // The top of a shown row on screen.
    int Top(int shownRow) const { return shownRow * Grid->RowHeight() - Grid->ScrollOffset(); }
    QPoint NameCell(int shownRow) const { return {Grid->MarginWidth() + 20, Top(shownRow) + 9}; }
    QPoint ValueCell(int shownRow) const { return {Grid->DividerPos() + 40, Top(shownRow) + 9}; }

    void Click(const QPoint& p) { QTest::mouseClick(Grid, Qt::LeftButton, {}, p); }
    void Select(int index) {
        Grid->SetItemIndex(index);
        Settle();
    }
    void Type(const QString& text) {
        Edit()->selectAll();
        QTest::keyClicks(Edit(), text);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(Edit()->isHidden() ? MaskEdit() : Edit(), key, mods);
    }
    // Clicks row r of the open choice list.
    void PickInList(int r) {
        QListWidget* list = ListBox();
        ASSERT_TRUE(Grid->IsListShowing());
        const QRect cell = list->visualItemRect(list->item(r));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    TOwner Owner;
    std::unique_ptr<QWidget> Host;
    QLineEdit* Other = nullptr;
    TClsValueList* Grid = nullptr;
    int Changes = 0;
};
