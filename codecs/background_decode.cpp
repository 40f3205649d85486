#include "codecs/background_decode.h"

#include <system_error>

namespace {

void Decode(BackgroundDecode *decode, ImageDecoder decoder, bool wantsAlpha) {
  decode->block = decoder(FilePiecesSource(decode->pieces), wantsAlpha ? &decode->alpha : nullptr);
  // Whatever is still queued or coming is given back, and the receiver told to stop.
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
