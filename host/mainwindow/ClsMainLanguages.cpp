/*
 * Offers the languages known to locals, loads the chosen one and puts its texts into the main
 * window, its tool windows and the run UI's views. A click on an entry, like BuildLanguageMenu,
 * first moves the check mark and then loads the language; ApplyLanguage brings the loaded texts to
 * the screen, the window's own captions before the windows and views. The state lives in the main
 * window: locals and two lists of language entries that run in step with the language files. The
 * last two methods set which tool bar and menu entries are visible, by position.
 */
#include "ClsMainLanguages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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

TMainLanguages::TMainLanguages(TfrmMain& window) : FMain(window) {}

// Fills the menus once and then selects the wanted language. If no file has that display name,
// English is tried, and if that is missing too, nothing is checked or loaded. Without locals the
// menus stay as they are.
void TMainLanguages::BuildLanguageMenu(const std::string& language) {
    if (!FMain.locals)
        return;
    const TTList<TLocalFile>& files = FMain.locals->Files();
    if (FMain.languageItems.empty()) { // built once: a second call only checks
        // Just the entries of menuLanguage join this group, which is exclusive by default. The
        // actions in miLanguages stand outside it, so CheckLanguageItem has to clear their old
        // marks.
        auto* group = new QActionGroup(FMain.menuLanguage);
        for (int i = 0; i < files.count; ++i) {
            const QString caption = QString::fromStdString(files[i].DisplayName);
            QAction* action = FMain.miLanguages->addAction("   " + caption);
            action->setObjectName("actLanguage" + QString::number(i));
            // The position in Files() identifies the entry: the handlers read it back and hand it
            // to LoadLanguage. As the menus are built once, the order of the files must not change
            // afterwards.
            action->setData(i);
            action->setCheckable(true);
            // The signal triggered comes from a user's choice and not from setChecked, so the
            // marks set by CheckLanguageItem don't call the handler again.
            connect(action, &QAction::triggered, this, [this, action] { OnLanguageAction(action); });
            FMain.languageActions.push_back(action);
            QAction* item = FMain.menuLanguage->addAction(caption);
            item->setObjectName("miLanguage" + QString::number(i));
            item->setData(i);
            item->setCheckable(true);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, item] { OnLanguageItem(item); });
            FMain.languageItems.push_back(item);
        }
    }
    // The return leaves both loops at the first hit, so of two files with the same display name
    // the first is taken. The comparison is exact, including upper and lower case.
    for (const std::string& name : {language, std::string("English")})
        for (int i = 0; i < files.count; ++i)
            if (files[i].DisplayName == name) {
                CheckLanguageItem(i);
                SelectLanguage(i);
                return;
            }
}

// Marks one language in both lists and clears the others, including the tick picture. The lists
// are filled in pairs, which is why the size of languageItems bounds them both. An index that fits
// no entry clears all marks.
void TMainLanguages::CheckLanguageItem(int index) {
    for (size_t i = 0; i < FMain.languageItems.size(); ++i) {
        const bool chosen = int(i) == index;
        FMain.languageItems[i]->setChecked(chosen);
        FMain.languageItems[i]->setIcon(chosen ? FMain.Image(45) : QIcon());
        FMain.languageActions[i]->setChecked(chosen);
    }
}

// Needs locals to exist; BuildLanguageMenu checks this before it creates the entries or calls
// here. The exception is caught because it must not pass through Qt's signal delivery when a click
// led here; the failure goes to the trace and the message line.
void TMainLanguages::SelectLanguage(int index) {
    try {
        FMain.locals->LoadLanguage(index);
    } catch (...) {
        const std::string error = CurrentExceptionText();
        QV_TRACE(2, "TMainLanguages::SelectLanguage", "language not loaded : %s", error.c_str());
        FMain.MessageLine("language not loaded : " + error, 4);
    }
}

void TMainLanguages::OnLanguageItem(QAction* item) {
    CheckLanguageItem(item->data().toInt());
    SelectLanguage(item->data().toInt());
}

// These actions belong to no group, so clicking the language already chosen would uncheck it;
// setting the marks anew restores the check.
void TMainLanguages::OnLanguageAction(QAction* action) {
    CheckLanguageItem(action->data().toInt());
    SelectLanguage(action->data().toInt());
}

void TMainLanguages::ApplyLanguage() {
    SetLocals();
    DistributeLocals();
}

void TMainLanguages::ApplyPanelTexts() {
    struct TCaption {
        TfrmMain::TPanel Panel;
        int Text;
    };
    // The pairs are written out so that the order of the panels and of the text numbers doesn't
    // matter. The first element names its type so that the braced ones after it can take it.
    for (const TCaption& c : {TCaption{TfrmMain::pProp, mtPanelProperty},
                              {TfrmMain::pSupportDev, mtPanelSupportDevice},
                              {TfrmMain::pMySystem, mtPanelMySystem},
                              {TfrmMain::pProject, mtPanelProject},
                              {TfrmMain::pIOList, mtPanelIOList},
                              {TfrmMain::pRui, mtPanelRunUI},
                              {TfrmMain::pDAQList, mtPanelDAQList},
                              {TfrmMain::pMessage, mtPanelMessage}})
        if (const std::string text = FMain.MainText(c.Text); !text.empty())
            FMain.FPanels[c.Panel]->setWindowTitle(QString::fromStdString(text));
    // The project list has its title in its own section, as entry 0, and not among the main texts.
    // The count is tested first because an empty list has no entry 0.
    const TTList<std::string>& list = FMain.locals->Texts(lsProjectList);
    if (list.count > 0 && !list[0].empty())
        FMain.FPanels[TfrmMain::pProjectList]->setWindowTitle(QString::fromStdString(list[0]));
}

// Captions actions, buttons, menus and labels from tables that pair them with text numbers; an
// empty text leaves the caption alone. Where a number is computed, as in mtTabHome + tab, the
// texts must be numbered in the order of the tabs. Some later steps copy or replace captions set
// further up, so their order matters.
void TMainLanguages::ApplyActionTexts() {
    // The three blanks go into the action's text alone and not into the tooltip. A null action is
    // accepted, so the table below can hold a command that has just a button.
    const auto action = [this](QAction* a, int entry) {
        const std::string text = FMain.MainText(entry);
        if (!a || text.empty())
            return;
        a->setText(QString::fromStdString("   " + text));
        a->setToolTip(QString::fromStdString(text));
    };
    const auto button = [this](QToolButton* b, int entry) {
        const std::string text = FMain.MainText(entry);
        if (b && !text.empty()) {
            b->setText(QString::fromStdString(text));
            b->setToolTip(QString::fromStdString(text));
        }
    };
    const auto menu = [this](QMenu* m, int entry) {
        if (const std::string text = FMain.MainText(entry); m && !text.empty())
            m->setTitle(QString::fromStdString(text));
    };
    struct TPair {
        QAction* Action;
        QToolButton* Button;
        int Text;
    };
    // Three captions depend on the state: a language change while connected must show the text for
    // connected, not the one for connect.
    const bool connected = FMain.commands->Checked(hcConnect);
    const bool running = FMain.commands->Checked(hcRun);
    const bool logging = FMain.commands->Checked(hcLog);
    // A null pointer stands for a command without an action or without a button here, and the
    // helpers skip it. The login entry is left out because its text depends on the login state,
    // and the About text set here is replaced below when xprFile is set.
    for (const TPair& p : {TPair{FMain.actProjectNew, FMain.btnProjectNew, mtProjectNew},
                           {FMain.actProjectOpen, FMain.btnProjectOpen, mtProjectOpen},
                           {FMain.actProjectSave, FMain.btnProjectSave, mtProjectSave},
                           {FMain.actSaveasPrj, FMain.btnSaveasPrj, mtProjectSaveAs},
                           {FMain.actProjectList, FMain.btnProjectList, mtProjectList},
                           {FMain.actConnect, FMain.btnConnect, connected ? mtConnected : mtConnect},
                           {FMain.actDAQRun, FMain.btnDAQRun, running ? mtRunning : mtRun},
                           {FMain.actDAQLog, FMain.btnDAQLog, logging ? mtLogging : mtLog},
                           {FMain.actLogView, FMain.btnLogView, mtLogView},
                           {FMain.actTimeUtil, FMain.btnTimeInfo, mtTimeTool},
                           {FMain.Action10, FMain.btnDataAnalysis, mtDataAnalysis},
                           {FMain.actToolMbEdtior, FMain.btnModBusEditor, mtModbusEditor},
                           {nullptr, FMain.btnScriptEditor, mtScriptEditor},
                           {FMain.actSetUser, FMain.btnUserManager, mtUserManager},
                           {FMain.actLang, FMain.btnLangs, mtLanguage},
                           {FMain.actUpdate, FMain.btnUpdate, mtUpdate},
                           {FMain.actHelp, FMain.btnHelp, mtHelp},
                           {FMain.actAbout, FMain.btnAbout, mtAbout},
                           {FMain.actMessageUtil, nullptr, mtMessageTool},
                           {FMain.actHMI, nullptr, mtHMIScreen},
                           {FMain.actExit, nullptr, mtExit},
                           {FMain.actRestore, nullptr, mtRestore},
                           {FMain.actConfig, nullptr, mtConfig},
                           {FMain.Action9, nullptr, mtUnitCalculator},
                           {FMain.actStepAlign, nullptr, mtAlignStep},
                           {FMain.actHorizAlign, nullptr, mtAlignHorizontal},
                           {FMain.actVertAlign, nullptr, mtAlignVertical},
                           {FMain.actLogBuffer, nullptr, mtLogBuffer},
                           {FMain.actLogFile, nullptr, mtLogFile}}) {
        action(p.Action, p.Text);
        button(p.Button, p.Text);
    }
    // The login entry and button follow the login state.
    action(FMain.actLogin, FMain.loginState == 1 ? mtLogout : mtLogin);
    if (const std::string text =
            FMain.MainText(FMain.pnlUserInfo->isVisible() ? mtLogoutButton : mtLoginButton);
        !text.empty())
        FMain.btnLogin->setText(QString::fromStdString(text));
    // The About entry names the definition of the command line when there is one.
    if (!FMain.xprFile.empty())
        FMain.actAbout->setText(QString::fromStdString("   " + FMain.titleText + "..."));
    // The panel-showing actions and the view menu carry the panel names.
    struct TShowing {
        QAction* Action;
        int Text;
    };
    int n = 0;
    for (const TShowing& s : {TShowing{FMain.actProp, mtPanelProperty},
                              {FMain.actSUI, mtPanelSupportDevice},
                              {FMain.actMySystem, mtPanelMySystem},
                              {FMain.actProject, mtPanelProject},
                              {FMain.actIOList, mtPanelIOList},
                              {FMain.actRuiList, mtPanelRunUI},
                              {FMain.actDAQList, mtPanelDAQList},
                              {FMain.actMessage, mtPanelMessage}}) {
        if (const std::string text = FMain.MainText(s.Text); !text.empty()) {
            s.Action->setText(QString::fromStdString("   " + text));
            FMain.viewMenuItems[size_t(n)]->setText(QString::fromStdString(text));
        }
        // Counts on even when a text was empty; otherwise the following names would land one menu
        // item too early. The table has to list the panels in the order of viewMenuItems.
        ++n;
    }
    for (const auto& [m, entry] :
         std::initializer_list<std::pair<QMenu*, int>>{{FMain.miFile, mtMenuFile},
                                                       {FMain.miView, mtMenuView},
                                                       {FMain.miRun, mtMenuRun},
                                                       {FMain.miTools, mtMenuTools},
                                                       {FMain.miWindow, mtMenuWindow},
                                                       {FMain.miHelp, mtMenuHelp},
                                                       {FMain.miLanguages, mtLanguage},
                                                       {FMain.miTrayLanguage, mtLanguageFile}})
        menu(m, entry);
    if (const std::string text = FMain.MainText(mtSaveAsCsv); !text.empty())
        FMain.miLocalExportCSV1->setText(QString::fromStdString(text));
    if (const std::string text = FMain.MainText(mtCsvToXml); !text.empty())
        FMain.miCsvToXml->setText(QString::fromStdString(text));
    if (const std::string text = FMain.MainText(mtSearchHint); !text.empty())
        for (QLineEdit* edit : FMain.findChildren<QLineEdit*>("edtSearch")) // the search bars' boxes
            edit->setToolTip(QString::fromStdString(text));
    // The ribbon: tabs and group captions.
    for (int tab = 0; tab < FMain.pgMainMenu->count(); ++tab)
        if (const std::string text = FMain.MainText(mtTabHome + tab); !text.empty())
            FMain.pgMainMenu->setTabText(tab, QString::fromStdString(text));
    for (const auto& [name, entry] :
         std::initializer_list<std::pair<const char*, int>>{{"grpProjectCaption", mtPanelProject},
                                                            {"grpRunCaption", mtMenuRun},
                                                            {"grpWindowsCaption", mtMenuWindow},
                                                            {"grpLayoutCaption", mtLayout},
                                                            {"grpToolsCaption", mtMenuTools},
                                                            {"grpLanguageCaption", mtLanguage},
                                                            {"grpHelpCaption", mtMenuHelp},
                                                            {"lblUserLayout", mtUserLayout}})
        if (auto* label = FMain.pgMainMenu->findChild<QLabel*>(name); label && !FMain.MainText(entry).empty())
            label->setText(QString::fromStdString(FMain.MainText(entry)));
    button(FMain.btnTools, mtMenuWindow);
    button(FMain.btnLayout, mtLayout);
    // The layout menu, the work-space menu and the layout caption.
    const std::pair<QAction*, int> layoutItems[] = {{FMain.layoutMenuItems[0], mtLayoutStandard},
                                                    {FMain.layoutMenuItems[1], mtLayoutRuntime},
                                                    {FMain.layoutMenuItems[3], mtLayoutSave},
                                                    {FMain.layoutMenuItems[4], mtLayoutDelete}};
    for (const auto& [item, entry] : layoutItems)
        if (const std::string text = FMain.MainText(entry); !text.empty())
            item->setText(QString::fromStdString(text));
    const QList<QAction*> workSpace = FMain.pm1->actions();
    for (int i = 0; i < workSpace.size() && i < 3; ++i)
        if (const std::string text = FMain.MainText(mtAddWorkSpace + i); !text.empty())
            workSpace[i]->setText(QString::fromStdString(text));
    // Builds the caption from two texts: with Action14 checked and the texts "Layout" and
    // "Runtime" it reads "Layout - Runtime" after the three blanks.
    if (!FMain.MainText(mtLayout).empty())
        FMain.actLayout->setText(QString::fromStdString(
            "   " + FMain.MainText(mtLayout) + " - " +
            FMain.MainText(FMain.Action14->isChecked() ? mtLayoutRuntime : mtLayoutStandard)));
    // The log labels.
    if (!FMain.MainText(mtLogStartTime).empty())
        FMain.lblLogTimeCaption->setText(QString::fromStdString(" " + FMain.MainText(mtLogStartTime)));
    if (!FMain.MainText(mtLogElapsed).empty())
        FMain.lblLogTimeCaption2->setText(QString::fromStdString(" " + FMain.MainText(mtLogElapsed)));
    // The tray menu's entries that have no action of their own.
    for (QAction* a : FMain.PopupMenuTray->actions()) {
        // Matched by object name and copied from the actions captioned above, so this loop must
        // come after them. N4, N5 and N6 thereby follow the connected, running and logging state
        // too.
        if (a->objectName() == "View1")
            a->setText(FMain.actRestore->text());
        else if (a->objectName() == "N4")
            a->setText(FMain.actConnect->text());
        else if (a->objectName() == "N5")
            a->setText(FMain.actDAQRun->text());
        else if (a->objectName() == "N6")
            a->setText(FMain.actDAQLog->text());
        else if (a->objectName() == "miExit")
            a->setText(FMain.actExit->text());
    }
}

// Checks locals on behalf of the two methods it calls. The work space manager gets a bare pointer
// while the window keeps the ownership, so locals must outlive its use there.
void TMainLanguages::SetLocals() {
    if (!FMain.locals)
        return;
    ApplyPanelTexts();
    ApplyActionTexts();
    if (FMain.workSpaces)
        FMain.workSpaces->Locals = FMain.locals.get();
}

// Hands the sections of the loaded language to the tool windows and tools. Those that don't exist
// at this moment are passed over, so a window created later needs another call to get its texts
// from here.
void TMainLanguages::DistributeLocals() {
    if (!FMain.locals)
        return;
    TClsLocals& l = *FMain.locals;
    SetFontCharset(l.Language());
    if (FMain.frmDAQList)
        FMain.frmDAQList->SetLanguageNodes(l.RootNode(), l.RuiNode());
    for (TToolBase* tool :
         {static_cast<TToolBase*>(FMain.timeTool.get()), static_cast<TToolBase*>(FMain.messageTool.get()),
          static_cast<TToolBase*>(FMain.hmiTool)})
        if (tool)
            tool->SetProjectNode(l.RuiNode());
    if (FMain.frmMySystem) {
        FMain.frmMySystem->SetLocals(l.Texts(lsMySystem));
        FMain.frmMySystem->SetAddUnitTexts(l.Texts(lsAddUnit));
        FMain.frmMySystem->SetInterfaceTexts(l.Texts(lsInterface));
        FMain.frmMySystem->SetPinTextNode(l.PinNode());
        FMain.frmMySystem->Language = FMain.locals.get();
    }
    if (FMain.frmRegister) {
        FMain.frmRegister->SetLocals(l.Texts(lsSupportDevice), l.Texts(lsProperty));
        FMain.frmRegister->Language = FMain.locals.get();
    }
    if (FMain.frmIOList)
        FMain.frmIOList->SetLocals(l.Texts(lsIOList));
    if (FMain.frmProp)
        FMain.frmProp->SetTexts(l.Texts(lsProperty));
    if (FMain.frmRUIList)
        FMain.frmRUIList->SetLocals(&l.Texts(lsRunUI));
    if (FMain.frmDAQList)
        FMain.frmDAQList->SetLocals(l.Texts(lsDAQList));
    if (FMain.frmProject) {
        FMain.frmProject->Locals = FMain.locals.get();
        FMain.frmProject->SetLanguageNode(l.RuiNode());
        FMain.frmProject->SetLocals(l.Texts(lsProject));
        FMain.frmProject->SetScheduleTexts(&l.Texts(lsSchedule));
    }
    if (FMain.frmMessages)
        FMain.frmMessages->SetLocals(&l.Texts(lsMessage));
    if (FMain.frmProjectList) {
        FMain.frmProjectList->Locals = FMain.locals.get();
        FMain.frmProjectList->SetLocals(l.Texts(lsProjectList));
    }
    SendViewLocals();
}

// Sends pcmFirstXmlNode with the RUI node to the views in PinzList, building a new command for
// each view. The node goes as a raw handle, not as a copy, so it stays tied to the loaded language
// document.
void TMainLanguages::SendViewLocals() {
    if (!FMain.runUI || !FMain.locals)
        return;
    // Counting down keeps the remaining positions valid if a view leaves the list while it handles
    // the command. Empty places are skipped.
    for (int i = FMain.runUI->PinzList.count - 1; i >= 0; --i) {
        TPinzQV* view = FMain.runUI->PinzList[i];
        if (!view)
            continue;
        // The views find their sections below "RUI", as the project window hands them.
        TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0,
                           FMain.locals->RuiNode().internal_object());
        // The try sits inside the loop so that a failing view is traced and the remaining ones
        // still get their texts.
        try {
            PinzSendCommand(view, command);
        } catch (...) {
            QV_TRACE(2, "TMainLanguages::SendViewLocals", "view texts error : %s",
                     CurrentExceptionText().c_str());
        }
    }
}

void TMainLanguages::SetFontCharset(const std::string& language) {
    const int charset = LanguageCharset(language);
    const QString family = TreeFontFamily(language, FMain.locals.get());
    std::vector<QAbstractItemView*> trees;
    if (FMain.frmMySystem)
        trees.push_back(&FMain.frmMySystem->Tree());
    if (FMain.frmRegister)
        trees.push_back(FMain.frmRegister->Tree());
    if (FMain.frmRUIList)
        trees.push_back(FMain.frmRUIList->vst);
    if (FMain.frmDAQList) {
        trees.push_back(FMain.frmDAQList->vst);
        trees.push_back(FMain.frmDAQList->vst2);
    }
    if (FMain.frmIOList)
        trees.push_back(FMain.frmIOList->vst);
    for (QAbstractItemView* tree : trees) {
        if (!tree)
            continue;
        tree->setProperty("Charset", charset);
        QFont font = tree->font();
        // Changes the family alone, so size and weight stay. When TreeFontFamily gives no family,
        // falling back to the application's font also removes the one set for an earlier language.
        font.setFamily(family.isEmpty() ? QApplication::font().family() : family);
        tree->setFont(font);
        QHeaderView* header = nullptr;
        // The header gets its font separately, with the same family but its own size. A view that
        // is no QTreeView leaves header null and is done.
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

bool TMainLanguages::ExportLanguageCsv(const std::string& path) {
    return FMain.locals && FMain.locals->SaveTextTable(path);
}

// Cancelling ends the method silently, while a failed export is reported with its path. The dialog
// starts in LastPath, which is read here but not changed.
void TMainLanguages::miLocalExportCSV1Click() {
    QFileDialog dialog(&FMain, QString(), QString::fromStdString(FMain.config.LastPath), "CSV File(*.csv)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    if (!ExportLanguageCsv(path))
        FMain.MessageLine("language texts not written : " + path, 4);
}

// Shows or hides the tool bar's entries by position: flag i belongs to action i, and separators
// count as actions too. With 5 flags and 8 entries, 0 to 4 are set and 5 to 7 keep their state.
// Both frmMySystem and its XprMgr must exist.
void TMainLanguages::SetXprToolbar() {
    const TXprMgr& definition = *FMain.frmMySystem->PinzMgr().XprMgr;
    const QList<QAction*> items = FMain.atbDAQMain->actions();
    // Flags beyond the items are ignored.
    for (int i = 0; i < definition.Toolbar.count && i < items.size(); ++i)
        items[i]->setVisible(definition.Toolbar[i]);
}

// Works on two levels: record i sets menu i of the bar, and its Items[j] sets entry j in that
// menu. Hiding removes nothing, so the positions stay the same and a later call can show an entry
// again.
void TMainLanguages::SetXprMenu() {
    const TXprMgr& definition = *FMain.frmMySystem->PinzMgr().XprMgr;
    const QList<QAction*> bar = FMain.amDAQMainBar->actions();
    for (int i = 0; i < definition.Menus.count && i < bar.size(); ++i) {
        const TXprMenu& record = definition.Menus[i];
        bar[i]->setVisible(record.Show != 0);
        if (!bar[i]->menu())
            continue;
        // Entries beyond the record's 30 keep their visibility.
        const QList<QAction*> entries = bar[i]->menu()->actions();
        // The sizeof counts bytes, so this bound equals the number of entries only as long as an
        // item is one byte wide.
        for (int j = 0; j < entries.size() && j < int(sizeof record.Items); ++j) {
            entries[j]->setVisible(record.Items[j] != 0);
            QV_TRACE(0, "TMainLanguages::SetXprMenu", "%d-%d : %d, %s", i, j, int(record.Items[j]),
                     entries[j]->text().toStdString().c_str());
        }
    }
}
