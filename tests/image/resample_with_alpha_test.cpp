// Resampling with transparency against its model written out per pixel (reference_alpha_resample),
// over pictures with hard and soft edges, gradients, single pixels and wholly transparent or
// opaque areas, at sizes of both methods and their mixes and at the sizes every command form
// gives; and the promises the model makes, checked on their own: transparent stays transparent,
// opaque comes out as the opaque path gives it, and soft edges keep their colour.
#include "image/alpha/resample_with_alpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "command/parse_resize_command.h"
#include "image/alpha/premultiply.h"
#include "image/dib.h"
#include "image/resample_dib.h"
#include "image_blocks.h"
#include "reference_alpha_resample.h"
#include "standin/fault_control.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"
#include "tests/support/standin_test.h"

namespace {

struct Sizes {
  int32_t srcW, srcH, dstW, dstH;
};

std::string Describe(const Sizes &s) {
  return std::to_string(s.srcW) + "x" + std::to_string(s.srcH) + " -> " + std::to_string(s.dstW) +
         "x" + std::to_string(s.dstH);
}

// A pixel of a test picture: its straight colour and its alpha.
struct Rgba {
  Bgr colour;
  uint8_t alpha;
};
using Picture = std::function<Rgba(int32_t x, int32_t y, int32_t width, int32_t height)>;

Bgr Noise(int32_t x, int32_t y) {
  const uint32_t bits =
      (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u + 0x9E3779B9u);
  const uint32_t mixed = bits * 2246822519u ^ (bits >> 13);
  return Bgr{static_cast<uint8_t>(mixed), static_cast<uint8_t>(mixed >> 8),
             static_cast<uint8_t>(mixed >> 16)};
}

// Distance of (x, y) from the picture's centre, in pixels.
double FromCentre(int32_t x, int32_t y, int32_t width, int32_t height) {
  return std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0);
}

const struct NamedPicture {
  const char *name;
  Picture pixel;
} kPictures[] = {
    {"noise in colour and alpha",
     [](int32_t x, int32_t y, int32_t, int32_t) {
       const Bgr n = Noise(x, y), m = Noise(y + 1000, x);
       return Rgba{n, m.g};
     }},
    {"an opaque disc on a transparent field hiding noise",
     [](int32_t x, int32_t y, int32_t w, int32_t h) {
       const bool inside = FromCentre(x, y, w, h) < 0.35 * std::min(w, h) + 0.5;
       return inside ? Rgba{Bgr{30, 140, 250}, 255} : Rgba{Noise(x, y), 0};
     }},
    {"a disc whose edge fades out over four pixels, on black",
     [](int32_t x, int32_t y, int32_t w, int32_t h) {
       const double edge = 0.35 * std::min(w, h) + 2 - FromCentre(x, y, w, h);
       const int a = static_cast<int>(std::lround(std::clamp(edge / 4, 0.0, 1.0) * 255));
       return Rgba{a == 0 ? Bgr{0, 0, 0} : Bgr{250, 200, 20}, static_cast<uint8_t>(a)};
     }},
    {"alpha rising along x, colour along y",
     [](int32_t x, int32_t y, int32_t w, int32_t h) {
       const uint8_t a = static_cast<uint8_t>(w == 1 ? 128 : 255 * x / (w - 1));
       const uint8_t c = static_cast<uint8_t>(h == 1 ? 200 : 255 * y / (h - 1));
       return Rgba{Bgr{c, static_cast<uint8_t>(255 - c), 77}, a};
     }},
    {"one opaque pixel in a transparent white field",
     [](int32_t x, int32_t y, int32_t w, int32_t h) {
       return x == w / 2 && y == h / 2 ? Rgba{Bgr{10, 20, 240}, 255} : Rgba{Bgr{255, 255, 255}, 0};
     }},
    {"one faint pixel in an opaque field",
     [](int32_t x, int32_t y, int32_t w, int32_t h) {
       return x == w / 3 && y == h / 3 ? Rgba{Bgr{200, 100, 50}, 3} : Rgba{Noise(x, y), 255};
     }},
    {"every alpha in turn under white",
     [](int32_t x, int32_t y, int32_t w, int32_t) {
       return Rgba{Bgr{255, 255, 255}, static_cast<uint8_t>((y * w + x) % 256)};
     }},
};

// The colour block, the alpha block and the same pixels as the reference takes them.
struct Source {
  HGLOBAL colour;
  HGLOBAL alpha;
  ColourAndAlpha bytes;
};

Source MakeSource(const Picture &picture, int32_t width, int32_t height) {
  Source source;
  source.colour = MakeBlock(
      width, height, [&](int32_t x, int32_t y) { return picture(x, y, width, height).colour; });
  source.alpha = MakeBlock(width, height, [&](int32_t x, int32_t y) {
    const uint8_t a = picture(x, y, width, height).alpha;
    return Bgr{a, a, a};
  });
  source.bytes.colour = PixelBytes(source.colour, width, height);
  const std::vector<uint8_t> alphaBytes = PixelBytes(source.alpha, width, height);
  for (size_t i = 0; i < alphaBytes.size(); i += 3)
    source.bytes.alpha.push_back(alphaBytes[i]);
  return source;
}

void FreeSource(const Source &source) {
  GlobalFree(source.colour);
  GlobalFree(source.alpha);
}

class ResampleWithAlphaTest : public StandinTest {
protected:
  // Every picture at these sizes, at every vector level the processor offers, against the
  // reference: colour, alpha (all three of its bytes) and the row padding left unwritten.
  static void ExpectMatchesReference(const Sizes &s) {
    for (const NamedPicture &picture : kPictures)
      for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2})
        if (level <= ProcessorVectorLevel()) {
          ExpectMatchesReference(s, picture, level);
          if (HasFatalFailure())
            return;
        }
  }

  static void ExpectMatchesReference(const Sizes &s, const NamedPicture &picture,
                                     VectorLevel level) {
    const std::string what = std::string(picture.name) + ", " + Describe(s) + ", level " +
                             std::to_string(static_cast<int>(level));
    const Source source = MakeSource(picture.pixel, s.srcW, s.srcH);
    const ColourAndAlpha expected =
        ReferenceResampleWithAlpha(source.bytes, s.srcW, s.srcH, s.dstW, s.dstH);
    HGLOBAL alpha = nullptr;
    HGLOBAL colour = ResampleDibWithAlphaAt(level, source.colour, source.alpha, s.srcW, s.srcH,
                                            s.dstW, s.dstH, &alpha);
    ASSERT_NE(colour, nullptr) << what;
    ASSERT_NE(alpha, nullptr) << what;
    EXPECT_EQ(StandinLockedBlockCount(), 0) << what;
    const std::vector<uint8_t> actualColour = PixelBytes(colour, s.dstW, s.dstH);
    const std::vector<uint8_t> actualAlpha = PixelBytes(alpha, s.dstW, s.dstH);
    ASSERT_EQ(actualColour.size(), expected.colour.size()) << what;
    for (size_t b = 0; b < actualColour.size(); ++b) {
      const size_t pixel = b / 3;
      ASSERT_EQ(int{actualColour[b]}, int{expected.colour[b]})
          << what << ": pixel (" << pixel % s.dstW << ", " << pixel / s.dstW << ") channel "
          << b % 3 << " of alpha " << int{expected.alpha[pixel]};
      ASSERT_EQ(int{actualAlpha[b]}, int{expected.alpha[pixel]})
          << what << ": alpha of pixel (" << pixel % s.dstW << ", " << pixel / s.dstW << ")";
    }
    for (HGLOBAL block : {colour, alpha}) {
      const std::vector<uint8_t> bytes = BlockBytes(block);
      const int32_t stride = DibStride(s.dstW);
      for (int32_t y = 0; y < s.dstH; ++y)
        for (int32_t b = 3 * s.dstW; b < stride; ++b)
          ASSERT_EQ(bytes[108 + static_cast<size_t>(y) * stride + b], 0xCD)
              << what << ": padding of row " << y;
    }
    // The source's alpha is only read.
    std::vector<uint8_t> sourceAlpha;
    for (size_t i = 0; i < source.bytes.alpha.size(); ++i)
      sourceAlpha.insert(sourceAlpha.end(), 3, source.bytes.alpha[i]);
    EXPECT_EQ(PixelBytes(source.alpha, s.srcW, s.srcH), sourceAlpha) << what;
    GlobalFree(colour);
    GlobalFree(alpha);
    FreeSource(source);
  }
};

TEST_F(ResampleWithAlphaTest, PremultiplyAndUnpremultiplyEveryPairAsTheirFractionsRound) {
  // Pixel (x, y): colour x, alpha y, every pair of bytes.
  HGLOBAL colour = MakeBlock(256, 256, [](int32_t x, int32_t) {
    const uint8_t c = static_cast<uint8_t>(x);
    return Bgr{c, c, c};
  });
  HGLOBAL alpha = MakeBlock(256, 256, [](int32_t, int32_t y) {
    const uint8_t a = static_cast<uint8_t>(y);
    return Bgr{a, a, a};
  });
  uint8_t *c = DibPixels(GlobalLock(colour));
  const uint8_t *a = DibPixels(GlobalLock(alpha));
  PremultiplyRows(c, a, 256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(int{c[y * DibStride(256) + 3 * x + k]}, int{ReferencePremultiply(x, y)})
            << "colour " << x << " alpha " << y;
  // Every premultiplied value back again, also those above their alpha (clamped to 255).
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      for (int k = 0; k < 3; ++k)
        c[y * DibStride(256) + 3 * x + k] = static_cast<uint8_t>(x);
  UnpremultiplyRows(c, a, 256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(int{c[y * DibStride(256) + 3 * x + k]},
                  y == 0 ? 0 : int{ReferenceUnpremultiply(x, y)})
            << "premultiplied " << x << " alpha " << y;
  GlobalUnlock(alpha);
  GlobalUnlock(colour);
  GlobalFree(colour);
  GlobalFree(alpha);
}

TEST_F(ResampleWithAlphaTest, AlphaRowsOpaqueOnlyWhenEveryPixelIs) {
  const struct {
    int32_t width, height, faintX, faintY; // faintX -1: none
  } cases[] = {{1, 1, -1, 0}, {1, 1, 0, 0}, {5, 3, -1, 0},
               {5, 3, 4, 2},  {5, 3, 0, 0}, {7, 2, 3, 1}};
  for (const auto &c : cases) {
    // The row padding holds 0xCD, which must not count.
    HGLOBAL alpha = MakeBlock(c.width, c.height, [&](int32_t x, int32_t y) {
      const uint8_t a = x == c.faintX && y == c.faintY ? 254 : 255;
      return Bgr{a, a, a};
    });
    EXPECT_EQ(AlphaRowsOpaque(DibPixels(GlobalLock(alpha)), c.width, c.height), c.faintX < 0)
        << c.width << " x " << c.height << ", faint pixel at " << c.faintX << ", " << c.faintY;
    GlobalUnlock(alpha);
    GlobalFree(alpha);
  }
}

TEST_F(ResampleWithAlphaTest, MatchesTheModelAtSizesOfEveryShape) {
  const Sizes cases[] = {
      // equal sizes: both copied
      {1, 1, 1, 1},
      {7, 5, 7, 5},
      // shrinks, whole and uneven
      {2, 2, 1, 1},
      {8, 6, 4, 3},
      {7, 5, 3, 2},
      {101, 77, 37, 29},
      {64, 64, 63, 1},
      {40, 30, 1, 1},
      {333, 9, 330, 7},
      // growths, whole and uneven
      {2, 2, 5, 5},
      {3, 2, 7, 2},
      {10, 10, 40, 40},
      {17, 13, 101, 59},
      {30, 20, 40, 27},
      // one-pixel sources that grow
      {1, 1, 2, 2},
      {1, 1, 5, 1},
      {1, 5, 1, 10},
      {9, 1, 5, 4},
      {1, 9, 4, 5},
      // one axis shrinks, the other grows
      {10, 2, 4, 5},
      {2, 10, 5, 4},
      {100, 3, 33, 50},
      {64, 8, 16, 80},
  };
  for (const Sizes &s : cases) {
    ExpectMatchesReference(s);
    if (HasFatalFailure())
      return;
  }
}

TEST_F(ResampleWithAlphaTest, MatchesTheModelAtTheSizesOfEveryCommandForm) {
  // Each command on a few source sizes, through the parser, as a run takes it.
  const char *const commands[] = {"x7", "y40", "37%", "250%", "12,9", "30,8+", "20", "60-"};
  const struct { int32_t width, height; } sources[] = {{13, 9}, {40, 25}, {3, 30}};
  for (const char *command : commands)
    for (const auto &source : sources) {
      Sizes s{source.width, source.height, 0, 0};
      DisplayMode mode = ClipboardOnly;
      ASSERT_TRUE(ParseResizeCommand(command, s.srcW, s.srcH, &s.dstW, &s.dstH, &mode)) << command;
      SCOPED_TRACE(command);
      ExpectMatchesReference(s);
      if (HasFatalFailure())
        return;
    }
}

TEST_F(ResampleWithAlphaTest, MatchesTheModelAtRandomSizes) {
  std::mt19937 random(4242);
  auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int run = 0; run < 50; ++run) {
    Sizes s{between(1, 60), between(1, 40), between(1, 120), between(1, 80)};
    if (run % 2 == 0) {
      s.dstW = between(1, s.srcW);
      s.dstH = between(1, s.srcH);
    }
    ExpectMatchesReference(s);
    if (HasFatalFailure())
      return;
  }
}

// The three promises, each on its own, over sizes of both methods and the mixes.
const Sizes kPromiseSizes[] = {{40, 30, 13, 11}, {40, 30, 40, 29},  {40, 30, 97, 61},
                               {40, 30, 20, 90}, {40, 30, 120, 15}, {40, 30, 2, 1}};

TEST_F(ResampleWithAlphaTest, WhollyTransparentAreasStayTransparentAndBlack) {
  // Left half transparent over noise, right half opaque: every result pixel whose source block
  // or four neighbours lie in the left half is colour 0, 0, 0 with alpha 0.
  for (const Sizes &s : kPromiseSizes) {
    const Source source = MakeSource(
        [](int32_t x, int32_t y, int32_t w, int32_t) {
          return x < w / 2 ? Rgba{Noise(x, y), 0} : Rgba{Noise(y, x), 255};
        },
        s.srcW, s.srcH);
    HGLOBAL alpha = nullptr;
    HGLOBAL colour =
        ResampleDibWithAlpha(source.colour, source.alpha, s.srcW, s.srcH, s.dstW, s.dstH, &alpha);
    ASSERT_NE(colour, nullptr);
    int transparent = 0;
    for (int32_t x = 0; x < s.dstW; ++x) {
      // The last source column this target column reads, either method.
      const int64_t reach = s.dstW > s.srcW || s.dstH > s.srcH
                                ? (int64_t{x} * 100 * s.srcW / s.dstW) / 100 + 1
                                : (int64_t{x} + 1) * s.srcW / s.dstW - 1;
      if (reach >= s.srcW / 2)
        continue;
      for (int32_t y = 0; y < s.dstH; ++y) {
        ++transparent;
        ASSERT_EQ(ChannelAt(alpha, s.dstW, x, y, 0), 0) << Describe(s) << " at " << x << ", " << y;
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(ChannelAt(colour, s.dstW, x, y, k), 0)
              << Describe(s) << " at " << x << ", " << y;
      }
    }
    EXPECT_GT(transparent, 0) << Describe(s);
    GlobalFree(colour);
    GlobalFree(alpha);
    FreeSource(source);
  }
}

TEST_F(ResampleWithAlphaTest, WhollyOpaqueAreasComeOutAsTheOpaquePathGivesThem) {
  // Opaque everywhere but a transparent and a faint column at the left edge: wherever the result
  // is opaque its colour is the opaque path's to the byte; a wholly opaque picture is all so.
  for (const Sizes &s : kPromiseSizes)
    for (const bool edge : {false, true}) {
      const Source source = MakeSource(
          [edge](int32_t x, int32_t y, int32_t, int32_t) {
            return Rgba{Noise(x, y), static_cast<uint8_t>(edge && x == 0   ? 0
                                                          : edge && x == 1 ? 100
                                                                           : 255)};
          },
          s.srcW, s.srcH);
      HGLOBAL opaque = ResampleDib(source.colour, s.srcW, s.srcH, s.dstW, s.dstH);
      HGLOBAL alpha = nullptr;
      HGLOBAL colour =
          ResampleDibWithAlpha(source.colour, source.alpha, s.srcW, s.srcH, s.dstW, s.dstH, &alpha);
      ASSERT_NE(colour, nullptr);
      int compared = 0;
      for (int32_t y = 0; y < s.dstH; ++y)
        for (int32_t x = 0; x < s.dstW; ++x) {
          if (ChannelAt(alpha, s.dstW, x, y, 0) != 255) {
            ASSERT_TRUE(edge) << Describe(s) << ": a wholly opaque picture's result is not";
            continue;
          }
          ++compared;
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(ChannelAt(colour, s.dstW, x, y, k), ChannelAt(opaque, s.dstW, x, y, k))
                << Describe(s) << (edge ? " with the edge" : "") << " at " << x << ", " << y;
        }
      EXPECT_GT(compared, 0) << Describe(s);
      GlobalFree(colour);
      GlobalFree(alpha);
      GlobalFree(opaque);
      FreeSource(source);
    }
}

TEST_F(ResampleWithAlphaTest, SoftEdgesKeepTheirColourWithoutAFringe) {
  // One colour whose alpha fades from opaque to transparent over the picture, over black or
  // white hidden under its transparent pixels: every result pixel that shows at all keeps that
  // colour (pure red and blue stay so; the 128 of green comes back within the rounding of faint
  // pixels).
  for (const Sizes &s : kPromiseSizes)
    for (const uint8_t hidden : {0, 255}) {
      const Source source = MakeSource(
          [hidden](int32_t x, int32_t y, int32_t w, int32_t) {
            const int a = std::max(0, 255 - 255 * x / std::max(1, w / 2) - (y % 3));
            return a == 0 ? Rgba{Bgr{hidden, hidden, hidden}, 0}
                          : Rgba{Bgr{0, 128, 255}, static_cast<uint8_t>(a)};
          },
          s.srcW, s.srcH);
      HGLOBAL alpha = nullptr;
      HGLOBAL colour =
          ResampleDibWithAlpha(source.colour, source.alpha, s.srcW, s.srcH, s.dstW, s.dstH, &alpha);
      ASSERT_NE(colour, nullptr);
      for (int32_t y = 0; y < s.dstH; ++y)
        for (int32_t x = 0; x < s.dstW; ++x) {
          const int a = ChannelAt(alpha, s.dstW, x, y, 0);
          if (a == 0)
            continue;
          const std::string at = Describe(s) + " over " + std::to_string(hidden) + " at " +
                                 std::to_string(x) + ", " + std::to_string(y) + ", alpha " +
                                 std::to_string(a);
          EXPECT_EQ(ChannelAt(colour, s.dstW, x, y, 0), 0) << at;
          EXPECT_EQ(ChannelAt(colour, s.dstW, x, y, 2), 255) << at;
          // Premultiplied green is off by half a level at most, the truncating resampler takes
          // up to one more off it, and its alpha is below the exact mean by less than one:
          // divided back, within 1.5 × 255 / a of 128, and half a level of rounding.
          EXPECT_NEAR(ChannelAt(colour, s.dstW, x, y, 1), 128, 0.5 + 1.5 * 255 / a) << at;
        }
      GlobalFree(colour);
      GlobalFree(alpha);
      FreeSource(source);
    }
}

TEST_F(ResampleWithAlphaTest, ABlockThatCannotBeMadeIsReportedOnceAndLeavesNothing) {
  // The first of the four allocations (two blocks of a header and an enlargement each) or the
  // last fails: one "Clipboard error", both results null, only the source blocks left.
  for (const int failing : {1, 2, 3, 4}) {
    StandinResetAll();
    const Source source = MakeSource(kPictures[0].pixel, 9, 7);
    StandinFailNthCall(failing);
    HGLOBAL alpha = reinterpret_cast<HGLOBAL>(1);
    HGLOBAL colour = ResampleDibWithAlpha(source.colour, source.alpha, 9, 7, 20, 3, &alpha);
    EXPECT_EQ(colour, nullptr) << "allocation " << failing;
    EXPECT_EQ(alpha, nullptr) << "allocation " << failing;
    ASSERT_EQ(StandinMessageBoxes().size(), 1u) << "allocation " << failing;
    EXPECT_NE(StandinMessageBoxes()[0].text.find("Clipboard error"), std::string::npos);
    EXPECT_EQ(StandinLiveBlockCount(), 2) << "allocation " << failing;
    EXPECT_EQ(StandinLockedBlockCount(), 0) << "allocation " << failing;
    FreeSource(source);
  }
}

} // namespace
