// The grid's trace lines, read where a trace viewer would read them.
#include <QTemporaryDir>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "GridFixture.h"

namespace {
// A viewer's socket in a runtime folder of the test's own.
class TViewer {
public:
    TViewer() {
        FKeptRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", FDir.path().toUtf8());
        FSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/TFormTrace", qPrintable(FDir.path()));
        FBound = bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TViewer() {
        close(FSocket);
        qputenv("XDG_RUNTIME_DIR", FKeptRuntime);
    }
    bool Bound() const { return FBound; }
    // The lines received until one holds the text, or every line within 5 s.
    bool Received(const std::string& text) {
        std::string line(4096, '\0');
        pollfd ready{FSocket, POLLIN, 0};
        while (poll(&ready, 1, 5000) == 1) {
            const ssize_t n = recv(FSocket, line.data(), line.size(), 0);
            if (n > 0 && std::string(line.data(), size_t(n)).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    QTemporaryDir FDir;
    QByteArray FKeptRuntime;
    int FSocket = -1;
    bool FBound = false;
};
} // namespace

TEST_F(GridTest, RefusedListAndRepairedChoiceAreTraced) {
    TViewer viewer;
    ASSERT_TRUE(viewer.Bound());
    Owner.Add(ptCombobox, "Mode", "", {"a", "b", "c"}, 5);
    Grid->CheckPropChange = {[](void*, TPropValue*, int, TPropChangeType, void*) { return crRangeError; }, nullptr};
    Show();
    EXPECT_TRUE(viewer.Received("error : property index, Mode, List Count(3), Index(5)"));
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(viewer.Received("Can not show list item, PropChangeRlt = -1"));
}
