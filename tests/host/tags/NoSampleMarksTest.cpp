// The host's lists show no values; what they give for a tag whose device sends nothing is its
// colour: the tag list greys a tag whose device lost its link and draws an unusable one light grey,
// the I/O list draws the channels of an unusable device light grey. A freshly opened project
// (nothing connected yet) shows its tags in the normal colours, as there is nothing to mark.
#include <QColor>

#include "QVColors.h"
#include "QVIOList.h"
#include "TagsHost.h"

namespace {

const QColor Navy(0, 0, 128), Maroon(128, 0, 0), Grey(128, 128, 128);
const QColor TagLightGrey(0xE3, 0xE3, 0xE3);     // 14935011
const QColor ChannelLightGrey(0xDB, 0xDB, 0xDB); // 14408667

class NoSampleMarks : public TagsTest {
protected:
    void SetUp() override {
        TagsTest::SetUp();
        Header.ProductName = "Probe Rack";
        Header.PreDef = "PR";
        Device.Name = "PR3";
        Device.DeviceData = &Header;
        Device.Parent = &Port;
        Device.ConnectState = &Link;
        Port.ModelName = &PortText;
        const char* const sources[] = {"Voltage", "Breaker"};
        for (int i = 0; i < 2; ++i) {
            IOs[i].SourceName = sources[i];
            IOs[i].Use = 1;
            IOs[i].Access = srtRead;
            IOs[i].SignalType = i == 0 ? stAnalog : stDigital;
            IOs[i].StateCell = &State;
            List.Add(&IOs[i]);
        }
        Host->IOList->UpdateIOList(&Device, TfrmIOList::umList, &List);
    }
    TIOChannelRow* Channel(int i) {
        return Host->IOList->Model().FindChannel(Host->DeviceRow(&Device), &IOs[i]);
    }
    QColor TagColour(const TTagRow* row, int column) {
        TTagListModel& model = Host->Tags().Model();
        return model.data(model.IndexOf(row, column), Qt::ForegroundRole).value<QColor>();
    }
    QColor ChannelColour(int i) {
        TIOListModel& model = Host->IOList->Model();
        return model.data(model.IndexOf(Channel(i), 0), Qt::ForegroundRole).value<QColor>();
    }

    TDeviceXMLData Header;
    TLinkData Port;
    TLinkData Device;
    std::string PortText = "127.0.0.1_502";
    int32_t Link = 0;  // the device node's link state
    int32_t State = 1; // the I/Os' device state
    TIOList IOs[2];
    TTList<TIOList*> List;
};

TEST_F(NoSampleMarks, TagsAndChannelsAreGreyedWhileTheirDeviceSendsNothing) {
    for (int i = 0; i < 2; ++i)
        Host->DoubleClick(Channel(i));
    const std::vector<TTagRow*> tags = Host->TagRows();
    ASSERT_EQ(tags.size(), 2u);
    const struct {
        const char* what;
        int32_t link, state;
        QColor tag, tagName, channel;
    } cases[] = {
        {"a freshly opened project, not connected", 0, 1, Navy, Maroon, Navy},
        {"connected and reading", 1, 1, Navy, Maroon, Navy},
        {"the device lost its link", 7, 1, Grey, Grey, Navy},
        {"the link failed at connect", -1, 1, Grey, Grey, Navy},
        {"the unit is not usable", 1, 2, TagLightGrey, TagLightGrey, ChannelLightGrey},
        {"the unit failed its identification", 1, 0, TagLightGrey, TagLightGrey, ChannelLightGrey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Link = c.link;
        State = c.state;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(IOs[i].SourceName);
            EXPECT_EQ(TagColour(tags[size_t(i)], TTagListModel::colDevice), c.tag);
            EXPECT_EQ(TagColour(tags[size_t(i)], TTagListModel::colTagName), c.tagName);
            // A channel in the tag list is grey in the I/O list unless its device is unusable.
            EXPECT_EQ(ChannelColour(i), c.channel == Navy ? Grey : c.channel);
        }
    }
}

} // namespace
