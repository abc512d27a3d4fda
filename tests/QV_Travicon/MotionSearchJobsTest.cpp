// The controller search's jobs, the families' model names from device files on disk, the
// description texts and the hand-over's groups.
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "ClsSearchJobs.h"

namespace {

std::vector<int> All(int n) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(MotionSearchJobs, TheInitialMarksAndASmallerSetInTheirOrder) {
    // Every model, baud rate and address, parity "none": 5 ASCII jobs, 4 x 5 x 31 unit jobs and the
    // one shared job of the EC families, per port.
    const TSearchMarks initial{All(7), {0, 1}, All(5), All(31), {0}};
    const std::vector<TVXSearchInfo> jobs = BuildSearchJobs(initial);
    ASSERT_EQ(jobs.size(), 2u * 626);
    for (int port : {0, 1}) {
        const auto shared = std::count_if(jobs.begin(), jobs.end(), [&](const TVXSearchInfo& j) {
            return j.Port == port && SearchLists::SharedPerPort(j.Model);
        });
        EXPECT_EQ(shared, 1) << port;
    }
    const auto ec =
        std::find_if(jobs.begin(), jobs.end(), [](const TVXSearchInfo& j) { return j.Model >= 5; });
    ASSERT_NE(ec, jobs.end());
    EXPECT_EQ(std::tie(ec->Model, ec->Baud, ec->Address), std::make_tuple(5, 0, 0))
        << "the first marks of model 5";

    // Two models, two ports, two parities, two baud rates, two addresses: model, port, parity, baud,
    // address.
    const TSearchMarks small{{0, 2}, {0, 1}, {1, 4}, {2, 30}, {0, 2}};
    std::vector<std::tuple<int, int, int, int, int>> order;
    for (const TVXSearchInfo& j : BuildSearchJobs(small))
        order.emplace_back(j.Model, j.Port, j.Parity, j.Baud, j.Address);
    const std::vector<std::tuple<int, int, int, int, int>> expected{
        {0, 0, 0, 1, 0},  {0, 0, 0, 4, 0},  {0, 0, 2, 1, 0},  {0, 0, 2, 4, 0},  {0, 1, 0, 1, 0},
        {0, 1, 0, 4, 0},  {0, 1, 2, 1, 0},  {0, 1, 2, 4, 0},  {2, 0, 0, 1, 2},  {2, 0, 0, 1, 30},
        {2, 0, 0, 4, 2},  {2, 0, 0, 4, 30}, {2, 0, 2, 1, 2},  {2, 0, 2, 1, 30}, {2, 0, 2, 4, 2},
        {2, 0, 2, 4, 30}, {2, 1, 0, 1, 2},  {2, 1, 0, 1, 30}, {2, 1, 0, 4, 2},  {2, 1, 0, 4, 30},
        {2, 1, 2, 1, 2},  {2, 1, 2, 1, 30}, {2, 1, 2, 4, 2},  {2, 1, 2, 4, 30}};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(BuildSearchJobs({{2}, {}, {0}, {0}, {0}}).empty()) << "no port, no job";
}

TEST(MotionSearchJobs, TheFamiliesNamesComeFromTheirDeviceFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir.filePath(name).toStdString()) << text;
    };
    const auto model = [](const char* descript, const char* names) {
        return std::string("<ParamSet><Params><File><Descript>") + descript +
               "</Descript></File><Device><ProductName>x</ProductName><ModelList>" + names +
               "</ModelList></Device></Params></ParamSet>";
    };
    write("a_nuv.dev", model("Nuv-D", "<M>Nuv-D</M><M>Nuv-DA</M>"));
    write("b_nuv_again.dev", model("Nuv-D", "<M>second</M>"));
    write("c_7r.dev", model("KTR-7R", "<M>KTR-7R</M>"));
    write("d_cl.dev", model("Nuv-CL", "<M>Nuv-CL</M>")); // no job of its family
    write("e_case.dev", model("nuv-d", "<M>lower</M>")); // the short name compared exactly
    write("f_nofile.dev", "<ParamSet><Params><Descript>Nuv-D</Descript></Params></ParamSet>");
    write("g_broken.dev", "<ParamSet><Params><File><Descript>Nuv-D");
    write("h_other.txt", model("Nuv-D", "<M>not a device file</M>"));
    const std::vector<TVXSearchInfo> jobs = BuildSearchJobs({{0, 1, 2}, {0}, {0}, {0}, {0}});
    const std::vector<TSupportDeviceModel> models = LoadDeviceModels(dir.path().toStdString(), jobs);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].Model, 2);
    EXPECT_EQ(models[0].Names, (std::vector<std::string>{"Nuv-D", "Nuv-DA"}));
    EXPECT_EQ(models[1].Model, 2) << "each file of the family makes its own record";
    EXPECT_EQ(models[2].Model, 1);
    EXPECT_TRUE(LoadDeviceModels(dir.filePath("missing").toStdString(), jobs).empty());
}

// The time a search takes when nothing answers, and its text.
TEST(MotionSearchJobs, TheSearchTimeCountsEveryStepAndItsText) {
    std::vector<TVXSearchInfo> jobs(3);
    jobs[0].Model = 0; // ASCII: up to four steps
    jobs[1].Model = 2;
    jobs[2].Model = 4;
    EXPECT_EQ(SearchTimeMs(jobs, 0, 0, 400, 1000), 6 * 1800);
    EXPECT_EQ(SearchTimeMs(jobs, 0, 2, 400, 1000), 4 * 1800) << "two of its steps behind";
    EXPECT_EQ(SearchTimeMs(jobs, 1, 0, 400, 1000), 2 * 1800);
    EXPECT_EQ(SearchTimeMs(jobs, 3, 0, 400, 1000), 0);
    const std::pair<int64_t, const char*> texts[] = {
        {0, "0 s"}, {999, "1 s"}, {59000, "59 s"}, {60000, "1 min 0 s"}, {1153800, "19 min 14 s"},
        {7200000, "2 h 0 min"}, {7887600, "2 h 11 min"}};
    for (const auto& [ms, text] : texts)
        EXPECT_EQ(DurationText(ms), text) << ms;
}

TEST(MotionSearchJobs, DescriptionTextsAndHandOverGroups) {
    const std::vector<std::string> ports{"/dev/pts/7", "/dev/pts/9"};
    TVXSearchInfo job{2, 1, 4, 2, 0, false, {}};
    EXPECT_EQ(GetSearchText(job, false, ports), "Nuv Series, /dev/pts/9, 115200, none");
    EXPECT_EQ(GetSearchText(job, true, ports), "Nuv Series, /dev/pts/9, 115200, none, Node3");
    job.ModelText = "Nuv-D200";
    EXPECT_EQ(GetSearchText(job, true, ports), "Nuv Series, /dev/pts/9, 115200, none, Node3, Nuv-D200");
    EXPECT_EQ(GetSearchText({0, 5, 0, 0, 2, true, "KTR-9B"}, true, ports),
              "KTR-9A/9B, , 9600, even, Node1, KTR-9B");

    // Consecutive results of one port, model, baud rate and parity make one device.
    const std::vector<TVXSearchInfo> found{
        {2, 0, 4, 0, 0, false, {}}, {2, 0, 4, 4, 0, false, {}}, // one Nuv device, units 1 and 5
        {4, 0, 4, 1, 0, false, {}},                             // another model on the same port
        {4, 0, 2, 2, 0, false, {}},                             // another baud rate
        {4, 0, 2, 3, 1, false, {}},                             // another parity
        {4, 1, 2, 0, 1, false, {}},                             // another port
    };
    std::vector<const TVXSearchInfo*> results;
    for (const TVXSearchInfo& f : found)
        results.push_back(&f);
    std::vector<std::tuple<int, int, int, int, std::vector<int>>> groups;
    for (const TSearchGroup& g : GroupSearchResults(results))
        groups.emplace_back(g.Model, g.Port, g.Baud, g.Parity, g.Units);
    const std::vector<std::tuple<int, int, int, int, std::vector<int>>> expected{
        {2, 0, 4, 0, {1, 5}}, {4, 0, 4, 0, {2}}, {4, 0, 2, 0, {3}}, {4, 0, 2, 1, {4}}, {4, 1, 2, 1, {1}}};
    EXPECT_EQ(groups, expected);
}

} // namespace
