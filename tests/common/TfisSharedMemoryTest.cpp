#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <sys/prctl.h>

#include <QUuid>

#include "ClsBlockKeeper.h"
#include "TestPeer.h"
#include "TfisSharedMemory.h"

namespace {

std::unique_ptr<TfisSharedMemory> Component(const std::string& name, int size, int timeout = -1) {
    auto memory = std::make_unique<TfisSharedMemory>();
    memory->SetShareName(name);
    memory->SetSize(size);
    memory->SetTimeout(timeout);
    return memory;
}

bool ObjectExists(const std::string& shareName) {
    const int fd = shm_open(TfisSharedMemory::PosixName(shareName).c_str(), O_RDONLY, 0);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

bool IsMapped(void* view) {
    return msync(view, 1, MS_ASYNC) == 0;
}

const char Greeting[] = "written by the creator";
const char Answer[] = "written by the opener";
constexpr int BlockBytes = 4096;

class TfisSharedMemoryTest : public ::testing::Test {
protected:
    // A fresh name per test, in the form the data maps use.
    std::string name = QUuid::createUuid().toString().toUpper().toStdString();

    void TearDown() override {
        shm_unlink(TfisSharedMemory::PosixName(name).c_str());
        shm_unlink(TfisSharedMemory::PosixName(name + TfisSharedMemory::MutexSuffix).c_str());
    }
};

TEST_F(TfisSharedMemoryTest, ProcessesExchangeDataThroughTheBlock) {
    auto creator = Component(name, BlockBytes);
    ASSERT_TRUE(creator->CreateMemory());
    EXPECT_EQ(creator->LastError(), 0);
    ASSERT_TRUE(creator->RequestOwnership());
    char* view = static_cast<char*>(creator->MapMemory());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[BlockBytes - 1], 0); // a new block is zero-filled
    std::memcpy(view, Greeting, sizeof Greeting);
    ASSERT_TRUE(creator->UnMapMemory(view));
    ASSERT_TRUE(creator->ReleaseOwnership());

    TPeer opener([this](TPeer&) {
        auto memory = Component(name, 0); // size 0: the whole block
        if (!memory->OpenMemory() || !memory->RequestOwnership())
            return 1;
        char* view = static_cast<char*>(memory->MapMemory());
        if (!view || std::strcmp(view, Greeting) != 0)
            return 2;
        std::memcpy(view + BlockBytes - sizeof Answer, Answer, sizeof Answer);
        return memory->UnMapMemory(view) && memory->ReleaseOwnership() ? 0 : 3;
    });
    ASSERT_EQ(opener.Wait(), 0);

    ASSERT_TRUE(creator->RequestOwnership());
    view = static_cast<char*>(creator->MapMemory());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view + BlockBytes - sizeof Answer, Answer);
    EXPECT_TRUE(creator->ReleaseOwnership());
    EXPECT_TRUE(creator->CloseMemory());
    EXPECT_FALSE(ObjectExists(name)); // the last holder removed the names
    EXPECT_FALSE(ObjectExists(name + TfisSharedMemory::MutexSuffix));
}

TEST_F(TfisSharedMemoryTest, CreatingANameInUseFailsAndOpeningItSucceeds) {
    // Started first, so that it inherits no descriptor of this process's blocks.
    TPeer other([this](TPeer& self) {
        auto memory = Component(name, BlockBytes);
        if (!self.Expect('g'))
            return 4;
        if (memory->CreateMemory() || memory->LastError() != EEXIST || memory->MapMemory())
            return 1;
        if (!memory->OpenMemory())
            return 2;
        self.Send('o');
        return self.Expect('c') ? 0 : 3; // holds the block while the creator closes
    });
    auto creator = Component(name, BlockBytes);
    ASSERT_TRUE(creator->CreateMemory());
    auto second = Component(name, BlockBytes);
    EXPECT_FALSE(second->CreateMemory()); // in this process
    EXPECT_EQ(second->LastError(), EEXIST);
    EXPECT_EQ(second->MapMemory(), nullptr);
    EXPECT_FALSE(second->RequestOwnership());

    other.Send('g');
    ASSERT_TRUE(other.Expect('o'));

    // The block lives while any component holds it, the creator gone or not.
    creator->CloseMemory();
    EXPECT_FALSE(second->CreateMemory());
    EXPECT_EQ(second->LastError(), EEXIST);
    ASSERT_TRUE(second->OpenMemory());
    second->CloseMemory();
    other.Send('c');
    ASSERT_EQ(other.Wait(), 0);

    EXPECT_FALSE(ObjectExists(name));
    EXPECT_FALSE(second->OpenMemory());
    EXPECT_TRUE(second->CreateMemory());
    EXPECT_EQ(second->LastError(), 0);
}

TEST_F(TfisSharedMemoryTest, ObjectsAreForTheUserOnly) {
    auto creator = Component(name, BlockBytes);
    ASSERT_TRUE(creator->CreateMemory());
    for (const std::string& object : {name, name + TfisSharedMemory::MutexSuffix}) {
        const int fd = shm_open(TfisSharedMemory::PosixName(object).c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0) << object;
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << object;
        close(fd);
    }
}

// Orphaned processes (a killed peer's keeper) become this process's children while it lives.
class TSubreaper {
public:
    TSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~TSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    // Waits for the end of a process that is this process's child by now; false when it is none.
    static bool WaitFor(pid_t pid) {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid;
    }
};

// A peer holding the block, made or opened, until it is killed; it tells its keeper's process id.
TPeer::Body Holder(const std::string& name, bool make) {
    return [name, make](TPeer& self) {
        auto memory = Component(name, BlockBytes);
        if (!(make ? memory->CreateMemory() : memory->OpenMemory()))
            return 1;
        self.SendNumber(TBlockKeeper::KeeperPid());
        self.Expect('!'); // never comes: killed while holding
        return 2;
    };
}

TEST_F(TfisSharedMemoryTest, TheKeeperRemovesABlockOnceItsLastHolderDied) {
    TSubreaper reaper;
    // The creator dies while another process holds the block: the names stay for the holder, whose
    // death removes them; so does a creator that dies alone.
    for (const bool alone : {false, true}) {
        name = QUuid::createUuid().toString().toUpper().toStdString();
        TPeer creator(Holder(name, true));
        int creatorKeeper = 0, holderKeeper = 0;
        ASSERT_TRUE(creator.ReceiveNumber(creatorKeeper));
        ASSERT_GT(creatorKeeper, 0);
        std::unique_ptr<TPeer> holder;
        if (!alone) {
            holder = std::make_unique<TPeer>(Holder(name, false));
            ASSERT_TRUE(holder->ReceiveNumber(holderKeeper));
            ASSERT_GT(holderKeeper, 0);
        }
        creator.Kill();
        ASSERT_TRUE(TSubreaper::WaitFor(creatorKeeper)) << "the keeper ends once it has looked";
        EXPECT_EQ(ObjectExists(name), !alone) << alone;
        EXPECT_EQ(ObjectExists(name + TfisSharedMemory::MutexSuffix), !alone) << alone;
        if (holder) {
            holder->Kill();
            ASSERT_TRUE(TSubreaper::WaitFor(holderKeeper));
            EXPECT_FALSE(ObjectExists(name));
            EXPECT_FALSE(ObjectExists(name + TfisSharedMemory::MutexSuffix));
        }
    }
}

// A library with a copy of the common code of its own (as each plug-in has) starts a keeper of its
// own; unloading it ends that keeper when nobody holds its blocks any more, so that keepers do not
// pile up, one a load, each with a copy of the process's memory. A block still held elsewhere in the
// process stays, and so does the keeper that knows it.
TEST_F(TfisSharedMemoryTest, AnUnloadedLibrarysKeeperEndsOnceNobodyHoldsItsBlocks) {
    struct TLibrary {
        void* Handle = dlopen(QV_KEEPER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ~TLibrary() {
            if (Handle)
                dlclose(Handle);
        }
    };
    const auto alive = [](pid_t pid) { return kill(pid, 0) == 0; };
    ASSERT_TRUE(TBlockKeeper::Ensure());
    const pid_t ours = TBlockKeeper::KeeperPid();
    for (const bool heldHere : {false, true}) {
        SCOPED_TRACE(heldHere ? "held by this copy too" : "held by the library alone");
        name = QUuid::createUuid().toString().toUpper().toStdString();
        std::unique_ptr<TfisSharedMemory> here;
        auto library = std::make_unique<TLibrary>();
        ASSERT_NE(library->Handle, nullptr) << dlerror();
        auto* hold = reinterpret_cast<int (*)(const char*, int)>(dlsym(library->Handle, "KeeperLibraryHold"));
        auto* release = reinterpret_cast<void (*)()>(dlsym(library->Handle, "KeeperLibraryRelease"));
        ASSERT_TRUE(hold && release);
        const pid_t keeper = hold(name.c_str(), BlockBytes);
        ASSERT_GT(keeper, 0);
        EXPECT_NE(keeper, ours) << "the library's copy has a keeper of its own";
        if (heldHere) {
            here = Component(name, 0);
            ASSERT_TRUE(here->OpenMemory());
        }
        release();
        library.reset();
        // A keeper that ends is collected by the unload: no such process is left, not even a zombie.
        EXPECT_EQ(alive(keeper), heldHere);
        EXPECT_EQ(ObjectExists(name), heldHere);
        EXPECT_TRUE(alive(ours));
        if (heldHere) {
            here.reset(); // the last holder's close removes the names
            EXPECT_FALSE(ObjectExists(name));
            EXPECT_FALSE(ObjectExists(name + TfisSharedMemory::MutexSuffix));
        }
    }
}

TEST_F(TfisSharedMemoryTest, NameOfAKilledCreatorIsTakenOverByTheNextCreator) {
    TPeer dead([this](TPeer& self) {
        auto memory = Component(name, BlockBytes);
        if (!memory->CreateMemory() || !memory->RequestOwnership())
            return 1;
        char* view = static_cast<char*>(memory->MapMemory());
        if (!view)
            return 2;
        std::memset(view, 0xAB, BlockBytes);
        // Its keeper goes first, so that the names are left behind as by a machine's crash.
        const pid_t keeper = TBlockKeeper::KeeperPid();
        if (keeper <= 0 || kill(keeper, SIGKILL) != 0 || waitpid(keeper, nullptr, 0) != keeper)
            return 4;
        self.Send('r');
        self.Expect('!'); // never comes: killed while owning the mutex
        return 3;
    });
    ASSERT_TRUE(dead.Expect('r'));
    dead.Kill();
    ASSERT_TRUE(ObjectExists(name));

    auto creator = Component(name, BlockBytes, 0);
    ASSERT_TRUE(creator->CreateMemory());
    EXPECT_EQ(creator->LastError(), 0);
    ASSERT_TRUE(creator->RequestOwnership()); // a new mutex, free at once
    const char* view = static_cast<const char*>(creator->MapMemory());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[BlockBytes - 1], 0);
}

TEST_F(TfisSharedMemoryTest, OpeningTheNameOfAKilledCreatorFails) {
    TPeer dead([this](TPeer& self) {
        auto memory = Component(name, BlockBytes);
        if (!memory->CreateMemory())
            return 1;
        const pid_t keeper = TBlockKeeper::KeeperPid(); // gone first: the names are left behind
        if (keeper <= 0 || kill(keeper, SIGKILL) != 0 || waitpid(keeper, nullptr, 0) != keeper)
            return 3;
        self.Send('r');
        self.Expect('!');
        return 2;
    });
    ASSERT_TRUE(dead.Expect('r'));
    dead.Kill();

    auto reader = Component(name, 0);
    EXPECT_FALSE(reader->OpenMemory());
    EXPECT_EQ(reader->MapMemory(), nullptr);
    EXPECT_FALSE(ObjectExists(name)); // the names of the dead block are gone
    EXPECT_FALSE(ObjectExists(name + TfisSharedMemory::MutexSuffix));
}

TEST_F(TfisSharedMemoryTest, OwnershipRequestTimesOutWhileAnotherProcessOwns) {
    auto creator = Component(name, BlockBytes, 0);
    ASSERT_TRUE(creator->CreateMemory());
    TPeer owner([this](TPeer& self) {
        auto memory = Component(name, 0);
        if (!memory->OpenMemory() || !memory->RequestOwnership())
            return 1;
        self.Send('o');
        if (!self.Expect('r') || !memory->ReleaseOwnership())
            return 2;
        self.Send('f');
        return 0;
    });
    ASSERT_TRUE(owner.Expect('o'));

    for (int timeoutMs : {0, 50}) {
        creator->SetTimeout(timeoutMs);
        EXPECT_FALSE(creator->RequestOwnership()) << timeoutMs;
    }
    EXPECT_FALSE(creator->ReleaseOwnership()); // not the owner

    owner.Send('r');
    ASSERT_TRUE(owner.Expect('f'));
    creator->SetTimeout(-1);
    EXPECT_TRUE(creator->RequestOwnership());
    EXPECT_TRUE(creator->ReleaseOwnership());
    EXPECT_EQ(owner.Wait(), 0);
}

TEST_F(TfisSharedMemoryTest, OwnershipBelongsToTheThreadAndNests) {
    auto creator = Component(name, BlockBytes, 0);
    ASSERT_TRUE(creator->CreateMemory());
    auto opener = Component(name, 0, 0);
    ASSERT_TRUE(opener->OpenMemory());

    ASSERT_TRUE(creator->RequestOwnership());
    ASSERT_TRUE(creator->RequestOwnership()); // the owning thread takes it again
    bool otherThreadGotIt = true;
    std::thread([&] { otherThreadGotIt = opener->RequestOwnership(); }).join();
    EXPECT_FALSE(otherThreadGotIt);
    EXPECT_TRUE(creator->ReleaseOwnership());
    std::thread([&] { otherThreadGotIt = opener->RequestOwnership(); }).join();
    EXPECT_FALSE(otherThreadGotIt); // still held once
    EXPECT_TRUE(creator->ReleaseOwnership());
    EXPECT_FALSE(creator->ReleaseOwnership());
    std::thread([&] {
        otherThreadGotIt = opener->RequestOwnership();
        opener->ReleaseOwnership();
    }).join();
    EXPECT_TRUE(otherThreadGotIt);
}

TEST_F(TfisSharedMemoryTest, OwnerKilledWhileOwningDoesNotBlockOthers) {
    auto creator = Component(name, BlockBytes, PeerWaitMs);
    ASSERT_TRUE(creator->CreateMemory());
    TPeer dead([this](TPeer& self) {
        auto memory = Component(name, 0);
        if (!memory->OpenMemory() || !memory->RequestOwnership())
            return 1;
        char* view = static_cast<char*>(memory->MapMemory());
        if (!view)
            return 2;
        std::memcpy(view, Answer, sizeof Answer);
        self.Send('o');
        self.Expect('!'); // never comes: killed while owning
        return 3;
    });
    ASSERT_TRUE(dead.Expect('o'));
    dead.Kill();

    ASSERT_TRUE(creator->RequestOwnership()); // abandoned: taken over, not reported as failure
    const char* view = static_cast<const char*>(creator->MapMemory());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, Answer);
    EXPECT_TRUE(creator->ReleaseOwnership());

    // Made consistent: every later owner gets it normally.
    TPeer next([this](TPeer&) {
        auto memory = Component(name, 0, PeerWaitMs);
        if (!memory->OpenMemory() || !memory->RequestOwnership())
            return 1;
        return memory->ReleaseOwnership() ? 0 : 2;
    });
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_TRUE(creator->RequestOwnership());
    EXPECT_TRUE(creator->ReleaseOwnership());
}

TEST_F(TfisSharedMemoryTest, FailedViewReleasesTheMutex) {
    auto creator = Component(name, BlockBytes);
    ASSERT_TRUE(creator->CreateMemory());
    auto opener = Component(name, BlockBytes + 1, 0); // larger than the block
    ASSERT_TRUE(opener->OpenMemory());
    ASSERT_TRUE(opener->RequestOwnership());
    EXPECT_EQ(opener->MapMemory(), nullptr);
    EXPECT_FALSE(opener->ReleaseOwnership()); // already given up

    TPeer other([this](TPeer&) {
        auto memory = Component(name, 0, 0);
        return memory->OpenMemory() && memory->RequestOwnership() ? 0 : 1;
    });
    EXPECT_EQ(other.Wait(), 0);
}

TEST_F(TfisSharedMemoryTest, ViewsAreUnmappedOneByOneOrAllOnClose) {
    auto memory = Component(name, BlockBytes);
    EXPECT_EQ(memory->MapMemory(), nullptr); // nothing held yet
    int local = 0;
    EXPECT_FALSE(memory->UnMapMemory(&local));
    EXPECT_FALSE(memory->RequestOwnership());
    EXPECT_FALSE(memory->ReleaseOwnership());
    ASSERT_TRUE(memory->CreateMemory());
    EXPECT_FALSE(memory->CreateMemory()); // already held

    void* views[3];
    for (void*& view : views) {
        view = memory->MapMemory();
        ASSERT_NE(view, nullptr);
    }
    EXPECT_FALSE(memory->UnMapMemory(&local)); // not one of its views
    EXPECT_TRUE(memory->UnMapMemory(views[1]));
    EXPECT_FALSE(IsMapped(views[1]));
    EXPECT_TRUE(IsMapped(views[0]));
    void* fourth = memory->MapMemory();
    ASSERT_NE(fourth, nullptr);

    EXPECT_TRUE(memory->CloseMemory());
    for (void* view : {views[0], views[2], fourth})
        EXPECT_FALSE(IsMapped(view));
    EXPECT_EQ(memory->MapMemory(), nullptr);
}

TEST_F(TfisSharedMemoryTest, ReadOnlyViewsCannotBeWritten) {
    auto memory = Component(name, BlockBytes);
    ASSERT_TRUE(memory->CreateMemory());
    memory->SetReadOnly(true);
    char* view = static_cast<char*>(memory->MapMemory());
    ASSERT_NE(view, nullptr);
    EXPECT_EXIT(view[0] = 1, ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(TfisSharedMemoryTest, BadSettingsAreRefused) {
    struct Case {
        const char* what;
        std::string shareName;
        int size;
    };
    const Case cases[] = {{"empty name", "", BlockBytes}, {"size 0", name, 0}, {"negative size", name, -1}};
    for (const Case& c : cases) {
        auto memory = Component(c.shareName, c.size);
        EXPECT_FALSE(memory->CreateMemory()) << c.what;
        EXPECT_EQ(memory->LastError(), EINVAL) << c.what;
        EXPECT_FALSE(memory->OpenMemory()) << c.what;
        EXPECT_EQ(memory->MapMemory(), nullptr) << c.what;
    }
    EXPECT_FALSE(ObjectExists(name));
}

TEST(TfisSharedMemoryName, EveryShareNameGivesOneValidObjectName) {
    const std::pair<const char*, const char*> cases[] = {
        {"{0A1B2C3D-0000-4000-8000-00000000000F}", "/{0A1B2C3D-0000-4000-8000-00000000000F}"},
        {"{0A1B2C3D-0000-4000-8000-00000000000F}_SMMutex", "/{0A1B2C3D-0000-4000-8000-00000000000F}_SMMutex"},
        {"a/b", "/a%2Fb"},
        {"a%2Fb", "/a%252Fb"}, // distinct from the name above
        {"/lead", "/%2Flead"},
    };
    for (const auto& [shareName, objectName] : cases)
        EXPECT_EQ(TfisSharedMemory::PosixName(shareName), objectName) << shareName;
}

TEST_F(TfisSharedMemoryTest, ShareNameWithSlashesWorks) {
    name = "maps/" + name + "/x";
    auto creator = Component(name, BlockBytes);
    ASSERT_TRUE(creator->CreateMemory());
    auto opener = Component(name, 0);
    EXPECT_TRUE(opener->OpenMemory());
}

} // namespace
