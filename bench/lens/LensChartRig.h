// The charts' benchmark rig: host data logs written once into a temporary folder, their channel
// nodes as the channel list makes them, and a shown chart in a work space.
#pragma once
#include <QApplication>
#include <QScrollArea>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClsProgramConfig.h"
#include "ClsQdfReader.h"
#include "FormGraph.h"
#include "FormVerticalGraph.h"
#include "LensDataFiles.h"
#include "common/TempFolder.h"

namespace lensbench {

inline constexpr int64_t Million = 1000000;

inline const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lenschart-");
    return folder;
}

// A log of channels x records (record i at DayTime(i)), written once per size.
inline const std::string& Log(int channels, int64_t records) {
    static std::map<std::pair<int, int64_t>, std::string> paths;
    std::string& path = paths[{channels, records}];
    if (path.empty()) {
        path = (Folder().path / ("log_" + std::to_string(channels) + "_" + std::to_string(records) + ".qdf"))
                   .string();
        lensdata::WriteLargeQdf(path, channels, records);
    }
    return path;
}

// The opened log and a channel node for each of its channels, as the channel list makes them.
struct TOpenLog {
    explicit TOpenLog(const std::string& path) : Read(lens::ReadQDFFile(path)) {
        if (!Read.Source.HostData)
            return;
        for (const auto& channel : Read.Source.HostData->Channels) {
            auto copy = std::make_unique<lens::TChData_Info>(*channel);
            copy->NodeKind = lens::nkChannel;
            auto node = std::make_unique<lens::TDAQData_Info>();
            node->Type = lens::stHostData;
            node->Object = copy.get();
            Copies.push_back(std::move(copy));
            Nodes.push_back(std::move(node));
        }
    }
    std::vector<lens::TDAQData_Info*> All() const {
        std::vector<lens::TDAQData_Info*> nodes;
        for (const auto& node : Nodes)
            nodes.push_back(node.get());
        return nodes;
    }
    lens::TSourceRead Read;
    std::vector<std::unique_ptr<lens::TChData_Info>> Copies;
    std::vector<std::unique_ptr<lens::TDAQData_Info>> Nodes;
};

// A shown chart in a work space, a trend chart or a vertical one.
struct TChart {
    explicit TChart(bool vertical = false) {
        Box.setWidget(new QWidget);
        Box.resize(1000, 700);
        Box.show();
        Chart = vertical ? new lens::TfrmVerticalGraph(&Box) : new lens::TfrmGraph(&Box);
        Chart->TakeServices({&Palette, nullptr, {}, nullptr});
        Chart->resize(990, 690);
        Chart->show();
        QApplication::processEvents();
    }
    ~TChart() { delete Chart; }
    QScrollArea Box;
    lens::TProgramConfig Palette;
    lens::TfrmGraph* Chart = nullptr;
};

} // namespace lensbench
