// One writer per study folder: an exclusive flock(2) on OUT/study.lock for
// as long as the object lives. The kernel drops the lock when the process
// ends however it ends, so a killed run leaves nothing to clean by hand.
#pragma once

#include <filesystem>

namespace cellsim::study {

inline constexpr const char* lock_file_name = "study.lock";

class FolderLock {
public:
    // Takes the lock of the folder open as `folder_fd` (shown as `shown` in
    // messages) at once or not at all: an InputError "... is in use by
    // another run" when another process holds it, and an InputError when
    // a symbolic link stands where the lock file belongs.
    FolderLock(int folder_fd, const std::filesystem::path& shown);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace cellsim::study
