// The motion tests' road: qvsim-drive on the landed plug-ins (port, master, device plug-in, unit
// poller) with one host node record per unit, a motion manager that binds its devices to them, and
// the main motion window's text list read from the English language file.
#pragma once
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../common/QVTestApp.h"
#include "ClsMotionBase.h"
#include "ClsMotionManager.h"
#include "DriveRoad.h"
#include "QVDeviceTree.h"

// The motion module's texts of a language file (opKinara/main), by entry number.
inline void MotionTexts(TTList<std::string>& texts, const std::string& file = "English.lang") {
    texts.Clear();
    pugi::xml_document doc;
    std::string path = QV_SOURCE_DIR;
    path.append("/data/lang/").append(file);
    doc.load_file(path.c_str());
    for (pugi::xml_node t : doc.document_element().child("opKinara").child("main").children())
        texts.Add(t.text().get());
}

// The program folder the plug-ins are loaded from.
inline const bool MotionBinDir = [] {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    return true;
}();

// The simulator's log lines of one unit address, PDUs only.
inline std::vector<std::string> PdusOf(const std::vector<TDriveLogged>& log, int unit) {
    std::vector<std::string> out;
    for (const TDriveLogged& l : log)
        if (l.Unit == unit)
            out.push_back(l.Pdu);
    return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TMotionRoad {
public:
    using TLine = TDriveRoad::TLine;

    TMotionRoad(TLine line, const std::vector<std::string>& options, const std::string& model = "Nuv.dev",
                const std::vector<int>& addresses = {1})
        : Road(line, options, model, SimDriveProgram, addresses) {
        TestApp();
        MotionTexts(Texts);
        Manager.m_TextList = &Texts;
        if (!Road.Error().empty())
            return;
        Record = Road.Host.Record(model);
        for (size_t k = 0; k < Road.UnitNodes.size(); ++k) {
            auto link = std::make_unique<TLinkData>();
            link->Pinz = Road.Host.Hub;
            link->DeviceData = Record;
            link->Node = Road.UnitNodes[k];
            link->ConnectState =
                static_cast<const int32_t*>(Road.Host.Send(NodeHub::cdUnitTree, link->Node).Param3);
            link->Progress =
                static_cast<const double*>(Road.Host.Send(NodeHub::cdProgress, link->Node).Param3);
            Links.push_back(std::move(link));
        }
        // The unit selected in the tree with its menu, as the host's tree leaves the last one.
        if (!Links.empty())
            Select(Links.size() - 1);
    }
    const std::string& Error() const { return Road.Error(); }

    // Adds the device of unit k through the manager, as the main window does for an added node.
    TMotionBase* Add(size_t k = 0) {
        TMotionBase* d = Manager.AddDevice(Links[k].get());
        Manager.AdjustPortSettings(Links[k].get(), d);
        return d;
    }
    // The host's selection of unit k in its tree: the plug-in is told, the node takes the menu.
    void Select(size_t k) {
        Road.Host.Send(NodeHub::cdSelectNode, Links[k]->Node);
        Links[k]->PopupMenu =
            static_cast<QMenu*>(Road.Host.Send(NodeHub::cdPopupMenu, Links[k]->Node).Param3);
    }
    // The simulator's requests until one holds the PDU (bounded).
    std::vector<TDriveLogged> Until(const std::string& pdu) { return Road.LoggedUntil(pdu); }

    TDriveRoad Road;
    TTList<std::string> Texts;
    TDeviceXMLData* Record = nullptr;
    std::vector<std::unique_ptr<TLinkData>> Links;
    TMotionManager Manager;
};
