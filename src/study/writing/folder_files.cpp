/*
 * Opens, writes and replaces files, mostly by a name looked up in an already open folder rather
 * than by a full path. Each open function hands its descriptor to the caller, who closes it.
 * Failures leave in two ways: fail() for what the user can put right, such as a link in a file's
 * place, and SystemFailure with the errno for what the system refused. Replacement writes a
 * temporary copy in the target's own folder and renames it over the target last, so a failure
 * before that leaves the old content.
 */
#include "study/writing/folder_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void system_failure(const fs::path& path, const std::string& what, int error)
{
    throw SystemFailure(path.string() + ": " + what + ": " + std::strerror(error), error);
}

[[noreturn]] void planted(const fs::path& path, const char* what)
{
    fail(path.string() + ": " + what + " where a study file belongs; remove it or name another folder");
}

}  // namespace

int open_folder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR)
            fail(folder.string() + ": not a folder");
        system_failure(folder, "cannot be opened", errno);
    }
    return fd;
}

int open_in_folder(int folder_fd, const fs::path& shown, std::string_view name, int flags)
{
    // Used in messages alone; the open goes by the bare name within folder_fd.
    const fs::path path = shown / name;
    const std::string n(name);
    // Not blocking: a FIFO planted there is refused below, not waited on.
    const int fd = ::openat(folder_fd, n.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        // Saved first, because the fstatat below may overwrite errno.
        const int error = errno;
        struct stat st {};
        // O_NOFOLLOW reports a link as ELOOP, but with O_CREAT | O_EXCL it comes back as EEXIST,
        // so the name itself is looked at too.
        if (error == ELOOP || (::fstatat(folder_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
            planted(path, "a symbolic link");
        // ENXIO comes from a FIFO opened for writing with no reader, or from a socket; EISDIR from
        // a folder opened for writing.
        if (error == ENXIO || error == EISDIR)
            planted(path, "not a regular file but something else");
        system_failure(path, (flags & O_CREAT) ? "cannot be created" : "cannot be opened", error);
    }
    struct stat st {};
    // Some wrong kinds open without an error, such as a folder opened for reading. The check is on
    // the descriptor, so it judges the very file that was opened, whatever happens to the name
    // meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        planted(path, "not a regular file but something else");
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

int open_subfolder(int folder_fd, const fs::path& shown, std::string_view name)
{
    const fs::path path = shown / name;
    const std::string n(name);
    // EEXIST is no failure here: the open below decides whether what stands there is a folder.
    if (::mkdirat(folder_fd, n.c_str(), 0777) != 0 && errno != EEXIST)
        system_failure(path, "cannot be created", errno);
    const int fd = ::openat(folder_fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            planted(path, "a symbolic link");
        if (errno == ENOTDIR)
            planted(path, "not a folder but something else");
        system_failure(path, "cannot be opened", errno);
    }
    return fd;
}

bool exists_in_folder(int folder_fd, std::string_view name)
{
    struct stat st {};
    // Not following links makes a dangling link count as present.
    return ::fstatat(folder_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void write_all(int fd, std::string_view bytes, const fs::path& shown)
{
    while (!bytes.empty()) {
        // A write may take only part of the bytes: of 10, if 4 are taken, the next round offers
        // the remaining 6.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk.
        if (n <= 0)
            system_failure(shown, "cannot be written", n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void replace_in_folder(int folder_fd, const fs::path& shown, std::string_view name, std::string_view bytes)
{
    const std::string target(name);
    const std::string temporary = target + ".new";
    // A stale copy (or a link planted in its place) goes first, so that the
    // copy is always created afresh.
    if (::unlinkat(folder_fd, temporary.c_str(), 0) != 0 && errno != ENOENT)
        planted(shown / temporary, "something that cannot be removed");
    // O_EXCL refuses anything that appeared at the name since the removal above.
    const int fd = open_in_folder(folder_fd, shown, temporary, O_WRONLY | O_CREAT | O_EXCL);
    try {
        // The message names the target, the file the user knows, not the temporary copy.
        write_all(fd, bytes, shown / target);
    } catch (...) {
        ::close(fd);
        ::unlinkat(folder_fd, temporary.c_str(), 0);
        throw;
    }
    // Some file systems report a failed write only at close, so this is checked before the rename.
    // EINTR is not taken as a failed write.
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlinkat(folder_fd, temporary.c_str(), 0);
        system_failure(shown / target, "cannot be written", error);
    }
    // Both names are in one folder, so the rename swaps the content in one step.
    if (::renameat(folder_fd, temporary.c_str(), folder_fd, target.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder_fd, temporary.c_str(), 0);
        system_failure(shown / target, "cannot be written", error);
    }
}

bool rewrite_in_place(int folder_fd, std::string_view name, std::string_view bytes)
{
    // Neither O_CREAT nor O_TRUNC: truncating would give back the very blocks this relies on.
    const int fd = ::openat(folder_fd, std::string(name).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // st_blocks counts units of 512 bytes: 8 of them hold 4096, so a text of 4000 bytes goes
    // ahead, while one of 5000 returns false with the file untouched.
    bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   static_cast<std::uint64_t>(st.st_blocks) * 512 >= bytes.size();
    for (std::size_t at = 0; written && at < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        at += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Cut only after the whole text is in, which removes the old tail when the new text is
    // shorter.
    written = written && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    // close stands first in the condition so that it runs even when the writing failed.
    written = ::close(fd) == 0 && written;
    return written;
}

std::optional<FileId> file_id(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileId> file_id(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void refuse_input_as_output(const std::string& option, const fs::path& output, const std::vector<NamedInput>& inputs)
{
    const std::optional<FileId> out = file_id(output);
    // An output that does not exist yet cannot be one of the inputs.
    if (!out)
        return;
    for (const NamedInput& in : inputs)
        if (in.id && *in.id == *out)
            fail(option + ": " + output.string() + ": is " + (in.shown == output.string() ? "" : "the same file as ") +
                 "an input of this command (" + in.shown + "); it would be overwritten; name another file");
}

void write_file_replacing(const fs::path& target, const std::string& option,
                          const std::function<void(const ByteSink&)>& produce)
{
    const std::string shown = target.string();
    std::error_code ec;
    fs::path place = target;
    // Resolved first, because a rename onto the link would replace the link and not the file it
    // points to.
    if (fs::is_symlink(fs::symlink_status(target, ec)))
        place = fs::weakly_canonical(target, ec);
    if (ec)
        place = target;
    if (fs::is_directory(place, ec))
        fail(option + ": " + shown + ": a folder; name a file");
    // A bare name such as out.csv has an empty parent, which means the current folder. Staying in
    // the target's folder keeps the rename within one file system.
    const fs::path folder = place.parent_path().empty() ? fs::path(".") : place.parent_path();
    std::string hidden(1, '.');
    hidden += place.filename().string();
    hidden += ".XXXXXX";
    // mkostemp writes the chosen name into this string, which the later rename and unlink use.
    std::string pattern = (folder / hidden).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail(option + ": " + shown + ": cannot be created: " + std::strerror(errno));
    // The permissions a file created in its place would have had.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat existing {};
    // mkostemp creates the file for its owner alone. An existing target passes on its mode;
    // otherwise a umask of 022 gives 0666 & ~022 = 0644.
    const mode_t mode = ::stat(place.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~mask;
    ::fchmod(fd, mode);
    const auto give_up = [&] { ::unlink(pattern.c_str()); };
    try {
        // The sink holds on to this call's descriptor, so it must not be used after produce
        // returns.
        produce([&](std::string_view bytes) { write_all(fd, bytes, shown); });
    } catch (...) {
        ::close(fd);
        give_up();
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        give_up();
        system_failure(shown, "cannot be written", error);
    }
    if (::rename(pattern.c_str(), place.c_str()) != 0) {
        const int error = errno;
        give_up();
        system_failure(shown, "cannot be written", error);
    }
}

}  // namespace cellsim::study
