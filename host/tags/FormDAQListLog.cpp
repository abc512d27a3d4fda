// The tag list window's log: it owns the log-data window and the log work, and hands the log work
// the device plug-in object and tree node of each tag row.
#include "ClsLogFileStream.h"
#include "ClsLogTime.h"
#include "ClsTagListModel.h"
#include "FormDAQList.h"
#include "FormLogData.h"

void TfrmDAQList::BuildLog() {
    FLogData = std::make_unique<TfrmLogData>(); // no owner; shown only on demand
    FLogData->CSVRule = &CSVRule;
    FLogger = std::make_unique<TDAQLogger>(FLogData.get());
    FLogger->Texts = &FTexts;
    FLogger->GroupRows = [this](int group) { return LogRows(group); };
}

std::vector<TLogTarget> TfrmDAQList::LogRows(int group) const {
    std::vector<TLogTarget> rows;
    if (group < 0 || group >= TTagListModel::GroupCount)
        return rows;
    for (const auto& row : FModel->Rows(group))
        if (row->Device && row->Device->Pinz)
            rows.push_back({row->Device->Pinz, row->Device->Node});
    return rows;
}

int TfrmDAQList::StartLogThread(int32_t mode, const std::string& text, TLogStateEvent callback) {
    return FLogger->StartLogThread(mode, text, callback);
}

std::unique_ptr<TLogFileStream> TfrmDAQList::CreateLogFile(const std::string& fileName) {
    return FLogger->CreateLogFile(fileName);
}

void TfrmDAQList::SendLogCommand(int32_t command, int group) {
    FLogger->SendLogCommand(command, LogRows(group));
}

void TfrmDAQList::SendLogCommandStream(int32_t command, int group) {
    FLogger->SendLogCommandStream(command, LogRows(group));
}

void TfrmDAQList::SetTempDir() {
    FLogger->SetTempDir(FRunMode ? *FRunMode : 0);
}
