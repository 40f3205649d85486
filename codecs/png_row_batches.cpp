#include "codecs/png_row_batches.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "codecs/inflate_stream.h"

namespace {

// Batches inflated ahead of the one being unfiltered, each copied out of the inflater's window
// (whose bytes its later copies read) into a slot of its own.
constexpr size_t kSlots = 4;

struct Inflater {
  std::unique_ptr<uint8_t[]> window;
  std::unique_ptr<InflateStream> stream;
};

bool StartInflater(Inflater &inflater, FileSource imageData, size_t largestBatch,
                   DecodeFailure &failure) {
  const size_t capacity = kInflateHistoryBytes + largestBatch + kInflateSlackBytes;
  inflater.window.reset(new (std::nothrow) uint8_t[capacity]);
  inflater.stream.reset(new (std::nothrow) InflateStream);
  if (inflater.window == nullptr || inflater.stream == nullptr) {
    failure = DecodeFailure::kNoMemory;
    return false;
  }
  if (!StartInflate(*inflater.stream, imageData, inflater.window.get(), capacity)) {
    failure = DecodeFailure::kCorrupt;
    return false;
  }
  return true;
}

// The next batch's bytes in the window, or null when the stream breaks or ends first.
const uint8_t *NextBatch(InflateStream &stream, size_t bytes) {
  if (!InflateAtLeast(stream, bytes) || stream.end - stream.start < bytes)
    return nullptr;
  const uint8_t *batch = stream.window + stream.start;
  stream.start += bytes;
  return batch;
}

// The last batch must be the stream's last byte, and the stream must end there.
bool EndsAfterLastBatch(InflateStream &stream) {
  return InflateAtLeast(stream, 1) && stream.end == stream.start && InflateEnded(stream);
}

DecodeFailure InflateHere(InflateStream &stream, const std::vector<size_t> &batchBytes,
                          const std::function<bool(const uint8_t *)> &take) {
  for (size_t bytes : batchBytes) {
    const uint8_t *batch = NextBatch(stream, bytes);
    if (batch == nullptr || !take(batch))
      return DecodeFailure::kCorrupt;
  }
  return EndsAfterLastBatch(stream) ? DecodeFailure::kNone : DecodeFailure::kCorrupt;
}

// What the inflating thread and the caller tell each other.
struct Handoff {
  std::mutex lock;
  std::condition_variable changed;
  size_t inflated = 0; // batches in their slots
  size_t taken = 0;    // batches the caller is done with
  bool broken = false; // the stream broke, or ended early or late
  bool ended = false;  // the stream ended, checked, after the last batch
  bool stop = false;   // the caller refused a batch
};

void InflateAhead(InflateStream &stream, const std::vector<size_t> &batchBytes, uint8_t *slots,
                  size_t slotBytes, Handoff &handoff) {
  for (size_t b = 0; b < batchBytes.size(); ++b) {
    {
      std::unique_lock<std::mutex> hold(handoff.lock);
      handoff.changed.wait(
          hold, [&] { return handoff.stop || handoff.inflated - handoff.taken < kSlots; });
      if (handoff.stop)
        return;
    }
    const uint8_t *batch = NextBatch(stream, batchBytes[b]);
    if (batch != nullptr)
      std::memcpy(slots + b % kSlots * slotBytes, batch, batchBytes[b]);
    {
      std::lock_guard<std::mutex> hold(handoff.lock);
      if (batch == nullptr)
        handoff.broken = true;
      else
        ++handoff.inflated;
    }
    handoff.changed.notify_all();
    if (batch == nullptr)
      return;
  }
  const bool ended = EndsAfterLastBatch(stream);
  {
    std::lock_guard<std::mutex> hold(handoff.lock);
    handoff.ended = ended;
    handoff.broken = !ended;
  }
  handoff.changed.notify_all();
}

// False when the batches could not be handed over on a thread (no memory or no thread for it);
// `failure` is then untouched.
bool InflateOnThread(InflateStream &stream, const std::vector<size_t> &batchBytes,
                     size_t largestBatch, const std::function<bool(const uint8_t *)> &take,
                     DecodeFailure &failure) {
  std::unique_ptr<uint8_t[]> slots(new (std::nothrow) uint8_t[kSlots * largestBatch]);
  if (slots == nullptr)
    return false;
  Handoff handoff;
  std::thread inflating;
  try {
    inflating = std::thread(InflateAhead, std::ref(stream), std::cref(batchBytes), slots.get(),
                            largestBatch, std::ref(handoff));
  } catch (const std::system_error &) {
    return false;
  }
  bool refused = false;
  for (size_t b = 0; b < batchBytes.size() && !refused; ++b) {
    {
      std::unique_lock<std::mutex> hold(handoff.lock);
      handoff.changed.wait(hold, [&] { return handoff.broken || handoff.inflated > b; });
      if (handoff.inflated <= b)
        break;
    }
    refused = !take(slots.get() + b % kSlots * largestBatch);
    {
      std::lock_guard<std::mutex> hold(handoff.lock);
      ++handoff.taken;
      handoff.stop = refused;
    }
    handoff.changed.notify_all();
  }
  inflating.join();
  failure = handoff.ended && !refused ? DecodeFailure::kNone : DecodeFailure::kCorrupt;
  return true;
}

} // namespace

DecodeFailure InflateInBatches(FileSource imageData, const std::vector<size_t> &batchBytes,
                               bool onOwnThread, const std::function<bool(const uint8_t *)> &take) {
  const size_t largestBatch =
      batchBytes.empty() ? 1 : *std::max_element(batchBytes.begin(), batchBytes.end());
  Inflater inflater;
  DecodeFailure failure = DecodeFailure::kNone;
  if (!StartInflater(inflater, imageData, largestBatch, failure))
    return failure;
  if (onOwnThread && InflateOnThread(*inflater.stream, batchBytes, largestBatch, take, failure))
    return failure;
  return InflateHere(*inflater.stream, batchBytes, take);
}
