/*
 * Searches serial ports for devices by trying the ticked models, ports, baud rates, parities and
 * nodes one job at a time, then hands the finds over through FAddDevice. btnSearchClick builds
 * FJobs; StartStep opens the port and starts a worker thread that sends the request and waits.
 * StepEnded, queued back to the window's thread, closes the port and reads the answer, and
 * TimerNextTimer books the result and starts the next step. FLock guards what the threads share:
 * FAnswer, FSignalled and FStopStep.
 */
#include "FormSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>

#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVPaths.h"
#include "_HPinDevice.h"

namespace {

// LoadPortPlugin passes this name through PINZ_LibraryName before it looks for the file in the
// Plugin folder.
constexpr const char* PortPluginFile = "QVportLink.dll";
constexpr int PortNodeType = 5;
// Texts of the window where the language file has none of its own.
constexpr const char* NoPluginText =
    "The RS-232 port plug-in (Plugin/QVportLink.so) is missing: no port can be searched.";

// Selects the entry of a choice row by its text (the first entry when it is not listed).
void SelectChoice(TPropValue* row, const std::string& text) {
    // Position 0 stands both for a match at the top and for no match, so a caller cannot tell from
    // the row that its text was missing.
    int position = 0;
    if (row->List) {
        const auto found = std::find(row->List->begin(), row->List->end(), text);
        if (found != row->List->end())
            position = int(found - row->List->begin());
    }
    row->ItemIndex = position;
    if (row->List && position < int(row->List->size()))
        row->SetValue((*row->List)[size_t(position)]);
}

// Gives null for a missing object, a missing property list or an index past its end, so callers
// test one pointer instead of three conditions. Only the upper bound is tested; the index must not
// be negative.
TPropValue* Row(TPinzQV* object, int index) {
    return object && object->PropList && index < object->PropList->count ? (*object->PropList)[index]
                                                                         : nullptr;
}

} // namespace

TfrmSearch::TfrmSearch(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSearch");
    setWindowTitle("Search");
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    vst = MakeList("vst", "Device", 0);
    vst2 = MakeList("vst2", "Com Port", 1);
    // A port's whole path: ports that differ only at the end stay apart.
    vst2->setTextElideMode(Qt::ElideNone);
    vst2->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    vst2->header()->setStretchLastSection(false);
    vst3 = MakeList("vst3", "Baudrate", 2);
    vst4 = MakeList("vst4", "Node", 3);
    vstParity = MakeList("vstParity", "Parity", 5);
    const std::pair<QTreeWidget*, int> widths[] = {
        {vst, 150}, {vst2, 150}, {vst3, 90}, {vst4, 80}, {vstParity, 80}};
    for (const auto& [list, width] : widths) {
        list->setFixedWidth(width);
        lists->addWidget(list);
    }
    vstResult = new QTreeWidget;
    vstResult->setObjectName("vstResult");
    vstResult->setHeaderLabels({"Search Device"});
    vstResult->setRootIsDecorated(false);
    vstResult->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstResult->setStyleSheet("QTreeWidget { background: silver; }");
    // Long port names scroll rather than cut the model text off.
    vstResult->setTextElideMode(Qt::ElideNone);
    vstResult->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    vstResult->header()->setStretchLastSection(false);
    lists->addWidget(vstResult, 1);
    layout->addLayout(lists, 1);

    auto* bar = new QHBoxLayout;
    lbInfo = new QLabel;
    lbInfo->setObjectName("lbInfo");
    lbInfo->setAlignment(Qt::AlignCenter);
    lbInfo->setWordWrap(true);
    bar->addWidget(lbInfo, 1);
    lbEstimate = new QLabel;
    lbEstimate->setObjectName("lbEstimate");
    bar->addWidget(lbEstimate);
    prgSearch = new QProgressBar;
    prgSearch->setObjectName("prgSearch");
    prgSearch->setRange(0, 1);
    prgSearch->setValue(0);
    prgSearch->setFixedWidth(200);
    bar->addWidget(prgSearch);
    btnSearch = new QPushButton("Search");
    btnSearch->setObjectName("btnSearch");
    btnSearch->setCheckable(true);
    btnOK = new QPushButton("OK");
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel");
    btnCancel->setObjectName("btnCancel");
    btnCancel->setVisible(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    for (QPushButton* b : {btnSearch, btnOK, btnCancel}) {
        b->setMinimumWidth(90);
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    layout->addLayout(bar);
    resize(993, 475);
    if (owner)
        move(owner->geometry().center() - rect().center());

    TimerNext = new QTimer(this);
    TimerNext->setObjectName("TimerNext");
    TimerNext->setInterval(NextStepMs);
    // Single shot, because each step starts the timer itself once it has ended; a repeating timer
    // could fire in the middle of the next step.
    TimerNext->setSingleShot(true);
    connect(TimerNext, &QTimer::timeout, this, [this] { TimerNextTimer(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it fills the lists and sets the label and the button, which must all
    // exist by now.
    InitSearchLists();
}

TfrmSearch::~TfrmSearch() {
    // The step and the port's reader end before the port object is freed and its library unloaded.
    FClosing = true;
    // Stopping the timer first keeps a new step from starting while the current one is being wound
    // up.
    TimerNext->stop();
    if (FWorker.joinable()) {
        EndStepNow();
        FWorker.join();
    }
    // A StepEnded call still queued for this window is dropped with it, so the port of a running
    // step has to be closed here.
    if (FStepRunning) {
        ClosePort();
        FStepRunning = false;
    }
    vstResult->clear();
    FreePortPlugin();
    ClearSearchLists();
}

QTreeWidget* TfrmSearch::MakeList(const char* name, const char* title, int tag) {
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setProperty("Tag", tag);
    list->setHeaderLabels({title});
    list->setRootIsDecorated(false);
    list->header()->setSectionsClickable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Changes made by code raise itemChanged as well as the user's clicks, which is why the
    // methods that fill, tick or colour rows block the list's signals first.
    connect(list, &QTreeWidget::itemChanged, this,
            [this, list](QTreeWidgetItem*, int) { OnListChecked(list); });
    connect(list->header(), &QHeaderView::sectionClicked, this, [this, list](int) { OnHeaderClick(list); });
    return list;
}

std::vector<QTreeWidget*> TfrmSearch::MarkLists() const {
    return {vst, vst2, vst3, vst4, vstParity};
}

// The fallback serves only when no text list is set or the number is out of range. An entry that
// exists but is empty comes back empty.
std::string TfrmSearch::Text(int n, const char* fallback) const {
    return FTexts && n >= 0 && n < FTexts->count ? (*FTexts)[n] : std::string(fallback);
}

void TfrmSearch::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    // Only the pointer is kept, and Text reads through it later, for example when a search starts
    // or stops. The list must stay alive as long as this window uses it.
    FTexts = texts;
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    btnOK->setText(QString::fromStdString(Text(66, "OK")));
    btnCancel->setText(QString::fromStdString(Text(67, "Cancel")));
    const QString search = QString::fromStdString(Text(87, "Search"));
    // During a search the button carries the stop caption, which a change of language must not
    // overwrite; btnSearchClick and TimerNextTimer put the search caption back later.
    if (!btnSearch->isChecked())
        btnSearch->setText(search);
    setWindowTitle(search);
    const auto title = [this](QTreeWidget* list, int entry, const char* design) {
        list->setHeaderLabels({QString::fromStdString(Text(entry, design))});
    };
    title(vst, 11, "Device");
    title(vst2, 142, "Com Port");
    title(vst3, 143, "Baudrate");
    title(vst4, 144, "Node");
    title(vstParity, 368, "Parity");
    title(vstResult, 145, "Search Device");
    UpdateEstimate();
}

// ---- lists

void TfrmSearch::InitSearchLists() {
    FRepeat = 0;
    if (!LoadPortPlugin(PortPluginFile))
        ShowInfo(NoPluginText, true);
    // The port texts are read once, after the plug-in has loaded. A job's port number is an index
    // into this copy, so it keeps its meaning when the plug-in's own list changes. Without a
    // plug-in the copy is empty and the button stays disabled.
    FPorts = PortTexts();
    FillLists();
    FitPortList();
    btnSearch->setEnabled(FPort != nullptr);
    UpdateEstimate();
}

void TfrmSearch::FitPortList() {
    int widest = 0;
    for (int i = 0; i < vst2->topLevelItemCount(); ++i)
        widest = std::max(widest, vst2->fontMetrics().horizontalAdvance(vst2->topLevelItem(i)->text(0)));
    // The check box, the margins and a scroll bar's room.
    vst2->setFixedWidth(std::clamp(widest + 60, 150, 360));
}

void TfrmSearch::UpdateEstimate() {
    // Unlike Text alone, this also falls back when the entry exists but is empty, so the label
    // does not go blank.
    const auto text = [this](int entry, const char* otherwise) {
        const std::string t = Text(entry, otherwise);
        return QString::fromStdString(t.empty() ? otherwise : t);
    };
    // During a search the label counts from FProgress: with 12 jobs and FProgress 0 it shows try 1
    // of 12, and the time left takes account of the repeats already made. Otherwise the ticks are
    // turned into a trial job list just to count and time it; FJobs is left alone.
    if (btnSearch->isChecked() && FProgress < int(FJobs.size())) {
        const int64_t left = SearchTimeMs(FJobs, size_t(FProgress), FRepeat, StepWaitMs, NextStepMs);
        lbEstimate->setText(text(TextTryOf, "Try %1 of %2, about %3 left")
                                .arg(FProgress + 1)
                                .arg(FJobs.size())
                                .arg(QString::fromStdString(DurationText(left))));
        return;
    }
    const TSearchMarks marks{Checked(vst), Checked(vst2), Checked(vst3), Checked(vst4), Checked(vstParity)};
    const std::vector<TVXSearchInfo> jobs = BuildSearchJobs(marks);
    lbEstimate->setText(text(TextTries, "%1 tries, about %2")
                            .arg(jobs.size())
                            .arg(QString::fromStdString(
                                DurationText(SearchTimeMs(jobs, 0, 0, StepWaitMs, NextStepMs)))));
}

void TfrmSearch::FillLists() {
    const auto fill = [](QTreeWidget* list, const std::vector<std::string>& rows, bool allChecked) {
        // Each new row's check state would otherwise call OnListChecked, which rebuilds the whole
        // estimate, once per row.
        const QSignalBlocker quiet(list);
        list->setUpdatesEnabled(false);
        list->clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            auto* item = new QTreeWidgetItem(list, {QString::fromStdString(rows[i])});
            item->setToolTip(0, item->text(0));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A list filled without allChecked starts with just its first row ticked. Parity is
            // filled that way, which keeps the default number of jobs down.
            item->setCheckState(0, allChecked || i == 0 ? Qt::Checked : Qt::Unchecked);
        }
        list->setUpdatesEnabled(true);
    };
    using namespace SearchLists;
    fill(vst, {Models, Models + ModelCount}, true);
    fill(vst2, FPorts, true);
    std::vector<std::string> bauds, addresses;
    for (int b : BaudRates)
        bauds.push_back(std::to_string(b));
    // Row i of the node list stands for AddressOf(i), the same conversion StartStep uses to get
    // the unit number from job.Address.
    for (int i = 0; i < AddressCount; ++i)
        addresses.push_back(std::to_string(AddressOf(i)));
    fill(vst3, bauds, true);
    fill(vst4, addresses, true);
    fill(vstParity, {Parities, Parities + ParityCount}, false);
}

// Returns row positions, not texts. They serve as indices into the SearchLists tables and FPorts,
// so the rows must stay in the order in which FillLists added them.
std::vector<int> TfrmSearch::Checked(QTreeWidget* list) const {
    std::vector<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            rows.push_back(i);
    return rows;
}

void TfrmSearch::OnListChecked(QTreeWidget* list) {
    // Looks only at the list that has just changed. btnSearchClick deals with a set of ticks that
    // yields no job.
    btnSearch->setEnabled(FPort && !Checked(list).empty());
    UpdateEstimate();
}

void TfrmSearch::OnHeaderClick(QTreeWidget* list) {
    if (!list->isEnabled() || list->topLevelItemCount() == 0)
        return;
    // The first row decides for the whole list: if it is ticked, all rows are cleared, even those
    // that were already clear; if not, all are ticked.
    const Qt::CheckState state =
        list->topLevelItem(0)->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    {
        const QSignalBlocker quiet(list);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, state);
    }
    // Called once by hand, since the rows were changed with signals blocked; the button and the
    // estimate would otherwise stay as they were.
    OnListChecked(list);
}

void TfrmSearch::SetListsEnabled(bool enabled) {
    for (QTreeWidget* list : MarkLists())
        list->setEnabled(enabled);
}

// While a search runs, the rows of the current job are yellow.
void TfrmSearch::RepaintLists() {
    // With the button up no job is marked and each list gets -1, which matches no row, so the same
    // loop also removes the colour after a stop or at the end.
    const bool mark = btnSearch->isChecked() && FCurrent >= 0 && FCurrent < int(FJobs.size());
    const TVXSearchInfo* job = mark ? &FJobs[size_t(FCurrent)] : nullptr;
    const std::pair<QTreeWidget*, int> rows[] = {{vst, job ? job->Model : -1},
                                                 {vst2, job ? job->Port : -1},
                                                 {vst3, job ? job->Baud : -1},
                                                 {vst4, job ? job->Address : -1},
                                                 {vstParity, job ? job->Parity : -1}};
    for (const auto& [list, current] : rows) {
        // A new background counts as an item change and would otherwise run OnListChecked, which
        // can switch the search button.
        const QSignalBlocker quiet(list);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setBackground(0, i == current ? QBrush(QColor(255, 255, 0)) : QBrush());
    }
}

void TfrmSearch::ShowInfo(const std::string& text, bool error) {
    lbInfo->setStyleSheet(error ? "color: #C00000;" : "");
    lbInfo->setText(QString::fromStdString(text));
}

// These go together: FResults holds indices into FJobs, so results kept after the jobs are cleared
// would point at nothing or at other jobs.
void TfrmSearch::ClearSearchLists() {
    FJobs.clear();
    FResults.clear();
    FModels.clear();
}

// ---- the port plug-in

bool TfrmSearch::LoadPortPlugin(const std::string& file) {
    // Only the program folder's own library, by its full path.
    const std::string path = ProgramFile("Plugin/" + PINZ_LibraryName(file));
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        return false;
    FModule = PINZ_LoadDll(path.c_str(), FEntries);
    if (!FModule)
        return false;
    FPinFile = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    // On failure FPort stays null, and the rest of the window takes that as the sign that no
    // search is possible.
    FPort = FEntries.Create
                ? FEntries.Create(QCoreApplication::instance(), nullptr, PortNodeType, false, nullptr)
                : nullptr;
    if (!FPort) {
        PINZ_FreeDll(FModule);
        return false;
    }
    FPort->SetDynamicID(0);
    // Registers this window as the receiver of the port object's property changes; PortChanged
    // turns the plain pointer back into the window.
    FPort->SetPropChangeResult(TPropChangeEvent{&TfrmSearch::PortChanged, this});
    return true;
}

void TfrmSearch::FreePortPlugin() {
    // The object is deleted through the library's own entry point, which can be called only while
    // the library is loaded.
    if (FPort && FEntries.Delete)
        FEntries.Delete(FPort);
    FPort = nullptr;
    if (FModule)
        PINZ_FreeDll(FModule);
}

// Returns a copy, empty when there is no port row or list, so the caller's texts do not change
// when the plug-in rebuilds its list.
std::vector<std::string> TfrmSearch::PortTexts() const {
    const TPropValue* row = Row(FPort, RowPort);
    return row && row->List ? *row->List : std::vector<std::string>();
}

TPropChangeResult TfrmSearch::PortChanged(void* self, TPropValue* item, int index, TPropChangeType type,
                                          void* buff) {
    return static_cast<TfrmSearch*>(self)->OnPortPropChange(item, index, type, buff);
}

// The port list was rebuilt (a port came or went). The rows of the port list stay as they were
// ticked: a job finds its port in the new list by its text. A port that went away under a running
// step ends the step with a message.
TPropChangeResult TfrmSearch::OnPortPropChange(TPropValue*, int index, TPropChangeType, void*) {
    if (index != -1 || !FPort)
        return crSuccess;
    if (FStepRunning && FPort->Connected != 1 && FCurrent >= 0) {
        const TVXSearchInfo& job = FJobs[size_t(FCurrent)];
        // The message is set before the step is woken, so StepEnded finds it and shows it; a send
        // failure reported later does not replace it.
        FStepError = GetSearchText(job, true, FPorts) + " : the port was lost during the search";
        EndStepNow();
    }
    return crSuccess;
}

// ---- searching

void TfrmSearch::btnSearchClick() {
    // The button is checkable, so its state has already changed when the click arrives: up means
    // the user has just stopped the search.
    if (!btnSearch->isChecked()) {
        // Stopped: a waiting step ends at once; the next-step timer then finds the button up.
        btnSearch->setText(QString::fromStdString(Text(87, "Search")));
        if (FStepRunning) {
            EndStepNow();
            btnSearch->setEnabled(false); // until the step has closed its port
        }
        SetListsEnabled(true);
        RepaintLists();
        UpdateEstimate();
        return;
    }
    TimerNext->stop(); // the pause after a stopped search's last step books nothing of this one
    btnSearch->setText(QString::fromStdString(Text(279, "Stop")));
    prgSearch->setRange(0, 1);
    prgSearch->setValue(0);
    // No job is current while the lists are cleared and rebuilt; code that looks up FJobs by
    // FCurrent tests for a negative value first.
    FCurrent = -1;
    vstResult->clear();
    ClearSearchLists();
    FStepError.clear();
    TSearchMarks marks{Checked(vst), Checked(vst2), Checked(vst3), Checked(vst4), Checked(vstParity)};
    FJobs = BuildSearchJobs(marks);
    for (const TVXSearchInfo& job : FJobs)
        if (job.Model == 0)
            QV_TRACE(0, "TfrmSearch::btnSearchClick", "search %s, com port=%s, bps=%s",
                     SearchLists::Models[0],
                     size_t(job.Port) < FPorts.size() ? FPorts[size_t(job.Port)].c_str() : "",
                     std::to_string(SearchLists::BaudRates[job.Baud]).c_str());
    FProgress = 0;
    if (FJobs.empty()) {
        // Nothing to try: the button comes up again with its caption.
        btnSearch->setChecked(false);
        btnSearch->setText(QString::fromStdString(Text(87, "Search")));
        ShowInfo("Nothing to search: tick at least one model, port, baud rate, parity and node.", true);
        return;
    }
    prgSearch->setRange(0, int(FJobs.size()));
    FCurrent = 0;
    ShowInfo(GetSearchText(FJobs[0], true, FPorts));
    UpdateEstimate();
    SetListsEnabled(false);
    RepaintLists();
    // The models are loaded for the jobs just built and must be in place before the first step,
    // since Recognise matches answers against them.
    FModels = LoadDeviceModels(FindPathNoCase(ProgramFolder(), "Device"), FJobs);
    StartStep();
}

// Sets the port, baud rate and parity for the job and opens the port. On false, error holds the
// reason. The settings are written before Connect is called so that the port is opened with them.
bool TfrmSearch::ConnectPort(const TVXSearchInfo& job, std::string& error) {
    TPropValue* port = Row(FPort, RowPort);
    TPropValue* baud = Row(FPort, RowBaudrate);
    TPropValue* parity = Row(FPort, RowParity);
    if (!port || !baud || !parity) {
        error = "the RS-232 port plug-in has no port settings";
        return false;
    }
    // The ticked row's port, wherever the plug-in's list has it now.
    const std::vector<std::string> now = PortTexts();
    const auto listed = size_t(job.Port) < FPorts.size()
                            ? std::find(now.begin(), now.end(), FPorts[size_t(job.Port)])
                            : now.end();
    if (listed == now.end()) {
        error = "the port is not present";
        return false;
    }
    port->ItemIndex = int(listed - now.begin());
    port->SetValue(*listed);
    SelectChoice(baud, std::to_string(SearchLists::BaudRates[job.Baud]));
    SelectChoice(parity, SearchLists::Parities[job.Parity]);
    try {
        FPort->Connect(nullptr);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the port cannot be opened";
    }
    // The Connected state decides, not the absence of an exception: a Connect that returns quietly
    // without connecting still counts as a failure and gets the general message.
    if (FPort->Connected == 1)
        return true;
    if (error.empty())
        error = "the port cannot be opened";
    return false;
}

// Do not call this with FLock held: closing the port ends its reader, and a reader inside
// OnReadEvent needs that lock to finish.
void TfrmSearch::ClosePort() {
    FPort->SetDelReadEvent(nullptr, MakeClosure<DoNotifyUpdate, &TfrmSearch::OnReadEvent>(this));
    FPort->Disconnect();
}

void TfrmSearch::StartStep() {
    TVXSearchInfo& job = FJobs[size_t(FProgress)];
    FCurrent = FProgress;
    // A job can be tried several times, so what an earlier try left in it is cleared first.
    job.Found = false;
    job.ModelText.clear();
    std::string error;
    if (!ConnectPort(job, error)) {
        FStepError = GetSearchText(job, true, FPorts) + " : " + error;
        QV_TRACE(2, "TfrmSearch::StartStep", "%s", FStepError.c_str());
        ShowInfo(FStepError, true);
        // A port that does not open starts no worker, so StepEnded will not run for this try. The
        // timer is started here instead, and the search goes on with the next try.
        TimerNext->start();
        return;
    }
    QV_TRACE(0, "TfrmSearch::StartStep", "%s", GetSearchText(job, false, FPorts).c_str());
    const bool ascii = job.Model == 0;
    const uint8_t unit = uint8_t(SearchLists::AddressOf(job.Address));
    {
        // The answer buffer and both flags are reset before the read event is attached and the
        // request is sent, so bytes or a stop from the step before cannot end this one.
        std::lock_guard lock(FLock);
        FAnswer.Begin(ascii, unit);
        FSignalled = false;
        FStopStep = false;
    }
    FPort->SetAddReadEvent(nullptr, MakeClosure<DoNotifyUpdate, &TfrmSearch::OnReadEvent>(this));
    FStepRunning = true;
    // Assigning to a std::thread that is still joinable terminates the program, so the worker of
    // the step before must have been joined, as StepEnded does. The new generation number lets
    // StepEnded tell this step's report from an older one.
    FWorker = std::thread(&TfrmSearch::StepWorker, this,
                          ascii ? TSearchAnswer::AsciiRequest() : TSearchAnswer::ModbusRequest(unit), ascii,
                          ++FGeneration);
}

// The worker: sends the request and waits for the answer, the stop or the time-out; after a
// time-out the request goes once more and its answer is awaited as long.
void TfrmSearch::StepWorker(std::vector<uint8_t> request, bool ascii, unsigned generation) {
    const std::string text =
        ascii ? std::string("VER") : TSearchAnswer::Hex(request.data(), int(request.size()));
    bool sendFailed = false;
    // A silent device costs two waits of StepWaitMs. The answer buffer is not reset between them,
    // so a late reply to the first request can still end the second wait.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ascii)
            QV_TRACE(0, "TfrmSearch::StepWorker", attempt ? "Search Tx : %s" : "KTR-9B Search Tx  : %s",
                     text.c_str());
        else
            QV_TRACE(0, "TfrmSearch::StepWorker", "Search Tx : %s", text.c_str());
        if (FPort->SendData(request.data(), int(request.size())) < 0) {
            sendFailed = true;
            break;
        }
        std::unique_lock lock(FLock);
        // The flags are tested before sleeping as well as after waking, so an answer that arrives
        // between SendData and this line is not missed. A stop also ends the wait with true, and
        // the second request is then not sent.
        if (FWake.wait_for(lock, std::chrono::milliseconds(StepWaitMs),
                           [this] { return FSignalled || FStopStep; }))
            break;
        lock.unlock();
        TraceSetPlace(__LINE__, "TfrmSearch::StepWorker", __FILE_NAME__);
        TraceWriteCat(2, 4, "%s, Timeout rx", "Search Unit");
    }
    // The end is queued to the window's thread because StepEnded joins this worker and touches
    // widgets; a thread cannot join itself.
    QMetaObject::invokeMethod(
        this,
        [this, generation, sendFailed] {
            if (sendFailed && generation == FGeneration && FCurrent >= 0 && FStepError.empty())
                FStepError =
                    GetSearchText(FJobs[size_t(FCurrent)], true, FPorts) + " : the request could not be sent";
            StepEnded(generation);
        },
        Qt::QueuedConnection);
}

// Only asks the worker to finish and does not wait for it. The flag is set under the lock the
// worker tests it with, so the wake-up cannot fall between its test and its sleep.
void TfrmSearch::EndStepNow() {
    std::lock_guard lock(FLock);
    FStopStep = true;
    FWake.notify_all();
}

void TfrmSearch::StepEnded(unsigned generation) {
    // A report from an older step, or one that arrives when the step is already over or the window
    // is closing, must not close the port or book anything.
    if (generation != FGeneration || !FStepRunning || FClosing)
        return;
    if (FWorker.joinable())
        FWorker.join();
    ClosePort(); // the reader has ended when the port is closed
    FStepRunning = false;
    TVXSearchInfo& job = FJobs[size_t(FCurrent)];
    Recognise(job);
    if (!FStepError.empty()) {
        QV_TRACE(2, "TfrmSearch::StepEnded", "%s", FStepError.c_str());
        ShowInfo(FStepError, true);
    }
    // A stop disables the button until the port is closed, which is now done.
    btnSearch->setEnabled(true);
    // Started after a stopped step too; TimerNextTimer then sees the button up and does nothing.
    TimerNext->start();
}

// Called with each piece of received data. An answer may come in several pieces, so the worker is
// woken only when Feed returns true.
void TfrmSearch::OnReadEvent(void*, int, int length, const void* data) {
    if (length <= 0 || !data)
        return;
    std::lock_guard lock(FLock);
    if (FAnswer.Feed(static_cast<const uint8_t*>(data), length)) {
        FSignalled = true;
        FWake.notify_all();
    }
}

void TfrmSearch::Recognise(TVXSearchInfo& job) {
    std::lock_guard lock(FLock);
    // After a time-out, a stop or a failed send the answer is usually incomplete, and the job then
    // keeps the cleared Found flag from StartStep.
    if (!FAnswer.Complete())
        return;
    const std::string text = FAnswer.ModelText();
    if (job.Model != 0) {
        QV_TRACE(0, "TfrmSearch::OnReadEvent", "mb rx %d : %s, %d", FAnswer.Count(),
                 TSearchAnswer::Hex(FAnswer.Buffer(), FAnswer.Count()).c_str(), FAnswer.ExpectedLength());
        QV_TRACE(0, "TfrmSearch::OnReadEvent", "find motion model : %d, %s", job.Model, text.c_str());
    }
    RecogniseAnswer(text, job, FModels);
}

void TfrmSearch::TimerNextTimer() {
    TimerNext->stop();
    // With the button up the search was stopped, so the interrupted job is neither booked nor
    // repeated.
    if (!btnSearch->isChecked() || FJobs.empty() || FStepRunning)
        return;
    TVXSearchInfo& job = FJobs[size_t(FProgress)];
    if (job.Found) {
        FResults.push_back(FProgress);
        AddResultRow(FProgress);
        ++FProgress;
        FRepeat = 0;
    } else if (job.Model != 0) {
        ++FProgress;
    } else if (FRepeat >= 3) {
        FRepeat = 0;
        ++FProgress;
    } else {
        ++FRepeat;
    }
    // FProgress now counts the finished jobs, so the bar is full exactly when the test below ends
    // the search.
    prgSearch->setValue(FProgress);
    UpdateEstimate();
    if (FProgress >= int(FJobs.size())) {
        btnSearch->setText(QString::fromStdString(Text(87, "Search")));
        // The button is released before the lists are repainted and the estimate is made, because
        // both read its state to tell a running search from a finished one.
        btnSearch->setChecked(false);
        SetListsEnabled(true);
        RepaintLists();
        UpdateEstimate();
        // The last port failure stays in view once the search has ended.
        if (!FStepError.empty())
            ShowInfo(FStepError, true);
        return;
    }
    FCurrent = FProgress;
    RepaintLists();
    ShowInfo(GetSearchText(FJobs[size_t(FCurrent)], true, FPorts));
    // Cleared only when another step follows, so that a failure in the last one is still there for
    // the closing message above.
    FStepError.clear();
    StartStep();
}

void TfrmSearch::AddResultRow(int job) {
    auto* item = new QTreeWidgetItem(
        vstResult, {QString::fromStdString(GetSearchText(FJobs[size_t(job)], true, FPorts))});
    item->setData(0, Qt::UserRole, job);
}

// ---- hand-over

TLinkData* TfrmSearch::FindLibraryEntry(int model) const {
    if (!FLibrary || !FLibrary->model() || model < 0 || model >= SearchLists::ModelCount)
        return nullptr;
    const QString wanted = QString(SearchLists::Models[model]).toUpper();
    const QAbstractItemModel* library = FLibrary->model();
    for (int g = 0; g < library->rowCount(); ++g) {
        const QModelIndex group = library->index(g, 0);
        for (int d = 0; d < library->rowCount(group); ++d) {
            auto* link =
                static_cast<TLinkData*>(library->index(d, 0, group).data(LinkRecordRole).value<void*>());
            if (link && link->DeviceData &&
                QString::fromStdString(link->DeviceData->ProductName).toUpper().contains(wanted))
                return link;
        }
    }
    return nullptr;
}

void TfrmSearch::btnOKClick() {
    std::vector<const TVXSearchInfo*> results;
    // The pointers refer into FJobs, which must not be changed while the groups are being worked
    // through.
    for (int r : FResults)
        results.push_back(&FJobs[size_t(r)]);
    for (const TSearchGroup& group : GroupSearchResults(results)) {
        TLinkData* entry = FindLibraryEntry(group.Model);
        if (!entry || !FAddDevice) {
            QV_TRACE(2, "TfrmSearch::btnOKClick", "no library entry : %s", SearchLists::Models[group.Model]);
            continue;
        }
        // One call adds a whole group: its node numbers are passed together as texts, so that a
        // single bus can carry several units.
        TTList<TDAQUseUnit> units;
        for (int unit : group.Units)
            units.Add(TDAQUseUnit{std::to_string(unit), 0});
        TLinkData* added = FAddDevice(entry, 0, &units);
        // The port at the top of the new device's chain: above a bus master, or right above a
        // scripted device.
        TLinkData* top = added;
        // Climbs while the parent has a plug-in object of its own. If that leads nowhere, top is
        // still the added device, there is no port above it to set, and the group is left as
        // added.
        while (top && top->Parent && top->Parent->Pinz)
            top = top->Parent;
        if (!top || top == added || !top->Pinz)
            continue;
        TPinzQV* port = top->Pinz;
        TPropValue* portRow = Row(port, RowPort);
        TPropValue* baud = Row(port, RowBaudrate);
        TPropValue* parity = Row(port, RowParity);
        if (!portRow || !baud || !parity)
            continue;
        // The same port as the search's, found by its text in the new object's list.
        int position = group.Port;
        if (portRow->List && size_t(group.Port) < FPorts.size()) {
            const auto found =
                std::find(portRow->List->begin(), portRow->List->end(), FPorts[size_t(group.Port)]);
            if (found != portRow->List->end())
                position = int(found - portRow->List->begin());
        }
        portRow->ItemIndex = position;
        if (portRow->List && size_t(position) < portRow->List->size())
            portRow->SetValue((*portRow->List)[size_t(position)]);
        port->PropertyChange(portRow, RowPort, pcChoicePicked, nullptr);
        // The baud rate is entered as text with no list entry chosen, unlike the port and the
        // parity.
        baud->ItemIndex = -1;
        baud->SetValue(std::to_string(SearchLists::BaudRates[group.Baud]));
        // The parity is a fixed list: its entry is chosen, else the port would open with "none".
        SelectChoice(parity, SearchLists::Parities[group.Parity]);
    }
    accept();
}
