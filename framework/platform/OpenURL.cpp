#include "OpenURL.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace iplug::platform {
namespace {

// Several plug-in instances (and so several editors) share one process; the
// list of running openers is process-wide.
struct OpenerList {
    std::mutex mutex;
    std::vector<pid_t> pids;
};

OpenerList& openers()
{
    static OpenerList list;
    return list;
}

// Waits only for our own children by pid: waitpid(-1) would steal the exit
// status of processes the host started.
void reapLocked(OpenerList& list)
{
    auto finished = [](pid_t pid) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        return r == pid || (r < 0 && errno == ECHILD);
    };
    list.pids.erase(std::remove_if(list.pids.begin(), list.pids.end(), finished), list.pids.end());
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        ok = posix_spawn_file_actions_init(&actions) == 0;
        if (!ok)
            return;
        ok = posix_spawnattr_init(&attr) == 0;
        if (!ok) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0
            && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0
            && posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0
            // The host's sockets, audio devices and pipes are none of the opener's business.
            && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
        // The host may block signals on its UI thread or ignore SIGPIPE; the
        // opener starts with the defaults.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        ok = ok && posix_spawnattr_setsigmask(&attr, &none) == 0
            && posix_spawnattr_setsigdefault(&attr, &defaults) == 0
            && posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok = false;
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
};

} // namespace

bool OpenURL(const char* url)
{
    ReapFinishedOpeners();
    if (url == nullptr || url[0] == '\0' || url[0] == '-')
        return false;

    SpawnSetup setup;
    if (!setup.ok)
        return false;

    char program[] = "xdg-open";
    std::string argument(url);
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, &setup.actions, &setup.attr, argv, environ) != 0)
        return false;

    auto& list = openers();
    std::lock_guard lock(list.mutex);
    list.pids.push_back(pid);
    return true;
}

void ReapFinishedOpeners()
{
    auto& list = openers();
    std::lock_guard lock(list.mutex);
    reapLocked(list);
}

int PendingOpenerCount()
{
    auto& list = openers();
    std::lock_guard lock(list.mutex);
    return static_cast<int>(list.pids.size());
}

} // namespace iplug::platform
