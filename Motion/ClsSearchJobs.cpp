#include "ClsSearchJobs.h"

#include <QDir>
#include <algorithm>
#include <pugixml.hpp>

#include "ClsSearchAnswer.h"
#include "ClsTrace.h"

namespace SearchLists {
const char* const Models[ModelCount] = {"KTR-9A/9B",   "KTR-7R/7T",     "Nuv Series",    "Nuv-CL Series",
                                        "NuvA Series", "Nuv-EC Series", "NuvA-EC Series"};
const char* const ShortNames[ModelCount] = {"", "KTR-7R", "Nuv-D", "Nuv-CL", "NuvA-D", "Nuv-EC", "NuvA-EC"};
const int BaudRates[BaudCount] = {9600, 19200, 38400, 57600, 115200};
const char* const Parities[ParityCount] = {"none", "odd", "even", "mark", "space"};
} // namespace SearchLists

std::vector<TVXSearchInfo> BuildSearchJobs(const TSearchMarks& marks) {
    std::vector<TVXSearchInfo> jobs;
    const auto sharedOnPort = [&](int port) {
        return std::any_of(jobs.begin(), jobs.end(), [&](const TVXSearchInfo& j) {
            return j.Port == port && SearchLists::SharedPerPort(j.Model);
        });
    };
    for (int model : marks.Models)
        for (int port : marks.Ports)
            for (int parity : marks.Parities)
                for (int baud : marks.Bauds) {
                    if (model == 0) {
                        jobs.push_back({model, port, baud, 0, parity, false, {}});
                        continue;
                    }
                    for (int address : marks.Addresses)
                        if (!sharedOnPort(port))
                            jobs.push_back({model, port, baud, address, parity, false, {}});
                }
    return jobs;
}

std::vector<TSupportDeviceModel> LoadDeviceModels(const std::string& folder,
                                                  const std::vector<TVXSearchInfo>& jobs) {
    std::vector<TSupportDeviceModel> models;
    const QDir dir(QString::fromStdString(folder));
    const QStringList files =
        dir.entryList({"*.dev"}, QDir::Files | QDir::Hidden | QDir::System | QDir::Readable, QDir::Name);
    for (const QString& name : files) {
        pugi::xml_document doc;
        const std::string path = dir.filePath(name).toStdString();
        if (!doc.load_file(path.c_str())) {
            QV_TRACE(2, "TfrmSearch::LoadDeviceModels", "device file not read : %s", path.c_str());
            continue;
        }
        const pugi::xml_node params = doc.child("ParamSet").child("Params");
        const pugi::xml_node descript = params.child("File").child("Descript");
        if (!descript)
            continue;
        const std::string shortName = descript.text().get();
        for (const TVXSearchInfo& job : jobs) {
            if (job.Model <= 0 || job.Model >= SearchLists::ModelCount ||
                shortName != SearchLists::ShortNames[job.Model])
                continue;
            TSupportDeviceModel record{job.Model, {}};
            for (pugi::xml_node n : params.child("Device").child("ModelList").children())
                record.Names.push_back(n.text().get());
            models.push_back(std::move(record));
            break;
        }
    }
    return models;
}

std::string GetSearchText(const TVXSearchInfo& job, bool withAddress, const std::vector<std::string>& ports) {
    const auto at = [](const char* const* list, int count, int i) -> std::string {
        return i >= 0 && i < count ? list[i] : "";
    };
    std::string text = at(SearchLists::Models, SearchLists::ModelCount, job.Model);
    text +=
        ", " + (job.Port >= 0 && size_t(job.Port) < ports.size() ? ports[size_t(job.Port)] : std::string());
    text += ", " + (job.Baud >= 0 && job.Baud < SearchLists::BaudCount
                        ? std::to_string(SearchLists::BaudRates[job.Baud])
                        : std::string());
    text += ", " + at(SearchLists::Parities, SearchLists::ParityCount, job.Parity);
    if (withAddress)
        text += ", Node" + std::to_string(SearchLists::AddressOf(job.Address));
    if (!job.ModelText.empty())
        text += ", " + job.ModelText;
    return text;
}

std::vector<TSearchGroup> GroupSearchResults(const std::vector<const TVXSearchInfo*>& results) {
    std::vector<TSearchGroup> groups;
    for (const TVXSearchInfo* r : results) {
        if (!r)
            continue;
        TSearchGroup* last = groups.empty() ? nullptr : &groups.back();
        if (!last || last->Port != r->Port || last->Model != r->Model || last->Baud != r->Baud ||
            last->Parity != r->Parity)
            last = &groups.emplace_back(TSearchGroup{r->Model, r->Port, r->Baud, r->Parity, {}});
        last->Units.push_back(SearchLists::AddressOf(r->Address));
    }
    return groups;
}

void RecogniseAnswer(const std::string& text, TVXSearchInfo& job, const std::vector<TSupportDeviceModel>& models) {
    if (job.Model == 0) {
        if (!text.empty()) {
            job.Found = true;
            job.ModelText = text;
        }
        return;
    }
    for (const TSupportDeviceModel& family : models)
        if (family.Model == job.Model && TSearchAnswer::HoldsModelName(text, family.Names)) {
            job.Found = true;
            job.ModelText = TSearchAnswer::Trimmed(text);
        }
}

int64_t SearchTimeMs(const std::vector<TVXSearchInfo>& jobs, size_t from, int repeatsDone, int stepWaitMs,
                     int pauseMs) {
    const int64_t step = 2 * int64_t(stepWaitMs) + pauseMs;
    int64_t total = 0;
    for (size_t i = from; i < jobs.size(); ++i)
        total += step * (jobs[i].Model == 0 ? 4 - (i == from ? std::min(repeatsDone, 3) : 0) : 1);
    return total;
}

std::string DurationText(int64_t ms) {
    const int64_t seconds = (std::max<int64_t>(ms, 0) + 999) / 1000;
    if (seconds >= 3600)
        return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
    if (seconds >= 60)
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds) + " s";
}
