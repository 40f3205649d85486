// A clipboard file decoded on a thread of its own while its pieces are still being received: the
// receiver hands each piece over as it comes (codecs/file_pieces.h), and the decoder's block is
// ready soon after the last one. A decoder that refuses the file makes the receiver stop at once;
// one that has it still lets the reply run to its end, its bounds and deadline kept.
#pragma once

#include <thread>

#include "codecs/file_pieces.h"
#include "codecs/image_decoders.h"
#include "platform/win32.h"

struct BackgroundDecode {
  FilePieces pieces;
  std::thread thread;
  HGLOBAL block = nullptr;
  HGLOBAL alpha = nullptr;
};

// Starts the decoder on `decode.pieces`, wanting alpha or not; false when no thread could start.
bool StartBackgroundDecode(BackgroundDecode &decode, ImageDecoder decoder, bool wantsAlpha);

// Ends the pieces (none will come after), waits for the decoder and gives its blocks: null when
// the file was refused or cut short. `alpha` may be null when alpha was not wanted.
HGLOBAL FinishBackgroundDecode(BackgroundDecode &decode, HGLOBAL *alpha);
