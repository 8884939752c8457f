/*
 * Checks a game zip's declared unpacked size against the cap and against the destination's free
 * space, then unpacks it with Python, bounded by that declared size.
 */
#include "update/game_zip.h"

#include "system/system_services.h"
#include "update/zip_directory.h"

namespace orvex {

Status unpack_game_zip(const std::string& zip, const std::string& folder, const GameZipWords& words, uint64_t cap) {
    const auto declared = declared_unpacked_size(zip);
    if (!declared) return fail(std::string(words.unpack_failed));
    // With the default cap of 2 GiB, cap >> 30 gives the 2 in the message.
    if (*declared > cap)
        return fail(std::string(words.what) + " unpacks to more than " + std::to_string(cap >> 30) +
                    " GiB, far more than game code needs.");
    // Without df the cap alone bounds the unpacking.
    if (const auto free = free_bytes(folder); free && *declared > *free)
        return fail(std::string(words.what) + " needs more space than the install folder's drive has free.");
    if (!unzip_with_python(zip, folder, *declared)) return fail(std::string(words.unpack_failed));
    return {};
}

}  // namespace orvex
