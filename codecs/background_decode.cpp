#include "codecs/background_decode.h"

#include <system_error>

namespace {

void Decode(BackgroundDecode *decode, ImageDecoder decoder, bool wantsAlpha) {
  const FileSource source = FilePiecesSource(decode->pieces);
  decode->block = decoder(source, wantsAlpha ? &decode->alpha : nullptr);
  // A file that decoded is taken only when its reply ends, as any reply must: what follows it is
  // received to the end and passed over. One that did not decode tells the receiver to stop.
  ByteSpan rest;
  if (decode->block != nullptr)
    while (source.next(source.context, &rest)) {
    }
  AbandonFilePieces(decode->pieces);
}

} // namespace

bool StartBackgroundDecode(BackgroundDecode &decode, ImageDecoder decoder, bool wantsAlpha) {
  try {
    decode.thread = std::thread(Decode, &decode, decoder, wantsAlpha);
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

HGLOBAL FinishBackgroundDecode(BackgroundDecode &decode, HGLOBAL *alpha) {
  EndFilePieces(decode.pieces);
  if (decode.thread.joinable())
    decode.thread.join();
  if (alpha != nullptr)
    *alpha = decode.alpha;
  else if (decode.alpha != nullptr)
    GlobalFree(decode.alpha);
  HGLOBAL block = decode.block;
  decode.block = nullptr;
  decode.alpha = nullptr;
  return block;
}
