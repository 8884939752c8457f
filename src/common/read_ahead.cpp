#include "common/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvex {
namespace {

// Small pieces stay in the CPU's caches between the copy and the work on them:
// the whole ring (2 MiB) is read again while it is still cached, where 4 MiB of
// larger pieces came back from memory and made the hashing slower than hashing
// bytes already in memory. Thirty-two of them ahead still keep the work going
// while a busy machine holds up the reading thread for a while.
constexpr size_t kPiece = read_ahead_piece;
constexpr size_t kSlots = 32;
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// The buffer piece `index` is read into; empty when nobody wants more pieces.
using BufferFor = std::function<std::span<uint8_t>(uint64_t index)>;

// The reading loop of both ways of streaming: fills the buffer of each piece in
// turn and hands the bytes read on. True at the end of the range or of the file.
bool read_pieces(int fd, uint64_t offset, uint64_t length, const BufferFor& buffer_for,
                 const PieceConsumer& deliver) {
    for (uint64_t index = 0; length > 0; ++index) {
        if (offset > kMaxOffset) return false;
        const std::span<uint8_t> buffer = buffer_for(index);
        if (buffer.empty()) return true;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
        ssize_t got = 0;
        do {
            got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) return false;
        if (got == 0) break;
        deliver(buffer.first(static_cast<size_t>(got)));
        offset += static_cast<uint64_t>(got);
        length -= static_cast<uint64_t>(got);
    }
    return true;
}

// A ring of piece buffers between the reading thread and the consuming one.
class Ring {
public:
    explicit Ring(size_t piece_size) {
        for (auto& slot : slots_) slot.resize(piece_size);
    }

    // Reader: waits until the slot of piece `index` is free.
    std::span<uint8_t> buffer_for(uint64_t index) {
        std::unique_lock lock(mutex_);
        // A full ring waits until half of it is free again, so that the two
        // threads wake each other once per half ring rather than once per piece.
        if (index >= consumed_ + kSlots) {
            reader_waits_ = true;
            changed_.wait(lock, [&] { return stopped_ || index < consumed_ + kSlots / 2; });
            reader_waits_ = false;
        }
        if (stopped_) return {};
        return slots_[index % kSlots];
    }

    // Reader: piece `produced_` now holds these bytes.
    void filled(std::span<const uint8_t> bytes) {
        const std::lock_guard lock(mutex_);
        sizes_[produced_ % kSlots] = bytes.size();
        ++produced_;
        changed_.notify_all();
    }

    void reader_ended(bool ok) {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        ok_ = ok;
        changed_.notify_all();
    }

    // Consumer: consumes every piece as it comes; true when the reader ended well.
    bool drain(const PieceConsumer& consume) {
        for (uint64_t index = 0;; ++index) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ended_ || index < produced_; });
            if (index >= produced_) return ok_;
            const size_t size = sizes_[index % kSlots];
            lock.unlock();
            // The reader leaves this slot alone until it is counted as consumed.
            consume(std::span<const uint8_t>(slots_[index % kSlots].data(), size));
            lock.lock();
            ++consumed_;
            if (reader_waits_ && produced_ < consumed_ + kSlots / 2) changed_.notify_all();
        }
    }

    // Consumer: no more pieces are wanted.
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> slots_[kSlots];
    size_t sizes_[kSlots] = {};
    uint64_t produced_ = 0;
    uint64_t consumed_ = 0;
    bool ended_ = false;
    bool ok_ = false;
    bool stopped_ = false;
    bool reader_waits_ = false;
};

bool read_in_this_thread(int fd, uint64_t offset, uint64_t length, const PieceConsumer& consume) {
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, kPiece)));
    return read_pieces(fd, offset, length, [&](uint64_t) { return std::span<uint8_t>(piece); }, consume);
}

}  // namespace

bool read_range_ahead(int fd, uint64_t offset, uint64_t length, const PieceConsumer& consume) {
    if (offset > kMaxOffset) return false;
    ::posix_fadvise(fd, static_cast<off_t>(offset), 0, POSIX_FADV_SEQUENTIAL);
    // One piece leaves nothing to overlap.
    if (length <= kPiece) return read_in_this_thread(fd, offset, length, consume);

    Ring ring(kPiece);
    std::thread reader;
    try {
        reader = std::thread([&] {
            const bool ok = read_pieces(
                fd, offset, length, [&](uint64_t index) { return ring.buffer_for(index); },
                [&](std::span<const uint8_t> bytes) { ring.filled(bytes); });
            ring.reader_ended(ok);
        });
    } catch (const std::system_error&) {
        return read_in_this_thread(fd, offset, length, consume);
    }
    struct Join {
        Ring& ring;
        std::thread& reader;
        ~Join() {
            ring.stop();
            reader.join();
        }
    } join{ring, reader};
    return ring.drain(consume);
}

}  // namespace orvex
