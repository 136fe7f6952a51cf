/*
 * Places text labels along a plot axis so that those in one row neither overlap nor pass a right
 * limit. LabelRow decides at once and draws a label only if it starts beyond the last one drawn,
 * so its labels must come in rising x. FrequencyLabelRow collects labels first and hands out room
 * by rank when drawn, so a decade wins over a neighbour added earlier. Both measure with the font
 * selected in the device context, so that font must be in place before measuring and stay until
 * the text is drawn.
 */
#include "core/plot_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int labelStride(HDC dc, double spacing) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // Written as a negation so that NaN also returns 1. With a text height of 16 and a spacing of 6,
  // the stride is ceil(2.67) = 3.
  if (!(spacing > 0.0)) return 1;
  return std::max(1, static_cast<int>(std::ceil(tm.tmHeight / spacing)));
}

namespace {

// The width of `text` in the font selected in dc.
int textWidth(HDC dc, const char* text) {
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
  return static_cast<int>(extent.cx);
}

}  // namespace

int LabelRow::width(const char* text) const { return textWidth(dc_, text); }

bool LabelRow::fits(int x, const char* text) const {
  return x >= freeX_ && x + width(text) + kGap <= rightLimit_;
}

bool LabelRow::draw(int x, int y, const char* text) {
  if (!fits(x, text)) return false;
  const int cx = width(text);
  TextOutA(dc_, x, y, text, static_cast<int>(std::strlen(text)));
  freeX_ = x + cx + kGap;
  return true;
}

namespace {

// 0 for a decade, 1 for twice or five times one, 2 for every other grid frequency.
int frequencyRank(double f) {
  if (!(f > 0.0)) return 2;
  // The 1e-9 keeps a logarithm just under a whole number in its own decade. 5000 / 1000 gives 5,
  // so rank 1.
  const double mantissa = f / std::pow(10.0, std::floor(std::log10(f) + 1e-9));
  const auto near = [mantissa](double m) { return std::fabs(mantissa - m) < 1e-3 * m; };
  if (near(1.0) || near(10.0)) return 0;
  if (near(2.0) || near(5.0)) return 1;
  return 2;
}

}  // namespace

void FrequencyLabelRow::add(double f, int x, const char* text) {
  labels_.push_back({x, textWidth(dc_, text), frequencyRank(f), text});
}

void FrequencyLabelRow::draw(int y) {
  // Holds pointers into labels_, which must stay unchanged until the text is out. Within a rank,
  // the label added first wins.
  std::vector<const Label*> kept;
  const auto clear = [&](const Label& l) {
    if (l.x + l.width + LabelRow::kGap > rightLimit_) return false;
    for (const Label* k : kept)
      if (l.x < k->x + k->width + LabelRow::kGap && k->x < l.x + l.width + LabelRow::kGap) return false;
    return true;
  };
  for (int rank = 0; rank <= 2; ++rank)
    for (const Label& l : labels_)
      if (l.rank == rank && clear(l)) kept.push_back(&l);
  std::sort(kept.begin(), kept.end(), [](const Label* a, const Label* b) { return a->x < b->x; });
  for (const Label* l : kept) TextOutA(dc_, l->x, y, l->text.c_str(), static_cast<int>(l->text.size()));
  labels_.clear();
}
