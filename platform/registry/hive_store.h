// The hive file in the device root's "\Windows" folder, shared by every program of the device.
//
// Writers take an exclusive lock (flock on ".registry.lock"), read the current file, change it,
// write the whole new file to ".registry.tmp", sync it and rename it over ".registry". Readers
// need no lock: a rename replaces the file at once, so they see the old or the new file whole,
// and a write cut short leaves only a stray temporary file. Each file carries a generation
// that every write changes; a call re-reads only the 24-byte header unless the generation
// differs from the copy in memory.
#pragma once

#include <functional>
#include <mutex>

#include "platform/registry/hive.h"

namespace platform::registry {

class HiveStore {
  public:
    static HiveStore& Instance();

    // Runs `read` on the current contents.
    LONG Read(const std::function<LONG(Hives&)>& read);
    // Runs `change` on the current contents under the writers' lock and saves them when it
    // succeeds and sets `changed`. A save that fails leaves the file as it was.
    LONG Write(const std::function<LONG(Hives&, bool& changed)>& change);

  private:
    enum class State { Unknown, Missing, Loaded, Corrupt };

    LONG Refresh(int folderFd);
    LONG Save(int folderFd);

    std::mutex lock_;
    Hives hives_;
    State state_ = State::Unknown;
    uint64_t generation_ = 0;
    uint64_t folderDevice_ = 0;
    uint64_t folderInode_ = 0;
};

}  // namespace platform::registry
