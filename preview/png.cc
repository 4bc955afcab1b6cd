#include <climits>
#include <cstdlib>
#include <memory>

#include <zlib.h>

#include "preview/preview.h"

namespace tolvane::preview::detail {

// The picture's pixel rows as a zlib stream, in memory from malloc as the
// PNG writer frees it; null when zlib fails.
// NOTE: the writer's own compressor searches hard for repeats and costs more
// than drawing the picture; a line drawing on white is mostly long repeats
// of one pixel, which zlib's fastest level finds at a small part of that
// cost and a file of about the same size. (Its run-length strategy only
// sees repeated bytes, not repeated four-byte pixels.)
unsigned char* CompressRows(const unsigned char* data, int size, int* out_size, int /*quality*/) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  const uLong most = deflateBound(&stream, static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(most));
  if (out == nullptr) {
    deflateEnd(&stream);
    return nullptr;
  }
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(most);
  const int result = deflate(&stream, Z_FINISH);
  const uLong written = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END || written > static_cast<uLong>(INT_MAX)) {
    std::free(out);
    return nullptr;
  }
  *out_size = static_cast<int>(written);
  return out;
}

}  // namespace tolvane::preview::detail

// NOTE: the one place the writer's code is compiled; static, so its names
// stay in this file, and without stdio, as files go through FileSystem.
#define STBIW_ZLIB_COMPRESS tolvane::preview::detail::CompressRows
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace tolvane::preview {
namespace {

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

}  // namespace

std::string EncodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > INT_MAX / 4 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {};
  }
  // NOTE: the writer's own default tries every row filter on every row,
  // which costs more than drawing; pictures of line drawings on white stay
  // small unfiltered. Set once, before any picture.
  static const bool tuned = [] {
    stbi_write_force_png_filter = 0;
    return true;
  }();
  (void)tuned;
  std::string bytes;
  if (stbi_write_png_to_func(Append, &bytes, image.width, image.height, 4, image.rgba.data(),
                             image.width * 4) == 0) {
    return {};
  }
  return bytes;
}

bool WritePng(const Image& image, const std::string& path, FileSystem& files) {
  const std::string bytes = EncodePng(image);
  if (bytes.empty()) return false;
  std::unique_ptr<OutputFile> output = files.CreateOutput(path);
  return output && output->Write(bytes.data(), bytes.size()) && output->Commit();
}

}  // namespace tolvane::preview
