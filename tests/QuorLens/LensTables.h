// What the statistics and alarm list tests share: data files written to a folder of their own,
// opened through the file list and listed in a channel list, a work space for the windows, the
// selection of channel-list nodes as a drag carries it, and the kept folder of the table windows.
#pragma once
#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QScrollArea>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ClsLensTreeView.h"
#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "LensDataFiles.h"
#include "common/TempFolder.h"

namespace lens {

struct TTableSources {
    TTableSources() {
        Files.ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        Box.setWidget(new QWidget);
        Box.widget()->resize(1200, 900);
        Box.resize(1000, 700);
    }
    std::string Path(const std::string& name) const { return (Folder.path / name).string(); }
    // Opens the files and lists what is new in the channel list.
    void Open(const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            ASSERT_EQ(Files.OpenDataFile(path), TOpenResult::Listed) << path;
        Channels.SetDataList(Files.Sources.Entries());
    }
    TTreeNode* Node(size_t top, int child = -1) const {
        TTreeNode* root = Channels.Model->TopLevel().at(top).get();
        return child < 0 ? root : root->Children.at(size_t(child)).get();
    }
    TDAQData_Info* Entry(size_t top, int child = -1) const { return Record<TDAQData_Info>(Node(top, child)); }
    // Selects exactly these nodes of the channel list.
    void Select(const std::vector<TTreeNode*>& nodes) {
        Channels.vst->clearSelection();
        for (TTreeNode* node : nodes)
            Channels.vst->selectionModel()->select(Channels.Model->IndexOf(node),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TTempFolder Folder{"qv-lens-tables-"};
    TfrmDataFiles Files;
    TfrmDAQList Channels;
    QScrollArea Box;
    std::vector<std::string> Messages;
};

// Runs an action on a widget of a name as it is shown (inside the show), for as long as it lives:
// a progress dialog answered the moment it appears, however fast the work behind it is.
class TWhenShown : public QObject {
public:
    TWhenShown(QString name, std::function<void(QWidget*)> action)
        : FName(std::move(name)), FAction(std::move(action)) {
        qApp->installEventFilter(this);
    }
    ~TWhenShown() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->objectName() == FName) {
            ++Shown;
            FAction(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    QString FName;
    std::function<void(QWidget*)> FAction;
};

// The build tree's tests/kept/lens-tables/, made when missing.
inline std::string TablesKeptDir() {
    const std::filesystem::path dir = std::filesystem::path(QV_KEPT_DIR) / "lens-tables";
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace lens
