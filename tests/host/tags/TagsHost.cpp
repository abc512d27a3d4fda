/*
 * Builds a working tag list, I/O list and device tree in a program folder of the test's own, and
 * drives them as a user would. The constructor first places definitions and probe views on disk,
 * then creates the panels and lists and joins them through THostWiring; the destructor takes them
 * apart in a fixed order. Tests add a device, find its units and channels by record, and turn a
 * channel into a tag by a double-click in the I/O list. Callbacks from the tag list end in
 * counters and lists that the tests read. The fixture keeps the folder alive for as long as the
 * host, and the free functions at the end answer message boxes and take or measure pictures.
 */
#include "TagsHost.h"

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClsHostWiring.h"
#include "ClsLocals.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormRegister.h"

namespace fs = std::filesystem;

// A CTest run empties the folder first (the fixture host_kept), not the tests: they run in processes
// of their own, side by side, and one emptying it would take the files another is writing.
std::string KeptTagsFolder() {
    // The static makes the folder once per process. create_directories accepts a folder that
    // already exists, so processes running side by side do not disturb each other.
    static const std::string folder = [] {
        const fs::path path = fs::path(QV_KEPT_DIR) / "tags";
        fs::create_directories(path);
        return path.string();
    }();
    return folder;
}

namespace {
// Copies the tests' definitions into the program folder, their icons made as the tree's tests do.
void PlaceDefinitions(TSystemFolder& folder) {
    // Each definition with an icon gets its own colour, stepped before use: the first is 0xC04020
    // + 0x103020 = 0xD07040. Directory order is unspecified, so which file gets which colour is
    // not fixed.
    unsigned colour = 0xC04020;
    for (const fs::directory_entry& e : fs::directory_iterator(QV_TAGS_DATA_DIR "/Device")) {
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        // The placeholder is six characters long, and only its first occurrence is replaced. Files
        // without it are copied unchanged.
        if (const size_t at = content.find("@ICON@"); at != std::string::npos)
            content.replace(at, 6, TSystemFolder::IconText(colour += 0x103020));
        std::ofstream(folder.Device(e.path().filename().string())) << content;
    }
}

TSystemFolder& Prepared(TSystemFolder& folder, const std::vector<std::string>& views) {
    PlaceDefinitions(folder);
    for (const std::string& view : views) {
        const fs::path link = folder.Path() + "/Plugin/" + view + ".rpu";
        // symlink_status looks at the link itself, not its target, so a link whose target is gone
        // still counts as present. create_symlink would throw on a name already in use.
        if (!fs::exists(fs::symlink_status(link)))
            fs::create_symlink(QV_HOST_PROBE_DIR "/Plugin/" + view + ".rpu", link);
    }
    return folder;
}
} // namespace

// System is the first member, so the comma expression in its initializer runs before any other
// part of the host is built. The files are therefore in place when System is constructed; the
// empty string is only the argument it receives.
TTagsHost::TTagsHost(TSystemFolder& folder, const std::vector<std::string>& views)
    : System((Prepared(folder, views), std::string())) {
    Panels = std::make_unique<TPinzHost>(folder.Path());
    Caption = new QLineEdit(Panels->Grid->parentWidget());
    Caption->setObjectName("edtCaption");
    Caption->setReadOnly(true);
    // Index 0 puts the caption above everything already in the panel's layout.
    static_cast<QVBoxLayout*>(Panels->Grid->parentWidget()->layout())->insertWidget(0, Caption);
    Panels->StatusPanel->setMinimumHeight(22);
    RunUI = std::make_unique<TRunUI>(Panels->Main.get(), std::string(), true);
    RunUI->RuiBox = Panels->MainBox;
    IOList = std::make_unique<TfrmIOList>();
    Tags_ = std::make_unique<TfrmDAQList>();

    TClsLocals& locals = *System.Locals;
    TfrmMySystem& tree = *System.Tree;
    // The list gets the address and not the value, so a test can change RunMode later. Tags_ is
    // destroyed in the destructor body, before this member goes away.
    Tags_->SetRunModePtr(&RunMode);
    THostWiring::Views(RunUI.get(), &tree, Tags_.get(), nullptr);
    THostWiring::SharePanel({Panels->Grid, Caption, Panels->StatusPanel}, &tree, Tags_.get(), nullptr);
    Tags_->SetLocals(locals.Texts(lsDAQList));
    Tags_->SetMessages(&System.Log.Sender);
    IOList->SetLocals(locals.Texts(lsIOList));
    THostWiring::TreeAndLists(tree, *Tags_, *IOList);
    THostHandlers host;
    host.ProjectChanged = MakeClosure<TTagChangedEvent, &TTagsHost::OnTagChanged>(this);
    host.DelDAQSource = MakeClosure<TDelDAQSourceEvent, &TTagsHost::OnDelDAQSource>(this);
    THostWiring::Handlers(host, nullptr, Tags_.get(), nullptr);
    // Counted on their way to the I/O list.
    Tags_->OnTagsChanged = MakeClosure<TTagChangedEvent, &TTagsHost::OnTagsChanged>(this);
    // A test sets Permit to false to see how the list behaves when the right is refused.
    Tags_->OnUserRight = MakeClosure<TUserRightEvent, &TTagsHost::OnUserRight>(this);
}

TTagsHost::~TTagsHost() {
    // As the main window closes: the lists let go of the records before the tree frees them.
    if (System.Tree)
        System.Tree->ShowConnectProgress(false);
    // The explicit resets matter because System, as the first member, would otherwise be destroyed
    // last, and the tree would outlive the panels and the RunUI it was wired to.
    Tags_.reset();
    IOList.reset();
    System.Tree.reset();
    RunUI.reset();
    Panels.reset();
}

void TTagsHost::OnTagChanged(void*) {
    ++TagChanged;
}

void TTagsHost::OnTagsChanged(void* sender) {
    ++TagsChanged;
    IOList->RefreshFilter(sender);
}

void TTagsHost::OnDelDAQSource(TLinkIOData* source) {
    DeletedSources.push_back(source);
}

bool TTagsHost::OnUserRight(int) {
    return Permit;
}

TLinkData* TTagsHost::AddDevice(const std::string& product, int pathMode,
                                std::initializer_list<const char*> units) {
    TTList<TDAQUseUnit> list;
    for (const char* name : units)
        list.Add({name, -1});
    TLinkData* item = System.Item(product);
    // ASSERT needs a function returning void, so an unknown product is recorded with EXPECT and
    // null is returned. The caller has to check the result.
    EXPECT_NE(item, nullptr) << product << " is not in the library";
    return item ? System.Tree->AddDevice(item, pathMode, &list) : nullptr;
}

TSystemNode* TTagsHost::Node(const TLinkData* record) const {
    return record ? TSystemTreeModel::Handle(record->Node) : nullptr;
}

TLinkData* TTagsHost::Unit(const TLinkData* device, int index) const {
    TSystemNode* node = Node(device);
    // An index outside the children gives null, as does a null device. AddMeter relies on this
    // when it asks a one-unit meter for its second unit.
    return node && index >= 0 && index < static_cast<int>(node->Children.size())
               ? node->Children[static_cast<size_t>(index)]->Data
               : nullptr;
}

TIODeviceRow* TTagsHost::DeviceRow(const TLinkData* device) const {
    return IOList->Model().FindDevice(device);
}

TIOChannelRow* TTagsHost::Channel(const TLinkData* device, const std::string& source) const {
    // Channels without an I/O are passed over, and the first one with the wanted source wins. An
    // unknown device ends in null like an unknown source.
    if (TIODeviceRow* row = DeviceRow(device))
        for (const auto& c : row->Channels)
            if (c->IO && c->IO->SourceName == source)
                return c.get();
    return nullptr;
}

void TTagsHost::DoubleClick(TIOChannelRow* channel) {
    QTreeView* view = IOList->vst;
    const QModelIndex index = IOList->Model().IndexOf(channel);
    // vstDblClick takes no index, so the row must be made current first. The parent is expanded
    // beforehand so that the row can be scrolled into view.
    view->expand(index.parent());
    view->scrollTo(index);
    view->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    IOList->vstDblClick();
}

TTagRow* TTagsHost::Tag(const TLinkData* device, const std::string& source) {
    TIOChannelRow* channel = Channel(device, source);
    EXPECT_NE(channel, nullptr) << source;
    if (!channel)
        return nullptr;
    DoubleClick(channel);
    // The tag row is read from the I/O after the double-click, since that is what creates the
    // link. It is null if the list added no tag.
    return channel->IO ? static_cast<TTagRow*>(channel->IO->TagRow) : nullptr;
}

std::vector<TTagRow*> TTagsHost::TagRows(int group) const {
    // The pointers are borrowed from the model, which owns the rows, so they must not be used
    // after a row has been removed.
    std::vector<TTagRow*> rows;
    for (const auto& row : Tags_->Model().Rows(group))
        rows.push_back(row.get());
    return rows;
}

std::string TTagsHost::Cell(const TTagRow* row, int column) const {
    return Tags_->Model().CellText(*row, column);
}

bool TTagsHost::Connect() {
    TfrmMySystem& tree = *System.Tree;
    if (!tree.ShowConnectProgress(true))
        return false;
    Tags_->SetConnect(true);
    IOList->SetConnect(true);
    const auto connected = [&] {
        // Nodes without a record, a name or a connect state have nothing to wait for and are
        // passed over. One remaining node whose state is not 1 ends this round, and WaitUntil
        // tries again.
        for (TSystemNode* n : tree.Model().AllNodes())
            if (n->Data && !n->Data->Name.empty() && n->Data->ConnectState &&
                LinkLoad(n->Data->ConnectState) != 1)
                return false;
        // Reached only when every node that counts has state 1; the tree's own progress then has
        // the last word.
        return tree.UpdateConnectProgress();
    };
    return WaitUntil(connected);
}

void TTagsHost::Disconnect() {
    System.Tree->ShowConnectProgress(false);
    Tags_->SetConnect(false);
    IOList->SetConnect(false);
}

// ---- fixture

void TagsTest::SetUp() {
    KeptTagsFolder();
    // The host works on this folder, so the folder is created first and, in TearDown, released
    // last.
    Folder = std::make_unique<TSystemFolder>();
    Host = std::make_unique<TTagsHost>(*Folder, Views());
}

::testing::AssertionResult TagsTest::AddMeter(std::initializer_list<const char*> units) {
    Meter = Host->AddDevice("Tag Meter", 1, units);
    TM1 = Host->Unit(Meter, 0);
    TM2 = Host->Unit(Meter, 1);
    // The second unit is demanded only if it was asked for: {"TM1"} passes with TM2 null, while
    // two names require both records.
    if (!Meter || !TM1 || (units.size() > 1 && !TM2))
        return ::testing::AssertionFailure() << "the meter and its units";
    return ::testing::AssertionSuccess();
}

void TagsTest::TearDown() {
    Host.reset();
    Folder.reset();
}

void AnswerNextBox(bool ok) {
    // ok is captured by value because the handler runs after this function has returned.
    OnNextModal([ok](QWidget* modal) {
        auto* box = qobject_cast<TfrmMsg*>(modal);
        ASSERT_NE(box, nullptr) << "a message box";
        (ok ? box->btnOk : box->btnCancel)->click();
    });
}

std::string SaveShot(QWidget& widget, const std::string& name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const std::string path = std::string(QV_SCREENSHOT_DIR) + "/" + name;
    // Pending layout and paint events are handled first, so that the picture shows the widget's
    // current state.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
    return path;
}

int CountPixels(const QImage& image, const QRect& region, const QColor& colour, int tolerance) {
    int n = 0;
    // Clipping to the picture keeps pixelColor within its bounds. A region wholly outside leaves
    // an empty rectangle, so the loops do not run and the result is 0.
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limit is inclusive for each channel: with tolerance 24, a red of 192 accepts 168
            // to 216. The comparison adds 1 or 0 to the count.
            n += std::abs(c.red() - colour.red()) <= tolerance &&
                 std::abs(c.green() - colour.green()) <= tolerance &&
                 std::abs(c.blue() - colour.blue()) <= tolerance;
        }
    return n;
}
