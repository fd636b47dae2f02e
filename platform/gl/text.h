#pragma once
// Text from SDL2_ttf glyphs packed into GL atlases (one per font and size step). Glyphs are rendered on first
// use; text is laid out here into quads that the UI batch draws.
#include "platform/gl/gl_api.h"
#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace platform {

// DejaVu Sans (regular and bold), shipped with the data (the build copies them from fonts-dejavu-core) and read
// through the asset source by these names.
extern const char* const kFontRegular;
extern const char* const kFontBold;

struct GlyphQuad {
  glm::vec2 min, max;      // pixels, y up (screen frame)
  glm::vec2 uvMin, uvMax;  // atlas coordinates
};

struct TextLayout {
  GLuint texture = 0;
  std::vector<GlyphQuad> quads;
  glm::vec2 size{0.0f};  // pixels of the laid-out block
};

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Top, Middle, Bottom };

class TextAtlas {
 public:
  // Throws std::runtime_error when SDL2_ttf or the fonts cannot be opened.
  TextAtlas();
  // The GL context that held the atlas textures is gone: forget their names (nothing is deleted, and nothing
  // may be drawn with this atlas again; make a new one on the new context).
  void ContextLost();
  ~TextAtlas();
  TextAtlas(const TextAtlas&) = delete;
  TextAtlas& operator=(const TextAtlas&) = delete;

  // Lays out UTF-8 text at `pixelSize` (rows split at '\n'; rows wider than maxWidth > 0 wrap at spaces), placed
  // in the rectangle [rectMin, rectMax] (pixels, y up) by the alignments.
  TextLayout Layout(std::string_view utf8, float pixelSize, bool bold, glm::vec2 rectMin, glm::vec2 rectMax,
                    TextAlignH h, TextAlignV v, bool wrap = false);
  // The same as Layout, kept while it is asked for: text that stays the same from frame to frame is laid out once
  // and costs no allocation after. The reference holds until the next LayoutKept or EndFrame call.
  const TextLayout& LayoutKept(std::string_view utf8, float pixelSize, bool bold, glm::vec2 rectMin,
                               glm::vec2 rectMax, TextAlignH h, TextAlignV v, bool wrap = false);
  // Forgets the kept layouts that were not asked for since the previous EndFrame (once per frame).
  void EndFrame();
  // Width and height in pixels of the text as one block without wrapping.
  glm::vec2 Measure(std::string_view utf8, float pixelSize, bool bold);

  size_t glyphCount() const;

 private:
  struct Glyph {
    glm::ivec2 atlasPos{0}, size{0};  // pixels in the atlas
    glm::ivec2 offset{0};             // from the pen at the row top: x right, y down
    int advance = 0;
  };
  struct Face {
    int pixelSize = 0;
    bool bold = false;
    TTF_Font* font = nullptr;
    GLuint texture = 0;
    int atlasSize = 1024;
    glm::ivec2 cursor{1, 1};
    int rowHeight = 0;
    int lineHeight = 0, ascent = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
  };
  // Closes the fonts, deletes the textures and gives back this atlas's SDL2_ttf start-up.
  void Release();
  Face& FaceFor(float pixelSize, bool bold);
  const Glyph& GlyphFor(Face& f, char32_t c);

  std::vector<std::unique_ptr<Face>> faces_;
  struct Kept {
    std::string text;
    float pixelSize;
    bool bold, wrap, used;
    glm::vec2 rectMin, rectMax;
    TextAlignH h;
    TextAlignV v;
    TextLayout layout;
  };
  std::vector<std::unique_ptr<Kept>> kept_;  // glyphs never move in the atlas, so a kept layout stays right
  // The font files' bytes: SDL2_ttf reads them in place for as long as a face is open.
  std::string regularBytes_, boldBytes_;
};

// UTF-8 to code points; bad bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view s);

}  // namespace platform
