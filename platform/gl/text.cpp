/*
 * Turns UTF-8 text into textured quads, rasterising glyphs with SDL2_ttf into one GL texture per
 * font weight and size step. Layout picks a face, decodes the text, breaks it into rows and places
 * a quad per inked glyph; glyphs missing from the face's table are rendered and uploaded on the
 * way. LayoutKept puts a cache in front of Layout, and EndFrame drops entries that went unused.
 * Laying out text can therefore create textures, so it needs a current GL context, and it may
 * change the bound 2D texture and the unpack alignment.
 */
#include "platform/gl/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/assets.h"

namespace platform {

const char* const kFontRegular = "fonts/DejaVuSans.ttf";
const char* const kFontBold = "fonts/DejaVuSans-Bold.ttf";

namespace {
// Glyphs are rendered at these sizes (pixels) and scaled down to the size asked for, at most one step apart,
// so that text stays sharp without an atlas per size.
constexpr int kSteps[] = {12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 128, 160};
}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xC3 is 110 00011, so two bytes. A stray
    // continuation byte such as 0x80 gives 0 and is replaced, as is a sequence cut off by the end
    // of the text.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + size_t(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits; each continuation byte then adds six more. C3 A9 gives
    // 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((cc >> 6) != 2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Skips just the lead byte, so that the bytes after it are decoded in their own right: C3 41
    // yields U+FFFD and then 'A'.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(len);
  }
  return out;
}

TextAtlas::TextAtlas() {
  // SDL2_ttf counts its start-ups and shuts down at the last TTF_Quit: every atlas takes one and gives one back,
  // so an atlas that goes never takes the font library from another that stays.
  if (TTF_Init() != 0) throw std::runtime_error(fmt::format("SDL2_ttf: {}", TTF_GetError()));
  // Open both fonts once up front so that a missing font is reported at start, not mid-game.
  try {
    for (auto [name, bytes] : {std::pair{kFontRegular, &regularBytes_}, std::pair{kFontBold, &boldBytes_}}) {
      std::optional<std::string> file = engine::Assets::ReadFile(name);
      if (!file) throw std::runtime_error(fmt::format("{}: font not found", engine::Assets::Source()->Where(name)));
      *bytes = std::move(*file);
    }
    FaceFor(24, false);
    FaceFor(24, true);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the fonts, textures and the
    // TTF_Init count must be given back here.
    Release();
    throw;
  }
}

TextAtlas::~TextAtlas() { Release(); }

// With the names set to 0, Release skips glDeleteTextures but still closes the fonts. Kept layouts
// go too, as they carry the old texture names.
void TextAtlas::ContextLost() {
  for (auto& f : faces_) f->texture = 0;
  kept_.clear();
}

// Runs once per successful TTF_Init, from the destructor or the constructor's catch. Fonts must be
// closed before TTF_Quit, and textures that still have a name need their context current.
void TextAtlas::Release() {
  for (auto& f : faces_) {
    if (f->font) TTF_CloseFont(f->font);
    if (f->texture) glDeleteTextures(1, &f->texture);
  }
  faces_.clear();
  TTF_Quit();
}

size_t TextAtlas::glyphCount() const {
  size_t n = 0;
  for (auto& f : faces_) n += f->glyphs.size();
  return n;
}

// Takes the smallest step not below the size asked for: 18 uses 20. Sizes above 160 use 160 and
// are scaled up. Faces are held by pointer, so a returned reference survives growth of faces_.
TextAtlas::Face& TextAtlas::FaceFor(float pixelSize, bool bold) {
  int step = kSteps[std::size(kSteps) - 1];
  for (int s : kSteps)
    if (float(s) >= pixelSize) {
      step = s;
      break;
    }
  for (auto& f : faces_)
    if (f->pixelSize == step && f->bold == bold) return *f;
  auto f = std::make_unique<Face>();
  f->pixelSize = step;
  f->bold = bold;
  const char* name = bold ? kFontBold : kFontRegular;
  const std::string& bytes = bold ? boldBytes_ : regularBytes_;
  f->font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), /*freesrc=*/1, step);
  if (!f->font) throw std::runtime_error(fmt::format("cannot open font {}: {}", name, TTF_GetError()));
  f->lineHeight = TTF_FontLineSkip(f->font);
  f->ascent = TTF_FontAscent(f->font);
  f->atlasSize = step > 64 ? 2048 : 1024;
  glGenTextures(1, &f->texture);
  glBindTexture(GL_TEXTURE_2D, f->texture);
  // Texture storage allocated without data has undefined contents; zeros keep the gaps between
  // glyphs transparent when linear filtering reads into them.
  std::vector<uint8_t> zeros(size_t(f->atlasSize) * size_t(f->atlasSize), 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, f->atlasSize, f->atlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  faces_.push_back(std::move(f));
  return *faces_.back();
}

// Each code point is rasterised at most once per face. References into the map stay valid when it
// grows, which the recursive call below and Layout rely on.
const TextAtlas::Glyph& TextAtlas::GlyphFor(Face& f, char32_t c) {
  auto it = f.glyphs.find(c);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(f.font, Uint32(c), &minx, &maxx, &miny, &maxy, &advance) != 0 ||
      !TTF_GlyphIsProvided32(f.font, Uint32(c))) {
    // Stores a copy of the '?' glyph under the missing code point, sharing its place in the atlas.
    // The test on c ends the recursion when '?' itself is missing.
    if (c != U'?') return f.glyphs[c] = GlyphFor(f, U'?');
  }
  g.advance = advance;
  SDL_Surface* rendered = (c == U' ' || c == U'\t') ? nullptr
                                                    : TTF_RenderGlyph32_Blended(f.font, Uint32(c), SDL_Color{255, 255, 255, 255});
  if (rendered) {
    // RGBA32 fixes the byte order in memory, so alpha is byte 3 of each pixel on any platform.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (s) {
      SDL_LockSurface(s);
      // The surface is the glyph's cell (pen at x 0, row top at y 0); keep only the inked part.
      int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
      auto alpha = [&](int x, int y) { return static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3]; };
      for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
          if (alpha(x, y)) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
          }
      // Without an inked pixel x1 is still -1, and the glyph keeps size 0 and only advances.
      if (x1 >= x0) {
        g.size = {x1 - x0 + 1, y1 - y0 + 1};
        g.offset = {x0, y0};
        // Glyphs fill shelves from left to right with a one-pixel gap against filtering bleed. In
        // a 1024 atlas at x 1010, a width of 13 still fits, but 14 starts a new shelf below the
        // tallest glyph of this one.
        if (f.cursor.x + g.size.x + 1 > f.atlasSize) {
          f.cursor = {1, f.cursor.y + f.rowHeight + 1};
          f.rowHeight = 0;
        }
        if (f.cursor.y + g.size.y + 1 <= f.atlasSize) {
          std::vector<uint8_t> a(size_t(g.size.x) * size_t(g.size.y));
          for (int y = 0; y < g.size.y; ++y)
            for (int x = 0; x < g.size.x; ++x) a[size_t(y) * size_t(g.size.x) + size_t(x)] = alpha(x0 + x, y0 + y);
          g.atlasPos = f.cursor;
          glBindTexture(GL_TEXTURE_2D, f.texture);
          // Rows are packed at one byte per pixel. Under GL's default alignment of 4, a glyph 5
          // wide would be read as 8 bytes per row and come out skewed.
          glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
          glTexSubImage2D(GL_TEXTURE_2D, 0, g.atlasPos.x, g.atlasPos.y, g.size.x, g.size.y, GL_RED,
                          GL_UNSIGNED_BYTE, a.data());
          f.cursor.x += g.size.x + 1;
          f.rowHeight = std::max(f.rowHeight, g.size.y);
        } else {
          g.size = {0, 0};  // the atlas is full: the glyph advances but is not drawn
        }
      }
      SDL_UnlockSurface(s);
      SDL_FreeSurface(s);
    }
  }
  return f.glyphs[c] = g;
}

glm::vec2 TextAtlas::Measure(std::string_view utf8, float pixelSize, bool bold) {
  TextLayout l = Layout(utf8, pixelSize, bold, {0, 0}, {0, 0}, TextAlignH::Left, TextAlignV::Top);
  return l.size;
}

// Inputs are compared exactly, floats included, so text whose rectangle moves by a fraction of a
// pixel gets a new entry.
const TextLayout& TextAtlas::LayoutKept(std::string_view utf8, float pixelSize, bool bold, glm::vec2 rectMin,
                                        glm::vec2 rectMax, TextAlignH h, TextAlignV v, bool wrap) {
  for (auto& k : kept_) {
    if (k->pixelSize == pixelSize && k->bold == bold && k->wrap == wrap && k->h == h && k->v == v &&
        k->rectMin == rectMin && k->rectMax == rectMax && k->text == utf8) {
      k->used = true;
      return k->layout;
    }
  }
  kept_.push_back(std::make_unique<Kept>(Kept{std::string(utf8), pixelSize, bold, wrap, true, rectMin, rectMax, h, v,
                                              Layout(utf8, pixelSize, bold, rectMin, rectMax, h, v, wrap)}));
  return kept_.back()->layout;
}

// Erasing comes before clearing the flags. An entry last used in frame 1 survives that frame's
// EndFrame with its flag cleared, and goes at the end of frame 2.
void TextAtlas::EndFrame() {
  std::erase_if(kept_, [](const std::unique_ptr<Kept>& k) { return !k->used; });
  for (auto& k : kept_) k->used = false;
}

TextLayout TextAtlas::Layout(std::string_view utf8, float pixelSize, bool bold, glm::vec2 rectMin,
                             glm::vec2 rectMax, TextAlignH h, TextAlignV v, bool wrap) {
  TextLayout out;
  if (pixelSize <= 0.5f) return out;
  Face& f = FaceFor(pixelSize, bold);
  out.texture = f.texture;
  const float scale = pixelSize / float(f.pixelSize);
  const float maxWidth = rectMax.x - rectMin.x;
  const std::u32string text = DecodeUtf8(utf8);

  // Break into rows of code points with their widths (in atlas pixels).
  struct Row {
    std::u32string chars;
    int width = 0;
  };
  // Starting with one row makes empty text one line high and zero wide.
  std::vector<Row> rows(1);
  auto widthOf = [&](const std::u32string& s) {
    int w = 0;
    for (char32_t c : s) w += GlyphFor(f, c).advance;
    return w;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\n') {
      rows.emplace_back();
      continue;
    }
    if (c == U'\r') continue;
    rows.back().chars.push_back(c);
    if (wrap && maxWidth > 0 && float(widthOf(rows.back().chars)) * scale > maxWidth) {
      // Move the last word to a new row (a single over-long word stays where it is).
      auto& cur = rows.back().chars;
      const size_t space = cur.find_last_of(U' ');
      if (space != std::u32string::npos && space > 0) {
        // The space at the break is dropped: if "big red b" is too wide, it becomes "big red" and
        // "b", and later characters join the new row. The rest is copied out first because
        // push_back may move the rows and leave cur dangling.
        std::u32string rest = cur.substr(space + 1);
        cur.resize(space);
        rows.push_back({rest, 0});
      }
    }
  }
  int widest = 0;
  for (Row& r : rows) widest = std::max(widest, r.width = widthOf(r.chars));
  const float blockW = float(widest) * scale;
  const float blockH = float(f.lineHeight) * scale * float(rows.size());
  out.size = {blockW, blockH};

  float top;  // y of the block's top edge (y up)
  switch (v) {
    case TextAlignV::Top: top = rectMax.y; break;
    case TextAlignV::Bottom: top = rectMin.y + blockH; break;
    // The block is centred on the rectangle: from 0 to 100 with a block 40 high, the top is at 70.
    default: top = (rectMin.y + rectMax.y) * 0.5f + blockH * 0.5f; break;
  }
  const float inv = 1.0f / float(f.atlasSize);
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    const Row& r = rows[ri];
    float x;
    switch (h) {
      case TextAlignH::Left: x = rectMin.x; break;
      case TextAlignH::Right: x = rectMax.x - float(r.width) * scale; break;
      default: x = (rectMin.x + rectMax.x) * 0.5f - float(r.width) * scale * 0.5f; break;
    }
    x = std::round(x);
    // Rows are measured from the unrounded top, so rounding does not add up: with rows 18.9 apart
    // from 100, they start at 100, 81 and 62.
    const float rowTop = std::round(top - float(f.lineHeight) * scale * float(ri));
    for (char32_t c : r.chars) {
      const Glyph& g = GlyphFor(f, c);
      if (g.size.x > 0) {
        GlyphQuad q;
        // Offsets count down from the row top while the screen's y goes up: row top 100, offset 5
        // and height 10 at scale 1 give 85 to 95.
        q.min = {x + float(g.offset.x) * scale, rowTop - float(g.offset.y + g.size.y) * scale};
        q.max = {q.min.x + float(g.size.x) * scale, rowTop - float(g.offset.y) * scale};
        // uvMin is the glyph's top-left in the atlas, but q.min is its bottom-left on screen.
        // Drawing must pair uvMin.y with max.y, or the glyph is upside down.
        q.uvMin = glm::vec2(g.atlasPos) * inv;
        q.uvMax = glm::vec2(g.atlasPos + g.size) * inv;
        out.quads.push_back(q);
      }
      x += float(g.advance) * scale;
    }
  }
  return out;
}

}  // namespace platform
