// Owner of the motion devices: one per motion node of the host's device tree, created by the
// node's model text and bound to the node's plug-in. It keeps the selected device, polls it on a
// worker of its own (data maps only) and hands the refresh of the function windows to the main
// thread. One lock guards the selection and the poll pass: a device is freed, and its maps closed,
// only after the running pass has ended and the selection no longer names it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "QVClosure.h"
#include "TTList.h"
#include "ToolHostBlock.h"

class TMotionBase;
class TRadioGroup;
class TqzTrace;
struct TLinkData;

class TMotionManager : public QObject {
public:
    static constexpr const char* LogSource = "opKinara_Manager";

    explicit TMotionManager(QObject* owner = nullptr);
    ~TMotionManager() override;
    TMotionManager(const TMotionManager&) = delete;
    TMotionManager& operator=(const TMotionManager&) = delete;

    // A new device of the class the node's model names, bound to the node; null when none fits.
    TMotionBase* AddDevice(TLinkData* node);
    void AdjustPortSettings(TLinkData* node, TMotionBase* device);
    TMotionBase* FindDevice(TLinkData* node) const;
    void RemoveDevice(TMotionBase* device);
    void ClearDevices();
    TMotionBase* GetSelectUnit(int unitCount, TLinkData* node);
    void SetViewFormAll(const TTList<std::string>* texts);
    // true resumes polling and opens the devices' maps; false pauses and closes them.
    void SetPause(bool run);
    void StopConnectAll();
    void OnDeviceCommState(int state, TMotionBase* device);
    // A device's link mark changed: the windows are refreshed when it is the selected one.
    void OnDeviceLinkChange(TMotionBase* device);

    // The class a model text selects (its device-type code), or -1.
    static int ModelType(const std::string& model);
    // A device of the type, or null.
    static std::unique_ptr<TMotionBase> CreateDevice(int type);

    int Count() const { return int(m_Devices.size()); }
    TMotionBase* Device(int i) const { return m_Devices.at(i).get(); }
    TMotionBase* Selected() const { return m_SelectedDevice.load(); }
    bool Paused() const { return m_Paused.load(); }
    // Poll passes run so far (the tests wait on it).
    int Passes() const { return m_Passes.load(); }

    TRadioGroup* m_CommModeGroup = nullptr;
    TToolIOListEntry m_OnTagList;
    std::function<void()> m_OnUpdate; // main thread, after a pass that brought new values
    TqzTrace* m_MsgLog = nullptr;
    const TTList<std::string>* m_TextList = nullptr;
    int m_PollPeriod = 1;

private:
    void PollLoop();
    void Select(TMotionBase* device);
    int CommMode() const;

    std::vector<std::unique_ptr<TMotionBase>> m_Devices;
    std::atomic<TMotionBase*> m_SelectedDevice{nullptr};
    std::atomic<bool> m_Paused{true};
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Passes{0};
    std::mutex m_PassLock; // held by a poll pass, and by whoever frees a device or closes maps
    std::mutex m_WaitLock;
    std::condition_variable m_Wake;
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
    std::thread m_PollThread;
};
