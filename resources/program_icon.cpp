// The program icon "MyIcon": a loudspeaker cabinet (tweeter above, woofer below) sending sound
// to the right, drawn at 16, 32 and 48 pixels. Each pixel averages 4 x 4 samples of the shapes,
// so the edges are smooth at every size.
#include <cmath>
#include <cstdint>

#include "platform/resources.h"

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba colour(uint32_t rgb) {
  return Rgba{static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
              static_cast<float>(rgb & 0xFF), 1};
}

// The picture at a point of the unit square (x to the right, y down).
Rgba sample(float x, float y) {
  auto ring = [&](float cx, float cy) { return std::hypot(x - cx, y - cy); };
  // The tweeter: a dome in a dark ring.
  float t = ring(0.37f, 0.25f);
  if (t < 0.045f) return colour(0xC8CED6);
  if (t < 0.085f) return colour(0x151B22);
  if (t < 0.105f) return colour(0x8A96A3);
  // The woofer: dust cap, cone (lighter towards the rim), surround.
  float w = ring(0.37f, 0.62f);
  if (w < 0.07f) return colour(0xB8C0CA);
  if (w < 0.19f) {
    Rgba c = colour(0x1E2630);
    float k = (w - 0.07f) / 0.12f * 28;
    return Rgba{c.r + k, c.g + k, c.b + k, 1};
  }
  if (w < 0.225f) return colour(0x8A96A3);
  // The cabinet: a rounded rectangle with a darker edge.
  const float left = 0.1f, right = 0.64f, top = 0.05f, bottom = 0.95f, radius = 0.07f;
  float qx = std::fabs(x - (left + right) / 2) - ((right - left) / 2 - radius);
  float qy = std::fabs(y - (top + bottom) / 2) - ((bottom - top) / 2 - radius);
  float outside = std::hypot(std::fmax(qx, 0.f), std::fmax(qy, 0.f)) + std::fmin(std::fmax(qx, qy), 0.f) - radius;
  if (outside < -0.03f) return colour(0x34495E);
  if (outside < 0) return colour(0x1C2833);
  // The sound: two arcs around the woofer, right of the cabinet.
  if (x > 0.67f && std::fabs(std::atan2(y - 0.62f, x - 0.37f)) < 0.75f)
    for (float arcRadius : {0.39f, 0.53f})
      if (std::fabs(w - arcRadius) < 0.028f) return colour(0xF39C12);
  return Rgba{};
}

platform::IconImage draw(int size) {
  platform::IconImage image{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size)};
  constexpr int kSub = 4;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      Rgba sum;  // premultiplied
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          Rgba c = sample((px + (sx + 0.5f) / kSub) / size, (py + (sy + 0.5f) / kSub) / size);
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
        }
      uint32_t pixel = 0;
      if (sum.a > 0) {
        auto channel = [&](float v) { return static_cast<uint32_t>(std::lround(std::fmin(255.f, v / sum.a))); };
        uint32_t alpha = static_cast<uint32_t>(std::lround(255.f * sum.a / (kSub * kSub)));
        pixel = alpha << 24 | channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b);
      }
      image.argb[static_cast<size_t>(py) * size + px] = pixel;
    }
  return image;
}

platform::ResourceRegistrar registrar{[] { platform::registerIcon("MyIcon", {draw(16), draw(32), draw(48)}); }};

}  // namespace
