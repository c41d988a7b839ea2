/*
 * Checks that iplug::MakePlugLocked builds plug-ins one at a time under a shared construction
 * mutex, and that a constructor that throws does not leave the mutex held. SlowPlug counts how
 * many constructors run at the same moment and keeps the highest count seen in mostAtOnce.
 */
#include "MakePlug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<int> constructing{0};
std::atomic<int> mostAtOnce{0};

struct SlowPlug {
    explicit SlowPlug(const iplug::InstanceInfo&)
    {
        // constructing counts the constructors running at this moment. mostAtOnce keeps the
        // largest value any of them saw.
        int now = ++constructing;
        int seen = mostAtOnce.load();
        // Raises mostAtOnce to now unless another thread has already stored a larger value. A
        // failed compare_exchange_weak reloads seen, and the loop tries again.
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        // The 30 ms pause makes it likely that two unlocked constructors would overlap, which
        // would push mostAtOnce to 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --constructing;
    }
};

struct ThrowingPlug {
    explicit ThrowingPlug(const iplug::InstanceInfo&) { throw std::runtime_error("no memory"); }
};

TEST(MakePlugTest, InstancesAreConstructedOneAfterTheOther)
{
    std::unique_ptr<SlowPlug> a, b;
    std::thread first([&] { a.reset(iplug::MakePlugLocked<SlowPlug>({})); });
    std::thread second([&] { b.reset(iplug::MakePlugLocked<SlowPlug>({})); });
    first.join();
    second.join();
    EXPECT_TRUE(a && b);
    // With construction locked, no two constructors ever run together.
    EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(MakePlugTest, AThrowingConstructorReleasesTheMutex)
{
    EXPECT_THROW(iplug::MakePlugLocked<ThrowingPlug>({}), std::runtime_error);
    bool locked = false;
    // A separate thread tries the lock: it gets it only if the throw released it, and then unlocks
    // at once.
    std::thread other([&] {
        locked = iplug::PlugConstructionMutex().try_lock();
        if (locked)
            iplug::PlugConstructionMutex().unlock();
    });
    other.join();
    EXPECT_TRUE(locked);
}

} // namespace
