// The cross-section picture of a template: the elements scaled into a bitmap, with the
// centreline, the outline, the side slope and its ditch, the first curb, marks and names.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Conversions.h"
#include "platform/Gdi.h"
#include "roads/CGeoTemplate.h"

namespace {

// Metres times pixels per metre as whole pixels, cut toward zero; values beyond any picture
// (or not numbers, from a template of absurd values) are held at a bound instead of being cast.
int Pixels(double metresTimesScale) {
  constexpr double kBound = 1e8;
  if (!(metresTimesScale > -kBound)) return metresTimesScale != metresTimesScale ? 0 : -static_cast<int>(kBound);
  if (metresTimesScale > kBound) return static_cast<int>(kBound);
  return static_cast<int>(metresTimesScale);
}

// The smallest horizontal range or vertical span that a scale is taken from.
constexpr double kSmallestRange = 0.0005;

} // namespace

void CGeoTemplate::DrawSection(CRect &rect, CDC *dc, CDC *memoryDC, COLORREF lineColour, COLORREF background,
                               bool rightSide, bool showNames, bool showMarks, int penWidth) {
  if (!memoryDC) return;
  if (m_picture) {
    if (m_previousBitmap) memoryDC->SelectObject(m_previousBitmap);
    m_picture.reset();
    m_previousBitmap = nullptr;
  }
  const int W = rect.Width(), H = rect.Height();
  auto picture = std::make_unique<CBitmap>();
  if (!picture->CreateCompatibleBitmap(dc, W, H)) return;
  m_picture = std::move(picture);
  m_previousBitmap = memoryDC->SelectObject(m_picture.get());
  memoryDC->FillSolidRect(0, 0, W, H, background);
  if (m_elements.empty()) return;

  // The ranges in metres.
  const CGeoTemplateElement &last = m_elements.back();
  const bool sideSlope = last.Type() == geotemp_SideSlope;
  double R = m_hExtent;
  if (sideSlope) R = (R + last.m_record.value3) * 1.2;
  double v = 0, vmin = 0, vmax = 0;
  auto widen = [&](double x) {
    vmin = std::min(vmin, x);
    vmax = std::max(vmax, x);
  };
  for (const CGeoTemplateElement &e : m_elements) {
    if (e.Type() == geotemp_SideSlope) {
      const double L = 0.2 * e.m_startH;
      widen(v + std::sin(e.m_record.value1) * L);
      widen(v - std::sin(e.m_record.value2) * L);
      vmin = std::min(vmin, -e.m_record.value3 / 2);
      break;
    }
    v += e.m_endV - e.m_startV;
    widen(v);
  }
  for (const CGeoTemplateElement &e : m_elements) {
    if (e.Type() != geotemp_Curb) continue;
    if (e.m_record.value1 + 0.5 > R) R = e.m_record.value1;
    vmin = std::min(vmin, e.m_record.value2 - 0.35);
    vmax = std::max(vmax, e.m_record.value2);
  }
  const double S = vmax - vmin;

  // Pixels per metre: fit the width unless the span is relatively taller. A template without
  // horizontal range is fitted by its span, or drawn at one pixel a metre when it has neither.
  double k;
  if (std::fabs(R) >= kSmallestRange && S / R >= static_cast<double>(H) / W)
    k = (H - 10) / (1.2 * S);
  else if (std::fabs(R) >= kSmallestRange)
    k = (W - 10) / (1.2 * R);
  else if (S >= kSmallestRange)
    k = (H - 10) / (1.2 * S);
  else
    k = 1.0;

  const int x0 = 15, y0 = H / 2 + Pixels((S / 2 + vmin) * k);
  auto X = [&](int x) { return rightSide ? x : W - x; };
  auto at = [&](double h, double vv) { return POINT{x0 + Pixels(h * k), y0 - Pixels(vv * k)}; };
  auto mirrored = [&](std::vector<POINT> points) {
    for (POINT &p : points) p.x = X(p.x);
    return points;
  };

  // Centreline.
  CPen centrePen(PS_SOLID, penWidth, _complementarycolor(background));
  CPen *oldPen = memoryDC->SelectObject(&centrePen);
  memoryDC->MoveTo(X(x0), 15);
  memoryDC->LineTo(X(x0), H - 15);
  const int oldMode = memoryDC->SetBkMode(TRANSPARENT);
  CRect label(X(x0) - 10, 0, X(x0) + 10, 10);
  memoryDC->DrawText(u"CL", 2, &label, DT_CENTER | DT_NOCLIP);

  // The first curb, as a grey block.
  CBrush curbBrush(RGB(160, 160, 160));
  CBrush *oldBrush = nullptr;
  bool brushChanged = false;
  for (const CGeoTemplateElement &e : m_elements) {
    if (e.Type() != geotemp_Curb) continue;
    const POINT c = at(e.m_record.value1, e.m_record.value2);
    static const double kShape[7][2] = {{0, 0},      {-0.2, 0},     {-0.2, -0.15}, {-0.6, 0},
                                        {-0.6, -0.2}, {-0.2, -0.35}, {0, -0.35}};
    std::vector<POINT> block;
    for (const auto &s : kShape) block.push_back(POINT{c.x + Pixels(s[0] * k), c.y - Pixels(s[1] * k)});
    block = mirrored(block);
    memoryDC->SelectStockObject(BLACK_PEN);
    oldBrush = memoryDC->SelectObject(&curbBrush);
    brushChanged = true;
    memoryDC->Polygon(block.data(), static_cast<int>(block.size()));
    break;
  }

  // Outline.
  CPen linePen(PS_SOLID, penWidth, lineColour);
  memoryDC->SelectObject(&linePen);
  std::vector<POINT> outline{POINT{x0, y0}};
  for (const CGeoTemplateElement &e : m_elements)
    if (e.Type() == geotemp_SlopeAndWidth || e.Type() == geotemp_HorzVert || e.Type() == geotemp_Step)
      outline.push_back(at(e.m_endH, e.m_endV));
  outline = mirrored(outline);
  memoryDC->Polyline(outline.data(), static_cast<int>(outline.size()));

  // Side slope: fill, template end, ditch, cut.
  if (sideSlope) {
    const rwxdef_TemplateElement &r = last.m_record;
    const double Lp = 0.2 * W * k;
    const POINT end = at(m_hExtent, m_vExtent);
    std::vector<POINT> slope{POINT{end.x + Pixels(std::cos(r.value2) * Lp), end.y + Pixels(std::sin(r.value2) * Lp)},
                             end};
    POINT cutStart = end;
    if (r.value3 > 0) {
      const double d = r.value3;
      for (const auto &[dh, dv] : {std::pair{0.17 * d, -0.35 * d}, {0.5 * d, -0.5 * d}, {0.85 * d, -0.35 * d}, {d, 0.0}})
        slope.push_back(POINT{end.x + Pixels(dh * k), end.y - Pixels(dv * k)});
      cutStart = slope.back();
    }
    slope.push_back(POINT{cutStart.x + Pixels(std::cos(r.value1) * Lp), cutStart.y - Pixels(std::sin(r.value1) * Lp)});
    slope = mirrored(slope);
    memoryDC->Polyline(slope.data(), static_cast<int>(slope.size()));
  }

  // Marks at the centreline point and the element ends.
  if (showMarks) {
    CPen markPen(PS_SOLID, penWidth, RGB(192, 0, 0));
    memoryDC->SelectObject(&markPen);
    std::vector<POINT> points{POINT{x0, y0}};
    for (const CGeoTemplateElement &e : m_elements)
      if (e.Type() != geotemp_Curb) points.push_back(at(e.m_endH, e.m_endV));
    for (const POINT &p : mirrored(points)) {
      memoryDC->MoveTo(p.x - 4, p.y - 4);
      memoryDC->LineTo(p.x + 4, p.y + 4);
      memoryDC->MoveTo(p.x - 4, p.y + 4);
      memoryDC->LineTo(p.x + 4, p.y - 4);
    }
    memoryDC->SelectObject(&linePen);
  }

  // Names beside the element ends.
  if (showNames) {
    for (const CGeoTemplateElement &e : m_elements) {
      if (e.Type() == geotemp_Curb) continue;
      const std::u16string_view name = e.m_record.Name().substr(0, 32);
      if (name.empty()) continue;
      const POINT p = at(e.m_endH, e.m_endV);
      CRect box(X(p.x + 5), p.y + 7, X(p.x + 104), p.y + 18);
      if (!rightSide) std::swap(box.left, box.right);
      memoryDC->DrawText(name.data(), static_cast<int>(name.size()), &box, DT_LEFT | DT_NOCLIP);
    }
  }

  memoryDC->SetBkMode(oldMode);
  // The local pens and brush go out of use before they go.
  if (brushChanged) {
    if (oldBrush)
      memoryDC->SelectObject(oldBrush);
    else
      memoryDC->SelectStockObject(WHITE_BRUSH);
  }
  if (oldPen)
    memoryDC->SelectObject(oldPen);
  else
    memoryDC->SelectStockObject(BLACK_PEN);
}
