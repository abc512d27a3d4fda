// The real host of the motion edition with the tool loaded from its program folder, the tool's main
// window reached through the host's tree closure, its file dialogs answered by the test, and the
// answers to the next questions.
#pragma once
#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClsDeviceLibraryModel.h"
#include "ClsMotionManager.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "FormMain.h"
#include "FormMainTravicon.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "MainHost.h"

namespace fs = std::filesystem;

// The tool's windows come from its own library, whose classes the test binary's casts do not know:
// the dialog of the class name, or null (the dialog closed and the test failed).
template <typename TDialog> TDialog* ModalOf(QWidget* modal, const char* className) {
    if (std::string_view(modal->metaObject()->className()) == className)
        return static_cast<TDialog*>(modal);
    ADD_FAILURE() << "a " << className << ", not a " << modal->metaObject()->className();
    modal->close();
    return nullptr;
}

// Answers the next questions in turn (1 OK, 2 Cancel, 5 the third button); their texts land in the list.
inline std::shared_ptr<std::vector<std::string>>
AnswerQuestions(std::vector<int> answers, std::shared_ptr<std::vector<std::string>> seen = {}) {
    if (!seen)
        seen = std::make_shared<std::vector<std::string>>();
    if (answers.empty())
        return seen;
    OnNextModal([answers, seen](QWidget* modal) {
        auto* box = ModalOf<TfrmMsg>(modal, "TfrmMsg");
        if (!box)
            return;
        seen->push_back(box->lbMsg->text().toStdString());
        AnswerQuestions({answers.begin() + 1, answers.end()}, seen);
        const int answer = answers.front();
        (answer == TfrmMsg::mrOk       ? box->btnOk
         : answer == TfrmMsg::mrIgnore ? box->btnIgnore
                                       : box->btnCancel)
            ->click();
    });
    return seen;
}

// The names of the elements below the root of a file, read by a reader of the test's own.
inline std::vector<std::string> SectionsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(bytes.str()));
    std::vector<std::string> names;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && ++depth == 2)
            names.push_back(reader.name().toString().toStdString());
        else if (reader.isEndElement())
            --depth;
    }
    return names;
}

class TMotionMainHost : public ::testing::Test {
protected:
    // Files written into the program folder before the host starts.
    virtual void BeforeStart() {}
    void SetUp() override {
        MainTestApp();
        Folder = std::make_unique<TMainFolder>();
        BeforeStart();
        fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so",
                           Folder->File("tools/QV_Travicon.so"));
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // Closes the host and starts it again on the same program folder.
    void Restart() {
        if (Vx && Vx->FModified)
            Vx->UpdateCaption(false);
        Host.reset();
        Vx = nullptr;
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    void Start() {
        Host = std::make_unique<TMainHost>(Arguments);
        ASSERT_TRUE(Host->Started());
        TfrmMySystem& system = *Host->Main().frmMySystem;
        ASSERT_TRUE(system.HMILink);
        Vx = static_cast<TfrmMainVX*>(system.HMILink.Object);
        Vx->FileDialog = [this](const std::string& title, const std::string& folder, const std::string&,
                                const std::string& proposed, bool save) {
            Dialogs.push_back((save ? "save|" : "open|") + title + "|" + folder + "|" + proposed);
            std::string answer;
            if (!DialogAnswers.empty()) {
                answer = DialogAnswers.front();
                DialogAnswers.erase(DialogAnswers.begin());
            }
            if (AfterDialog) {
                auto then = std::move(AfterDialog);
                AfterDialog = {};
                then();
            }
            return answer;
        };
    }
    void TearDown() override {
        if (Host && Vx && Vx->FModified)
            Vx->UpdateCaption(false);
        Host.reset();
        Folder.reset();
    }
    // A Nuv drive below a new TCP/IP port and Modbus master, unit 1.
    void AddDrive() {
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : Host->Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == "Nuv Series")
                item = d->Link.get();
        ASSERT_TRUE(item);
        TTList<TDAQUseUnit> units;
        units.Add({"1", -1});
        ASSERT_TRUE(Host->Main().frmMySystem->AddDevice(item, 1, &units)) << Host->MessageText();
        ASSERT_EQ(Devices(), 1);
    }
    TSystemNode* Root() { return Host->Main().frmMySystem->Model().Root(); }
    // The first Modbus device node below the node (the tree's root when none), depth first.
    TSystemNode* DeviceNode(TSystemNode* node = nullptr) {
        for (const auto& child : (node ? node : Root())->Children) {
            if (child->Data && child->Data->Pinz && child->Data->Pinz->KindID == 8)
                return child.get();
            if (TSystemNode* below = DeviceNode(child.get()))
                return below;
        }
        return nullptr;
    }
    // The user's click on the node in the host's tree.
    void Click(TSystemNode* node) {
        TfrmMySystem& system = *Host->Main().frmMySystem;
        system.Tree().selectionModel()->setCurrentIndex(
            system.Model().IndexOf(node, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    int Devices() const { return Vx->FManager->Count(); }
    int TreeRows() const { return int(Host->Main().frmMySystem->Model().Root()->Children.size()); }
    std::string Caption() const { return Host->Main().windowTitle().toStdString(); }
    std::string Path(const char* name) const { return Folder->File(name); }
    std::string T(int n) const { return Vx->Text(n); }

    std::vector<std::string> Arguments{"-popkinara"}; // the command line of the next start
    std::unique_ptr<TMainFolder> Folder;
    std::unique_ptr<TMainHost> Host;
    TfrmMainVX* Vx = nullptr;
    std::vector<std::string> Dialogs, DialogAnswers;
    std::function<void()> AfterDialog;
};
