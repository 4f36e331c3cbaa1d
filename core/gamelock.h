// One writer per game. Every command that writes into the game's archives or
// beside them (the patch, both restores, the insert, the finishing of an
// insert's journal), in either program and in any of their windows, first
// takes the game's lock and holds it to its end: a second command finds it
// held, says so and writes nothing, so two commands never write one game at
// once. The lock is the file kGameLockFile held alone (no other open of it
// succeeds); it is let go, and the file removed, when the holder goes out of
// scope, and a killed program's hold ends with it (an empty file may stay,
// which the next command takes over).
#pragma once

#include <memory>

#include "binfile.h"

namespace core {

inline const char* const kGameLockFile = "resource\\mw4skins.lock";

class GameLock {
public:
    GameLock() = default;
    ~GameLock();
    GameLock(const GameLock&) = delete;
    GameLock& operator=(const GameLock&) = delete;

    // Takes the lock (waiting about a second for another program's moment
    // on the file); false when another window of Vellix or Morrent holds it.
    // A folder that takes no new file gives no lock and no refusal: no
    // command can write there, and each step says so itself.
    bool TryTake();
    // TryTake, and when the lock is held, the message that another window
    // is changing the archives (nothing was written).
    bool Take();

private:
    std::unique_ptr<BinFile> file_;
};

}  // namespace core
