// PNG files in the page: the browser's own encoder writes them (no zlib in the page), and a "file" is a
// download of that name. The window logic's Save calls WritePng as on every other front-end.
#include <emscripten.h>

#include <vector>

#include "win/web/web_page.h"

EM_JS(void, PageImage, (const uint8_t* rgba, int width, int height, const char* name), {
  Module.view.picture(HEAPU8.slice(rgba, rgba + width * height * 4), width, height, name ? UTF8ToString(name) : null);
});

void PagePicture(const TRgbImage& picture, const char* name) {
  std::vector<uint8_t> rgba;
  rgba.reserve(picture.pixels.size() * 4);
  for (uint32_t p : picture.pixels) {
    rgba.push_back(static_cast<uint8_t>(p >> 16));
    rgba.push_back(static_cast<uint8_t>(p >> 8));
    rgba.push_back(static_cast<uint8_t>(p));
    rgba.push_back(0xFF);
  }
  PageImage(rgba.data(), picture.width, picture.height, name);
}

bool WritePng(const std::string& path, const TRgbImage& image, std::string*) {
  PagePicture(image, path.c_str());
  return true;
}
