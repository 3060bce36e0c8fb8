/*
 * Turns the ways a bounded read of a store file can fail into fields of the result, so a caller
 * gets a reason instead of a standard exception.
 */
#include "platform/StoreText.h"

#include "platform/FileDescriptor.h"

#include <system_error>

namespace velmora::platform {

StoreText readStoreText(const std::filesystem::path& file, std::size_t limit) {
    StoreText read;
    try {
        read.text = readWholeFile(file, limit);
    } catch (const FileTooLargeError&) {
        // The shift rounds down to whole MiB: 1,572,864 bytes is reported as 1 MiB.
        read.problem = "it is larger than " + std::to_string(limit >> 20) + " MiB";
    } catch (const NotRegularFileError&) {
        read.problem = "it is not a regular file";
        read.notRegularFile = true;
    } catch (const std::filesystem::filesystem_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) read.problem = error.code().message();
    } catch (const std::exception& error) {
        read.problem = error.what();
    }
    return read;
}

}  // namespace velmora::platform
