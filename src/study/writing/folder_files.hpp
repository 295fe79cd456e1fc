// Files the tool writes, opened so that nothing planted beside them can
// redirect a write: every file in a study folder is opened relative to the
// folder, never through a symbolic link, and must be a regular file; a file
// the user names as an output is written beside its place and renamed over
// it, and is never one of the command's inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study {

// The system refused a read or write: the message names the file, and
// error() is the errno.
class SystemFailure : public std::runtime_error {
public:
    SystemFailure(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    [[nodiscard]] int error() const { return error_; }

private:
    int error_;
};

// The folder itself, for the calls below (it may be reached through links).
int open_folder(const std::filesystem::path& folder);

// `name` in the folder open as `folder_fd` (shown as `shown` in messages),
// with `flags` (O_RDONLY, O_RDWR, O_CREAT, ...) and never through a
// symbolic link. An InputError when a link or anything but a regular file
// stands there; a std::runtime_error when the system refuses.
int open_in_folder(int folder_fd, const std::filesystem::path& shown, std::string_view name, int flags);

// A folder in the folder, made when missing; refused when a link stands there.
int open_subfolder(int folder_fd, const std::filesystem::path& shown, std::string_view name);

// Whether anything (a link included) stands at `name` in the folder.
bool exists_in_folder(int folder_fd, std::string_view name);

// Writes all of `bytes`; a std::runtime_error "shown: cannot be written: why".
void write_all(int fd, std::string_view bytes, const std::filesystem::path& shown);

// `bytes` as the new `name`, whole or not at all: written to name.new
// (created afresh: a stale one is removed first, and a link there is never
// followed) and renamed over `name`.
void replace_in_folder(int folder_fd, const std::filesystem::path& shown, std::string_view name,
                       std::string_view bytes);

// `bytes` over `name` in the blocks it already holds, when they are enough
// (so that a full disk has room for it): true when written.
bool rewrite_in_place(int folder_fd, std::string_view name, std::string_view bytes);

// A file's identity (device and inode): the same for every link to it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of what `path` names, links followed; none when nothing does.
std::optional<FileId> file_id(const std::filesystem::path& path);
std::optional<FileId> file_id(int fd);

// An input of a command, as the user named it.
struct NamedInput {
    std::string shown;
    std::optional<FileId> id;
};

// An InputError when `output` names one of `inputs` (by identity, so any
// link to it counts). `option` names the output in the message.
void refuse_input_as_output(const std::string& option, const std::filesystem::path& output,
                            const std::vector<NamedInput>& inputs);

// Writes the file `target` from what `produce` hands to its sink: into a
// new temporary file in the same folder, renamed over `target` once whole,
// so that a failed write leaves `target` as it was. A `target` that is a
// symbolic link is replaced where the link points. `option` (as "-o")
// names the output where it cannot be created.
using ByteSink = std::function<void(std::string_view bytes)>;
void write_file_replacing(const std::filesystem::path& target, const std::string& option,
                          const std::function<void(const ByteSink&)>& produce);

}  // namespace cellsim::study
