/*
 * Holds an exclusive flock through an open descriptor for the object's lifetime.
 */
#include "study/writing/folder_lock.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "study/reading/input_error.hpp"
#include "study/writing/folder_files.hpp"

namespace cellsim::study {

FolderLock::FolderLock(int folder_fd, const std::filesystem::path& shown)
{
    fd_ = open_in_folder(folder_fd, shown, lock_file_name, O_RDWR | O_CREAT);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        const int error = errno;
        // A signal merely interrupted the attempt, so it is repeated.
        if (error == EINTR)
            continue;
        ::close(fd_);
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        fd_ = -1;
        if (error == EWOULDBLOCK)
            fail(shown.string() + " is in use by another run");
        throw std::runtime_error((shown / lock_file_name).string() + ": cannot be locked: " + std::strerror(error));
    }
}

FolderLock::~FolderLock()
{
    // Closing releases the lock; the file itself stays.
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace cellsim::study
