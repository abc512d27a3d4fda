// Languages of the main window and of every window it holds, the fonts of the lists per language,
// the text export, the menus and tool bar a run-mode definition prescribes, and small details of
// the window (focus, the user display, deleted data sources).
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "ClsLanguageFonts.h"
#include "ClsLocals.h"
#include "ClsMainTexts.h"
#include "ClsPinzMgr.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeView.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMessages.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProjectList.h"
#include "FormProp.h"
#include "FormRUIList.h"
#include "FormRegister.h"
#include "QVErrors.h"
#include "QVLinkIOData.h"

// ---- the language menus

void TfrmMain::BuildLanguageMenu(const std::string& language) {
    if (!locals)
        return;
    const TTList<TLocalFile>& files = locals->Files();
    if (languageItems.empty()) { // built once: a second call only checks
        auto* group = new QActionGroup(menuLanguage);
        for (int i = 0; i < files.count; ++i) {
            const QString caption = QString::fromStdString(files[i].DisplayName);
            QAction* action = miLanguages->addAction("   " + caption);
            action->setObjectName("actLanguage" + QString::number(i));
            action->setData(i);
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, action] { OnLanguageAction(action); });
            languageActions.push_back(action);
            QAction* item = menuLanguage->addAction(caption);
            item->setObjectName("miLanguage" + QString::number(i));
            item->setData(i);
            item->setCheckable(true);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, item] { OnLanguageItem(item); });
            languageItems.push_back(item);
        }
    }
    for (const std::string& name : {language, std::string("English")})
        for (int i = 0; i < files.count; ++i)
            if (files[i].DisplayName == name) {
                CheckLanguageItem(i);
                SelectLanguage(i);
                return;
            }
}

void TfrmMain::CheckLanguageItem(int index) {
    for (size_t i = 0; i < languageItems.size(); ++i) {
        const bool chosen = int(i) == index;
        languageItems[i]->setChecked(chosen);
        languageItems[i]->setIcon(chosen ? Image(45) : QIcon());
        languageActions[i]->setChecked(chosen);
    }
}

void TfrmMain::SelectLanguage(int index) {
    try {
        locals->LoadLanguage(index);
    } catch (...) {
        const std::string error = CurrentExceptionText();
        QV_TRACE(2, "TfrmMain::SelectLanguage", "language not loaded : %s", error.c_str());
        MessageLine("language not loaded : " + error, 4);
    }
}

void TfrmMain::OnLanguageItem(QAction* item) {
    CheckLanguageItem(item->data().toInt());
    SelectLanguage(item->data().toInt());
}

void TfrmMain::OnLanguageAction(QAction* action) {
    CheckLanguageItem(action->data().toInt());
    SelectLanguage(action->data().toInt());
}

void TfrmMain::ApplyLanguage() {
    SetLocals();
    DistributeLocals();
}

// ---- the main window's own texts

void TfrmMain::ApplyPanelTexts() {
    struct TCaption {
        TPanel Panel;
        int Text;
    };
    for (const TCaption& c : {TCaption{pProp, mtPanelProperty},
                              {pSupportDev, mtPanelSupportDevice},
                              {pMySystem, mtPanelMySystem},
                              {pProject, mtPanelProject},
                              {pIOList, mtPanelIOList},
                              {pRui, mtPanelRunUI},
                              {pDAQList, mtPanelDAQList},
                              {pMessage, mtPanelMessage}})
        if (const std::string text = MainText(c.Text); !text.empty())
            FPanels[c.Panel]->setWindowTitle(QString::fromStdString(text));
    const TTList<std::string>& list = locals->Texts(lsProjectList);
    if (list.count > 0 && !list[0].empty())
        FPanels[pProjectList]->setWindowTitle(QString::fromStdString(list[0]));
}

void TfrmMain::ApplyActionTexts() {
    const auto action = [this](QAction* a, int entry) {
        const std::string text = MainText(entry);
        if (!a || text.empty())
            return;
        a->setText(QString::fromStdString("   " + text));
        a->setToolTip(QString::fromStdString(text));
    };
    const auto button = [this](QToolButton* b, int entry) {
        const std::string text = MainText(entry);
        if (b && !text.empty()) {
            b->setText(QString::fromStdString(text));
            b->setToolTip(QString::fromStdString(text));
        }
    };
    const auto menu = [this](QMenu* m, int entry) {
        if (const std::string text = MainText(entry); m && !text.empty())
            m->setTitle(QString::fromStdString(text));
    };
    struct TPair {
        QAction* Action;
        QToolButton* Button;
        int Text;
    };
    const bool connected = actConnect->isChecked();
    const bool running = actDAQRun->isChecked();
    const bool logging = actDAQLog->isChecked();
    for (const TPair& p : {TPair{actProjectNew, btnProjectNew, mtProjectNew},
                           {actProjectOpen, btnProjectOpen, mtProjectOpen},
                           {actProjectSave, btnProjectSave, mtProjectSave},
                           {actSaveasPrj, btnSaveasPrj, mtProjectSaveAs},
                           {actProjectList, btnProjectList, mtProjectList},
                           {actConnect, btnConnect, connected ? mtConnected : mtConnect},
                           {actDAQRun, btnDAQRun, running ? mtRunning : mtRun},
                           {actDAQLog, btnDAQLog, logging ? mtLogging : mtLog},
                           {actLogView, btnLogView, mtLogView},
                           {actTimeUtil, btnTimeInfo, mtTimeTool},
                           {Action10, btnDataAnalysis, mtDataAnalysis},
                           {actToolMbEdtior, btnModBusEditor, mtModbusEditor},
                           {nullptr, btnScriptEditor, mtScriptEditor},
                           {actSetUser, btnUserManager, mtUserManager},
                           {actLang, btnLangs, mtLanguage},
                           {actUpdate, btnUpdate, mtUpdate},
                           {actHelp, btnHelp, mtHelp},
                           {actAbout, btnAbout, mtAbout},
                           {actMessageUtil, nullptr, mtMessageTool},
                           {actHMI, nullptr, mtHMIScreen},
                           {actExit, nullptr, mtExit},
                           {actRestore, nullptr, mtRestore},
                           {actConfig, nullptr, mtConfig},
                           {Action9, nullptr, mtUnitCalculator},
                           {actStepAlign, nullptr, mtAlignStep},
                           {actHorizAlign, nullptr, mtAlignHorizontal},
                           {actVertAlign, nullptr, mtAlignVertical},
                           {actLogBuffer, nullptr, mtLogBuffer},
                           {actLogFile, nullptr, mtLogFile}}) {
        action(p.Action, p.Text);
        button(p.Button, p.Text);
    }
    // The login entry and button follow the login state.
    action(actLogin, loginState == 1 ? mtLogout : mtLogin);
    if (const std::string text = MainText(pnlUserInfo->isVisible() ? mtLogoutButton : mtLoginButton);
        !text.empty())
        btnLogin->setText(QString::fromStdString(text));
    // The About entry names the definition of the command line when there is one.
    if (!xprFile.empty())
        actAbout->setText(QString::fromStdString("   " + titleText + "..."));
    // The panel-showing actions and the view menu carry the panel names.
    struct TShowing {
        QAction* Action;
        int Text;
    };
    int n = 0;
    for (const TShowing& s : {TShowing{actProp, mtPanelProperty},
                              {actSUI, mtPanelSupportDevice},
                              {actMySystem, mtPanelMySystem},
                              {actProject, mtPanelProject},
                              {actIOList, mtPanelIOList},
                              {actRuiList, mtPanelRunUI},
                              {actDAQList, mtPanelDAQList},
                              {actMessage, mtPanelMessage}}) {
        if (const std::string text = MainText(s.Text); !text.empty()) {
            s.Action->setText(QString::fromStdString("   " + text));
            viewMenuItems[size_t(n)]->setText(QString::fromStdString(text));
        }
        ++n;
    }
    for (const auto& [m, entry] :
         std::initializer_list<std::pair<QMenu*, int>>{{miFile, mtMenuFile},
                                                       {miView, mtMenuView},
                                                       {miRun, mtMenuRun},
                                                       {miTools, mtMenuTools},
                                                       {miWindow, mtMenuWindow},
                                                       {miHelp, mtMenuHelp},
                                                       {miLanguages, mtLanguage},
                                                       {miTrayLanguage, mtLanguageFile}})
        menu(m, entry);
    if (const std::string text = MainText(mtSaveAsCsv); !text.empty())
        miLocalExportCSV1->setText(QString::fromStdString(text));
    if (const std::string text = MainText(mtCsvToXml); !text.empty())
        miCsvToXml->setText(QString::fromStdString(text));
    if (const std::string text = MainText(mtSearchHint); !text.empty())
        for (QLineEdit* edit : findChildren<QLineEdit*>("edtSearch")) // the search bars' boxes
            edit->setToolTip(QString::fromStdString(text));
    // The ribbon: tabs and group captions.
    for (int tab = 0; tab < pgMainMenu->count(); ++tab)
        if (const std::string text = MainText(mtTabHome + tab); !text.empty())
            pgMainMenu->setTabText(tab, QString::fromStdString(text));
    for (const auto& [name, entry] :
         std::initializer_list<std::pair<const char*, int>>{{"grpProjectCaption", mtPanelProject},
                                                            {"grpRunCaption", mtMenuRun},
                                                            {"grpWindowsCaption", mtMenuWindow},
                                                            {"grpLayoutCaption", mtLayout},
                                                            {"grpToolsCaption", mtMenuTools},
                                                            {"grpLanguageCaption", mtLanguage},
                                                            {"grpHelpCaption", mtMenuHelp},
                                                            {"lblUserLayout", mtUserLayout}})
        if (auto* label = pgMainMenu->findChild<QLabel*>(name); label && !MainText(entry).empty())
            label->setText(QString::fromStdString(MainText(entry)));
    button(btnTools, mtMenuWindow);
    button(btnLayout, mtLayout);
    // The layout menu, the work-space menu and the layout caption.
    const std::pair<QAction*, int> layoutItems[] = {{layoutMenuItems[0], mtLayoutStandard},
                                                    {layoutMenuItems[1], mtLayoutRuntime},
                                                    {layoutMenuItems[3], mtLayoutSave},
                                                    {layoutMenuItems[4], mtLayoutDelete}};
    for (const auto& [item, entry] : layoutItems)
        if (const std::string text = MainText(entry); !text.empty())
            item->setText(QString::fromStdString(text));
    const QList<QAction*> workSpace = pm1->actions();
    for (int i = 0; i < workSpace.size() && i < 3; ++i)
        if (const std::string text = MainText(mtAddWorkSpace + i); !text.empty())
            workSpace[i]->setText(QString::fromStdString(text));
    if (!MainText(mtLayout).empty())
        actLayout->setText(
            QString::fromStdString("   " + MainText(mtLayout) + " - " +
                                   MainText(Action14->isChecked() ? mtLayoutRuntime : mtLayoutStandard)));
    // The log labels.
    if (!MainText(mtLogStartTime).empty())
        lblLogTimeCaption->setText(QString::fromStdString(" " + MainText(mtLogStartTime)));
    if (!MainText(mtLogElapsed).empty())
        lblLogTimeCaption2->setText(QString::fromStdString(" " + MainText(mtLogElapsed)));
    // The tray menu's entries that have no action of their own.
    for (QAction* a : PopupMenuTray->actions()) {
        if (a->objectName() == "View1")
            a->setText(actRestore->text());
        else if (a->objectName() == "N4")
            a->setText(actConnect->text());
        else if (a->objectName() == "N5")
            a->setText(actDAQRun->text());
        else if (a->objectName() == "N6")
            a->setText(actDAQLog->text());
        else if (a->objectName() == "miExit")
            a->setText(actExit->text());
    }
}

void TfrmMain::SetLocals() {
    if (!locals)
        return;
    ApplyPanelTexts();
    ApplyActionTexts();
    if (workSpaces)
        workSpaces->Locals = locals.get();
}

void TfrmMain::DistributeLocals() {
    if (!locals)
        return;
    TClsLocals& l = *locals;
    SetFontCharset(l.Language());
    if (frmDAQList)
        frmDAQList->SetLanguageNodes(l.RootNode(), l.RuiNode());
    for (TToolBase* tool : {static_cast<TToolBase*>(timeTool.get()),
                            static_cast<TToolBase*>(messageTool.get()), static_cast<TToolBase*>(hmiTool)})
        if (tool)
            tool->SetProjectNode(l.RuiNode());
    if (frmMySystem) {
        frmMySystem->SetLocals(l.Texts(lsMySystem));
        frmMySystem->SetAddUnitTexts(l.Texts(lsAddUnit));
        frmMySystem->SetInterfaceTexts(l.Texts(lsInterface));
        frmMySystem->SetPinTextNode(l.PinNode());
        frmMySystem->Language = locals.get();
    }
    if (frmRegister) {
        frmRegister->SetLocals(l.Texts(lsSupportDevice), l.Texts(lsProperty));
        frmRegister->Language = locals.get();
    }
    if (frmIOList)
        frmIOList->SetLocals(l.Texts(lsIOList));
    if (frmProp)
        frmProp->SetTexts(l.Texts(lsProperty));
    if (frmRUIList)
        frmRUIList->SetLocals(&l.Texts(lsRunUI));
    if (frmDAQList)
        frmDAQList->SetLocals(l.Texts(lsDAQList));
    if (frmProject) {
        frmProject->Locals = locals.get();
        frmProject->SetLanguageNode(l.RuiNode());
        frmProject->SetLocals(l.Texts(lsProject));
        frmProject->SetScheduleTexts(&l.Texts(lsSchedule));
    }
    if (frmMessages)
        frmMessages->SetLocals(&l.Texts(lsMessage));
    if (frmProjectList) {
        frmProjectList->Locals = locals.get();
        frmProjectList->SetLocals(l.Texts(lsProjectList));
    }
    SendViewLocals();
}

void TfrmMain::SendViewLocals() {
    if (!runUI || !locals)
        return;
    for (int i = runUI->PinzList.count - 1; i >= 0; --i) {
        TPinzQV* view = runUI->PinzList[i];
        if (!view)
            continue;
        // The views find their sections below "RUI", as the project window hands them.
        TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0, locals->RuiNode().internal_object());
        try {
            PinzSendCommand(view, command);
        } catch (...) {
            QV_TRACE(2, "TfrmMain::SendViewLocals", "view texts error : %s", CurrentExceptionText().c_str());
        }
    }
}

void TfrmMain::SetFontCharset(const std::string& language) {
    const int charset = LanguageCharset(language);
    const QString family = TreeFontFamily(language, locals.get());
    std::vector<QAbstractItemView*> trees;
    if (frmMySystem)
        trees.push_back(&frmMySystem->Tree());
    if (frmRegister)
        trees.push_back(frmRegister->Tree());
    if (frmRUIList)
        trees.push_back(frmRUIList->vst);
    if (frmDAQList) {
        trees.push_back(frmDAQList->vst);
        trees.push_back(frmDAQList->vst2);
    }
    if (frmIOList)
        trees.push_back(frmIOList->vst);
    for (QAbstractItemView* tree : trees) {
        if (!tree)
            continue;
        tree->setProperty("Charset", charset);
        QFont font = tree->font();
        font.setFamily(family.isEmpty() ? QApplication::font().family() : family);
        tree->setFont(font);
        QHeaderView* header = nullptr;
        if (auto* view = qobject_cast<QTreeView*>(tree))
            header = view->header();
        if (header) {
            header->setProperty("Charset", charset);
            QFont headerFont = header->font();
            headerFont.setFamily(font.family());
            header->setFont(headerFont);
        }
    }
}

bool TfrmMain::ExportLanguageCsv(const std::string& path) {
    return locals && locals->SaveTextTable(path);
}

void TfrmMain::miLocalExportCSV1Click() {
    QFileDialog dialog(this, QString(), QString::fromStdString(config.LastPath), "CSV File(*.csv)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    if (!ExportLanguageCsv(path))
        MessageLine("language texts not written : " + path, 4);
}

// ---- the definition's menus and tool bar

void TfrmMain::SetXprToolbar() {
    const TXprMgr& definition = *frmMySystem->PinzMgr().XprMgr;
    const QList<QAction*> items = atbDAQMain->actions();
    // Flags beyond the items are ignored.
    for (int i = 0; i < definition.Toolbar.count && i < items.size(); ++i)
        items[i]->setVisible(definition.Toolbar[i]);
}

void TfrmMain::SetXprMenu() {
    const TXprMgr& definition = *frmMySystem->PinzMgr().XprMgr;
    const QList<QAction*> bar = amDAQMainBar->actions();
    for (int i = 0; i < definition.Menus.count && i < bar.size(); ++i) {
        const TXprMenu& record = definition.Menus[i];
        bar[i]->setVisible(record.Show != 0);
        if (!bar[i]->menu())
            continue;
        // Entries beyond the record's 30 keep their visibility.
        const QList<QAction*> entries = bar[i]->menu()->actions();
        for (int j = 0; j < entries.size() && j < int(sizeof record.Items); ++j) {
            entries[j]->setVisible(record.Items[j] != 0);
            QV_TRACE(0, "TfrmMain::SetXprMenu", "%d-%d : %d, %s", i, j, int(record.Items[j]),
                     entries[j]->text().toStdString().c_str());
        }
    }
}

// ---- window details

void TfrmMain::SafeSetFocus(QWidget* edit) {
    try {
        if (edit && edit->isEnabled() && edit->isVisible() &&
            (!edit->parentWidget() || edit->parentWidget()->isVisible()))
            edit->setFocus();
    } catch (...) {
        QV_TRACE(2, "TfrmMain::SafeSetFocus", "Focus Error");
    }
}

void TfrmMain::OnLoginState(bool loggedIn, const std::string& user, const std::string& role) {
    pnlUserInfo->setVisible(loggedIn);
    lblUserInfo->setText(QString::fromStdString(user + " (" + role + ")"));
    if (const std::string text = MainText(loggedIn ? mtLogoutButton : mtLoginButton); !text.empty())
        btnLogin->setText(QString::fromStdString(text));
}

void TfrmMain::OnDelDAQSource(TLinkIOData* source) {
    // The project tools first, then the device plug-ins.
    if (frmProject)
        frmProject->SendDelDAQSource(reinterpret_cast<intptr_t>(source));
    if (frmMySystem)
        frmMySystem->SendDelDAQSource(reinterpret_cast<intptr_t>(source));
}

void TfrmMain::OnConnectReenable(bool) {
    actConnect->setEnabled(true);
    btnConnect->setEnabled(true);
    btnConnect->setIcon(Image(10));
}
