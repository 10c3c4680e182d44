// Listing a folder by descriptor: a duplicate is handed to the directory
// stream, which closes it; the caller's descriptor is never given away.
#include "io/fs/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "io/file_descriptor.h"

namespace quendar {

namespace {

struct CloseStream {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

}  // namespace

FolderListing listFolder(int folder) {
    FolderListing listing;
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        listing.error = errno;
        return listing;
    }
    const std::unique_ptr<DIR, CloseStream> stream(::fdopendir(copy.get()));
    if (!stream) {
        listing.error = errno;
        return listing;
    }
    copy.release();             // the stream owns it now
    ::rewinddir(stream.get());  // a duplicate shares the position of the original
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            listing.error = errno;
            return listing;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") listing.names.push_back(name);
    }
}

}  // namespace quendar
