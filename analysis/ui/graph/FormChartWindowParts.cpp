/*
 * Creates the widgets both chart windows share, stores them in the struct's pointers and connects
 * them in stages that build on one another. BuildChartPane makes the splitter, chart and page bar;
 * BuildLineList needs these, because it adds the list to that splitter and installs filters on the
 * chart. The two connect methods need the list button and the list to exist. Trend options pass
 * between three menu toggles, which the window must have made first, and the ini file. Image
 * commands are routed by tag to a copy or to the caller's save function.
 */
#include "FormChartWindowParts.h"

#include <QAction>
#include <QBoxLayout>
#include <QColorDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsDataSources.h"
#include "ClsGradient.h"
#include "ClsLensTreeView.h"
#include "ClsNodeTreeModel.h"
#include "ClsTrendConfig.h"
#include "ClsWindowWidgets.h"

namespace lens {

QWidget* TChartWindowParts::BuildToolBar(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(23);
    auto* bar = new QHBoxLayout(panel);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(2);
    btnSaveImage = FlatTextButton(panel, "btnSaveImage", QStringLiteral("이미지 저장"));
    btnSetCfg = FlatTextButton(panel, "btnSetCfg", QStringLiteral("그래프 설정"));
    btnShowList = FlatTextButton(panel, "btnShowList", QStringLiteral("리스트"));
    btnShowList->setCheckable(true);
    // Set down before ConnectListButton hooks the toggled signal, so this first change calls no
    // handler.
    btnShowList->setChecked(true);
    LMDSpeedButton1 = FlatTextButton(panel, "LMDSpeedButton1", QStringLiteral("커서 모드"));
    LMDSpeedButton2 = FlatTextButton(panel, "LMDSpeedButton2", QStringLiteral("모두 삭제"));
    btnDelCh = FlatTextButton(panel, "btnDelCh", QStringLiteral("채널 삭제"));
    btnPrint = FlatTextButton(panel, "btnPrint", QStringLiteral("인쇄하기"));
    for (QToolButton* b :
         {btnSaveImage, btnSetCfg, btnShowList, LMDSpeedButton1, LMDSpeedButton2, btnDelCh, btnPrint})
        bar->addWidget(b);
    bar->addStretch(1);
    return panel;
}

void TChartWindowParts::BuildChartPane(QWidget* client, bool vertical, QWidget* underChart) {
    Splitter1 = new QSplitter(Qt::Vertical, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    auto* chartPane = new QWidget(Splitter1);
    // The layout direction decides where sbData lands: right of the chart in a row, below it in a
    // column. The casts give both branches the one pointer type the conditional needs.
    QBoxLayout* chartColumn = vertical ? static_cast<QBoxLayout*>(new QHBoxLayout(chartPane))
                                       : static_cast<QBoxLayout*>(new QVBoxLayout(chartPane));
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(0);
    Chart1 = new TChartPlot(chartPane);
    Chart1->setMinimumHeight(120);
    chartColumn->addWidget(Chart1, 1);
    // Adding it to the layout makes chartPane its parent, so the caller may create underChart
    // without one.
    if (underChart)
        chartColumn->addWidget(underChart);
    sbData = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, chartPane);
    sbData->setObjectName(QStringLiteral("sbData"));
    if (vertical)
        sbData->setFixedWidth(15);
    sbData->hide();
    chartColumn->addWidget(sbData);
    // The chart pane becomes index 0 of the splitter; BuildLineList counts on that when it sets
    // the stretch factor.
    Splitter1->addWidget(chartPane);
}

void TChartWindowParts::BuildLineList(QWidget* client, QBoxLayout* column, TNodeTreeModel* model,
                                      const std::vector<std::pair<QString, int>>& columns, QObject* filter) {
    vst = new TLensTreeView(Splitter1);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setRootIsDecorated(false);
    vst->setDragEnabled(false);
    for (size_t i = 0; i < columns.size(); ++i)
        model->SetHeader(int(i), columns[i].first);
    vst->SetNodeModel(model);
    // Widths come after SetNodeModel because a header has no sections to resize until its view has
    // a model.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].second)
            vst->header()->resizeSection(int(i), columns[i].second);
    Splitter1->addWidget(vst);
    // Only pane 0 gets a stretch factor, so extra window height goes to the chart and the list
    // keeps its own.
    Splitter1->setStretchFactor(0, 1);
    // Qt shares out the real height in this proportion: about 770 pixels become 600 for the chart
    // and 170 for the list.
    Splitter1->setSizes({300, 85});
    column->addWidget(Splitter1, 1);
    Edit1 = new QLineEdit(client);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedSize(20, 20);
    Edit1->installEventFilter(filter);
    // Drops from any of the program's trees.
    vst->OnDragOver = [](TLensTreeView*) { return true; };
    // Without this Qt sends the chart no drag events, and the filter installed on the next line
    // would see none to handle.
    Chart1->setAcceptDrops(true);
    Chart1->installEventFilter(filter);
    vst->viewport()->installEventFilter(filter);
}

// toggled also fires when code calls setChecked, so setting the button from code moves the list
// and calls changed too. The lambda holds this, so the struct must live as long as the connection.
void TChartWindowParts::ConnectListButton(QObject* context, const std::function<void()>& changed) {
    QObject::connect(btnShowList, &QToolButton::toggled, context, [this, changed](bool down) {
        vst->setVisible(down);
        changed();
    });
}

void TChartWindowParts::ConnectColourPick(QWidget* owner, TNodeTreeModel* model,
                                          const std::function<void(TDAQData_Info&, const QColor&)>& apply) {
    QObject::connect(vst, &QTreeView::doubleClicked, owner,
                     [this, owner, model, apply](const QModelIndex& index) {
                         auto* entry = Record<TDAQData_Info>(model->NodeOf(index));
                         if (!entry || index.column() != 1)
                             return;
                         const QColor chosen = QColorDialog::getColor(QvColor(int32_t(entry->Colour)), owner);
                         // A cancelled dialog returns an invalid colour; the entry then keeps the
                         // one it had.
                         if (!chosen.isValid())
                             return;
                         // Red goes in the low byte, then green, then blue: 255, 128, 0 packs to
                         // 0x0080FF. apply runs after this, so it sees the entry with its new
                         // colour, and before the replot that shows it.
                         entry->Colour = uint32_t(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
                         apply(*entry, chosen);
                         Chart1->replot();
                         model->Refresh();
                     });
}

// setChecked does not emit triggered, so handlers connected to that signal stay silent here and
// the caller must apply the loaded states itself.
bool TChartWindowParts::LoadTrendOptions(const std::string& iniPath) {
    const TTrendOptions options = ReadTrendOptions(iniPath);
    ShowTagName1->setChecked(options.ShowTagPanel);
    ShowTagVisible1->setChecked(options.ShowTagChecked);
    ShowPoint1->setChecked(options.ShowPoint);
    return options.ShowPoint;
}

bool TChartWindowParts::SaveTrendOptions(const std::string& iniPath) const {
    TTrendOptions options;
    options.ShowTagPanel = ShowTagName1->isChecked();
    options.ShowTagChecked = ShowTagVisible1->isChecked();
    options.ShowPoint = ShowPoint1->isChecked();
    return WriteTrendOptions(iniPath, options);
}

void TChartWindowParts::RunImageCommand(
    int tag, QWidget* owner, const std::function<std::string(int& filterIndex)>& ask,
    const std::function<void(const std::string& path, bool metafile)>& save) {
    if (tag == 1 || tag == 2) {
        CopyChartImage(Chart1, tag == 2);
        return;
    }
    // Tags other than 0, 1 and 2 do nothing.
    if (tag != 0)
        return;
    int filterIndex = 0;
    const std::string name = ask ? ask(filterIndex) : AskChartImageName(owner, filterIndex);
    // An empty name means nothing was chosen, so nothing is saved. ask reports the chosen filter
    // through its reference argument; index 0 passes metafile as false, any other as true.
    if (!name.empty())
        save(name, filterIndex != 0);
}

} // namespace lens
