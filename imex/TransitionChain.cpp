#include "imex/TransitionChain.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "imex/CIEAlignment.h"

namespace {

constexpr double kPi = std::numbers::pi;
// How far a chain may stray from its law's curve; a chain is refined until it keeps to this and
// given up when it cannot be kept within the limit.
constexpr double kChainTolerance = 0.0005;
constexpr double kChainLimit = 0.001;
constexpr int kRefinements = 4;
constexpr int kMaxPieces = 200;
// A piece whose curvature changes so little that its clothoid's origin lies far beyond it (its
// tangent there turned by more than this from the origin's) is laid as an arc of its mean
// curvature: the road's spiral series converge slowly so far out.
constexpr double kArcTurn = 3.0;
// Each integral over a law's whole extent is taken in this many Gauss steps.
constexpr int kSteps = 16;
// The stations checked in each piece.
constexpr int kChecks = 8;
// The longest transition laid as a chain: beyond it (no real transition comes near) the clothoid.
constexpr double kLongest = 100000;

struct Point {
  double x = 0;
  double y = 0;
};

// Eight-point Gauss-Legendre quadrature over [a, b].
template <class F> double Gauss(const F &f, double a, double b) {
  static constexpr double kNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                      0.9602898564975363};
  static constexpr double kWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                        0.1012285362903763};
  const double m = (a + b) / 2, r = (b - a) / 2;
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += kWeight[i] * (f(m - r * kNode[i]) + f(m + r * kNode[i]));
  return sum * r;
}

// Over [a, b] in steps of at most `step`, and split at `split` where it lies inside.
template <class F> double Integral(const F &f, double a, double b, double step, double split = -1) {
  if (split > a && split < b) return Integral(f, a, split, step) + Integral(f, split, b, step);
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(b - a) / step)));
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += Gauss(f, a + (b - a) * i / n, a + (b - a) * (i + 1) / n);
  return sum;
}

// A transition's curve in its own frame: it leaves the origin along +x and turns towards +y. Its
// parameter t runs from 0 to End(): the distance along the curve for a law of curvature, the
// distance along the tangent for an offset law.
class LawCurve {
public:
  virtual ~LawCurve() = default;
  double End() const { return m_end; }
  virtual double Curvature(double t) const = 0;
  virtual double Angle(double t) const = 0;
  // Metres along the curve per unit of t.
  virtual double Speed(double t) const = 0;
  // The point at t, from the point p0 at t0.
  virtual Point Advance(Point p0, double t0, double t) const = 0;
  Point At(double t) const { return Advance({}, 0, t); }
  // Metres along the curve from t0 to t.
  virtual double Arc(double t0, double t) const = 0;
  // The parameter `ds` metres along the curve from t0.
  virtual double ParameterAt(double t0, double ds) const = 0;
  // Integral over [t0, t] in the law's steps, split where its form changes.
  template <class F> double Integrate(const F &f, double t0, double t) const {
    return Integral(f, t0, t, m_end / kSteps, m_split);
  }

protected:
  double m_end = 0;
  double m_split = -1;
};

// A law of curvature along the curve: k1 + (k2 - k1) f(s / L).
struct Shape {
  double (*fraction)(double u);
  double (*area)(double u); // the integral of the fraction from 0 to u
  double split;             // where the fraction changes its form, or -1
};

double Bloss(double u) { return u * u * (3 - 2 * u); }
double BlossArea(double u) { return u * u * u * (1 - u / 2); }
double Biquadratic(double u) { return u <= 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u); }
double BiquadraticArea(double u) {
  return u <= 0.5 ? 2 * u * u * u / 3 : u - 0.5 + 2 * (1 - u) * (1 - u) * (1 - u) / 3;
}
double Cosine(double u) { return (1 - std::cos(kPi * u)) / 2; }
double CosineArea(double u) { return u / 2 - std::sin(kPi * u) / (2 * kPi); }
double Sinusoid(double u) { return u - std::sin(2 * kPi * u) / (2 * kPi); }
double SinusoidArea(double u) { return u * u / 2 + (std::cos(2 * kPi * u) - 1) / (4 * kPi * kPi); }
double Wiener(double u) { return u * u * u * u * (35 + u * (-84 + u * (70 - 20 * u))); }
double WienerArea(double u) { return u * u * u * u * u * (7 + u * (-14 + u * (10 - 2.5 * u))); }

class CurvatureLaw : public LawCurve {
public:
  CurvatureLaw(const Shape &shape, double k1, double k2, double length) : m_shape(shape), m_k1(k1), m_k2(k2) {
    m_end = length;
    if (shape.split > 0) m_split = shape.split * length;
  }
  double Curvature(double s) const override { return m_k1 + (m_k2 - m_k1) * m_shape.fraction(s / m_end); }
  double Angle(double s) const override { return m_k1 * s + (m_k2 - m_k1) * m_end * m_shape.area(s / m_end); }
  double Speed(double) const override { return 1; }
  Point Advance(Point p0, double s0, double s) const override {
    return {p0.x + Integrate([&](double v) { return std::cos(Angle(v)); }, s0, s),
            p0.y + Integrate([&](double v) { return std::sin(Angle(v)); }, s0, s)};
  }
  double Arc(double s0, double s) const override { return s - s0; }
  double ParameterAt(double s0, double ds) const override { return s0 + ds; }

private:
  Shape m_shape;
  double m_k1, m_k2;
};

// An offset law: y(x) across the tangent of the straight at x along it, into radius R, for a
// law of length L.
struct Offset {
  double (*y)(double x, double r, double l);
  double (*slope)(double x, double r, double l);
  double (*bend)(double x, double r, double l); // the second derivative
  double split;                                  // where the law changes its form (of L), or -1
};

double CubicY(double x, double r, double l) { return x * x * x / (6 * r * l); }
double CubicSlope(double x, double r, double l) { return x * x / (2 * r * l); }
double CubicBend(double x, double r, double l) { return x / (r * l); }
double SineHalfWaveY(double x, double r, double l) {
  return x * x / (4 * r) - l * l / (2 * kPi * kPi * r) * (1 - std::cos(kPi * x / l));
}
double SineHalfWaveSlope(double x, double r, double l) {
  return x / (2 * r) - l / (2 * kPi * r) * std::sin(kPi * x / l);
}
double SineHalfWaveBend(double x, double r, double l) { return (1 - std::cos(kPi * x / l)) / (2 * r); }
double BiquadraticParabolaY(double x, double r, double l) {
  if (x <= l / 2) return x * x * x * x / (6 * r * l * l);
  return -x * x * x * x / (6 * r * l * l) + 2 * x * x * x / (3 * r * l) - x * x / (2 * r) + l * x / (6 * r) -
         l * l / (48 * r);
}
double BiquadraticParabolaSlope(double x, double r, double l) {
  if (x <= l / 2) return 2 * x * x * x / (3 * r * l * l);
  return -2 * x * x * x / (3 * r * l * l) + 2 * x * x / (r * l) - x / r + l / (6 * r);
}
double BiquadraticParabolaBend(double x, double r, double l) {
  if (x <= l / 2) return 2 * x * x / (r * l * l);
  return -2 * x * x / (r * l * l) + 4 * x / (r * l) - 1 / r;
}

class OffsetLaw : public LawCurve {
public:
  OffsetLaw(const Offset &offset, double radius, double lawLength, double extent)
      : m_offset(offset), m_r(radius), m_l(lawLength) {
    m_end = extent;
    if (offset.split > 0) m_split = offset.split * lawLength;
  }
  double Curvature(double x) const override {
    const double p = Slope(x);
    return m_offset.bend(x, m_r, m_l) / std::pow(1 + p * p, 1.5);
  }
  double Angle(double x) const override { return std::atan(Slope(x)); }
  double Speed(double x) const override { return std::hypot(1.0, Slope(x)); }
  Point Advance(Point, double, double x) const override { return {x, m_offset.y(x, m_r, m_l)}; }
  double Arc(double x0, double x) const override {
    return Integrate([&](double v) { return Speed(v); }, x0, x);
  }
  double ParameterAt(double x0, double ds) const override {
    double x = x0 + ds / Speed(x0);
    for (int i = 0; i < 30; ++i) {
      const double miss = Arc(x0, x) - ds;
      x -= miss / Speed(x);
      if (std::fabs(miss) <= 1e-12 * std::max(1.0, std::fabs(ds))) break;
    }
    return x;
  }

private:
  double Slope(double x) const { return m_offset.slope(x, m_r, m_l); }
  Offset m_offset;
  double m_r, m_l;
};

enum class Form { None, Curvature, Offset };

// What the conversion knows of a kind: its law, and for an offset law whether the law's own
// length is its extent along the tangent rather than the design's length along the curve.
struct Kind {
  Form form = Form::None;
  Shape shape{};
  Offset offset{};
  bool lengthAlongTangent = false;
};

Kind KindOf(int spiralType) {
  static const Shape kBloss{Bloss, BlossArea, -1}, kBiquadratic{Biquadratic, BiquadraticArea, 0.5},
      kCosine{Cosine, CosineArea, -1}, kSinusoid{Sinusoid, SinusoidArea, -1}, kWiener{Wiener, WienerArea, -1};
  static const Offset kCubic{CubicY, CubicSlope, CubicBend, -1},
      kSineHalfWave{SineHalfWaveY, SineHalfWaveSlope, SineHalfWaveBend, -1},
      kBiquadraticParabola{BiquadraticParabolaY, BiquadraticParabolaSlope, BiquadraticParabolaBend, 0.5};
  Kind k;
  switch (spiralType) {
  case CIESpiral::eBloss:
  case CIESpiral::eRevBloss: k.form = Form::Curvature, k.shape = kBloss; break;
  case CIESpiral::eBiquadratic:
  case CIESpiral::eRevBiquadratic: k.form = Form::Curvature, k.shape = kBiquadratic; break;
  case CIESpiral::eCosine:
  case CIESpiral::eRevCosine: k.form = Form::Curvature, k.shape = kCosine; break;
  case CIESpiral::eSinusoid:
  case CIESpiral::eRevSinusoid: k.form = Form::Curvature, k.shape = kSinusoid; break;
  case CIESpiral::eWeinerBogen: k.form = Form::Curvature, k.shape = kWiener; break;
  case CIESpiral::eCubic:
  case CIESpiral::eCubicParabola: k.form = Form::Offset, k.offset = kCubic; break;
  case CIESpiral::eJapaneseCubic: k.form = Form::Offset, k.offset = kCubic, k.lengthAlongTangent = true; break;
  case CIESpiral::eSineHalfWave:
    k.form = Form::Offset, k.offset = kSineHalfWave, k.lengthAlongTangent = true;
    break;
  case CIESpiral::eBiquadraticParabola: k.form = Form::Offset, k.offset = kBiquadraticParabola; break;
  default: break;
  }
  return k;
}

// ---- Pieces --------------------------------------------------------------------------------

// The point `sigma` metres along a piece that starts at p0 heading phi0.
Point PiecePoint(Point p0, double phi0, const TransitionPiece &piece, double sigma) {
  const double a = piece.startCurvature, change = (piece.endCurvature - a) / (2 * piece.length);
  const auto angle = [&](double v) { return phi0 + v * (a + change * v); };
  const double step = std::max(piece.length / 2, 1e-9);
  return {p0.x + Integral([&](double v) { return std::cos(angle(v)); }, 0, sigma, step),
          p0.y + Integral([&](double v) { return std::sin(angle(v)); }, 0, sigma, step)};
}

double PieceTurn(const TransitionPiece &piece) {
  return (piece.startCurvature + piece.endCurvature) * piece.length / 2;
}

// Whether a piece of length `h` from curvature `a` to `b` (neither below 0) is laid as an arc: a
// clothoid whose origin lies far beyond it.
bool LaidAsArc(double a, double b, double h) {
  const double top = std::max(a, b);
  return h * top * top > 2 * kArcTurn * std::fabs(b - a);
}

struct Fit {
  TransitionPiece piece;
  double deviation = INFINITY;
};

// The piece over the law's [t0, t1] (its true point at t0 is p0) that turns as the law turns
// there and, where neither end's curvature is held, also has the same first moment of
// curvature: it then ends where the law ends, to the second order. `start` and `end`, where not
// null, hold the curvature at the piece's ends (where it meets a straight or a curve).
Fit FitPiece(const LawCurve &law, double t0, double t1, Point p0, const double *start, const double *end) {
  Fit fit;
  const double phi0 = law.Angle(t0), turn = law.Angle(t1) - phi0, h = law.Arc(t0, t1);
  if (!(h > 0)) return fit;
  double a, b;
  if (start && end) {
    a = *start, b = *end;
    if (std::fabs((a + b) * h / 2 - turn) > 1e-12 * std::max(1.0, std::fabs(turn))) return fit;
  } else if (start) {
    a = *start, b = 2 * turn / h - a;
  } else if (end) {
    b = *end, a = 2 * turn / h - b;
  } else {
    const double moment = h * turn - law.Integrate([&](double t) { return (law.Angle(t) - phi0) * law.Speed(t); }, t0, t1);
    b = 6 * moment / (h * h) - 2 * turn / h;
    a = 2 * turn / h - b;
  }
  if (a < 0 || b < 0) {
    // A rounding below 0 is a straight end; a real one would turn the other way.
    if (std::min(a, b) < -1e-12 * std::max(a, b)) return fit;
    a = std::max(a, 0.0), b = std::max(b, 0.0);
  }
  if (a != b && LaidAsArc(a, b, h)) a = b = turn / h;
  fit.piece = {h, a, b};
  double worst = 0, t = t0;
  Point truth = p0;
  for (int i = 1; i <= kChecks; ++i) {
    const double sigma = h * i / kChecks, next = law.ParameterAt(t0, sigma);
    truth = law.Advance(truth, t, next);
    t = next;
    const Point chain = PiecePoint(p0, phi0, fit.piece, sigma);
    worst = std::max(worst, std::hypot(chain.x - truth.x, chain.y - truth.y));
  }
  fit.deviation = worst;
  return fit;
}

// The longest pieces, one after the other from the law's start, that each keep within
// `tolerance` of the law (from the law's own point and tangent at their start); the first
// starts and the last ends with the law's curvature there.
std::optional<std::vector<TransitionPiece>> FitPieces(const LawCurve &law, double tolerance) {
  std::vector<TransitionPiece> pieces;
  const double end = law.End(), kStart = law.Curvature(0), kEnd = law.Curvature(end);
  double t0 = 0;
  Point p0;
  while (static_cast<int>(pieces.size()) < kMaxPieces) {
    const double *start = pieces.empty() ? &kStart : nullptr;
    const Fit last = FitPiece(law, t0, end, p0, start, &kEnd);
    if (last.deviation <= tolerance) {
      pieces.push_back(last.piece);
      return pieces;
    }
    double lo = t0, hi = end;
    std::optional<TransitionPiece> best;
    for (int i = 0; i < 60 && hi - lo > 1e-5 * end; ++i) {
      const double mid = (lo + hi) / 2;
      const Fit fit = FitPiece(law, t0, mid, p0, start, nullptr);
      if (fit.deviation <= tolerance) lo = mid, best = fit.piece;
      else hi = mid;
    }
    if (!best) return std::nullopt;
    pieces.push_back(*best);
    p0 = law.Advance(p0, t0, lo);
    t0 = lo;
  }
  return std::nullopt;
}

// ---- The law in the transition's start frame ---------------------------------------------------

// A transition from a curve to a straight with an offset law follows the law's curve from its
// end back to its origin: its start frame is the law's frame turned to the law's end, travelling
// backwards, and mirrored so that the turn is towards +y.
struct Placement {
  const LawCurve *law = nullptr;
  bool reversed = false;
  Point end;        // the law's end, in its own frame
  double angle = 0; // the law's tangent there

  Point InStart(Point p) const {
    if (!reversed) return p;
    const double dx = p.x - end.x, dy = p.y - end.y, c = std::cos(angle), s = std::sin(angle);
    // Turned by -(angle + pi), then mirrored.
    return {-(dx * c + dy * s), -(dx * s - dy * c)};
  }
  // The law's point `sigma` metres along the transition from its start.
  Point TruthAt(double sigma, double length) const {
    return InStart(law->At(law->ParameterAt(0, reversed ? length - sigma : sigma)));
  }
};

struct ChainShape {
  Point end;
  double angle = 0;
  double deviation = 0;
};

// Where the chain ends and how far it strays from the law at the checked stations.
ChainShape Follow(const std::vector<TransitionPiece> &pieces, const Placement &placement, double length) {
  ChainShape shape;
  Point p;
  double phi = 0, along = 0;
  for (const TransitionPiece &piece : pieces) {
    for (int i = 1; i <= kChecks; ++i) {
      const double sigma = piece.length * i / kChecks;
      const Point chain = PiecePoint(p, phi, piece, sigma), truth = placement.TruthAt(along + sigma, length);
      shape.deviation = std::max(shape.deviation, std::hypot(chain.x - truth.x, chain.y - truth.y));
    }
    p = PiecePoint(p, phi, piece, piece.length);
    phi += PieceTurn(piece);
    along += piece.length;
  }
  shape.end = p;
  shape.angle = phi;
  return shape;
}

// A change of a chain's curvatures that keeps its turn, every piece tangent to the next, and the
// curvature the chain holds at its two ends: one curvature of a piece (at its start or its end) up
// by d, and another down by as much turn. Within one piece (a tilt: up at its start, down at its
// end) the piece's end moves square to it.
struct CurvatureMove {
  size_t up = 0, down = 0; // the pieces
  bool upAtEnd = false, downAtEnd = false;

  // False where a curvature would fall below 0 (a real one turns the other way), or a piece
  // would become one that FitPiece lays as an arc (a clothoid whose origin lies far beyond it).
  bool Apply(std::vector<TransitionPiece> &pieces, double d) const {
    TransitionPiece &u = pieces[up], &v = pieces[down];
    (upAtEnd ? u.endCurvature : u.startCurvature) += d;
    (downAtEnd ? v.endCurvature : v.startCurvature) -= d * u.length / v.length;
    const auto layable = [](const TransitionPiece &p) {
      return p.startCurvature >= 0 && p.endCurvature >= 0 && !LaidAsArc(p.startCurvature, p.endCurvature, p.length);
    };
    return layable(u) && layable(v);
  }
  bool operator==(const CurvatureMove &) const = default;
};

// Where the chain ends, in its start frame.
Point ChainEnd(const std::vector<TransitionPiece> &pieces) {
  Point p;
  double phi = 0;
  for (const TransitionPiece &piece : pieces) {
    p = PiecePoint(p, phi, piece, piece.length);
    phi += PieceTurn(piece);
  }
  return p;
}

// Closes the chain on the target by the two moves (the same move twice: across it only, as
// near as it goes); false, the chain as it was, where a curvature would fall below 0 or the
// chain would stray further from the law than the limit.
bool CloseOnLawEnd(std::vector<TransitionPiece> &pieces, const Placement &placement, double length,
                   const CurvatureMove &first, const CurvatureMove &second, const Point &target, ChainShape &shape) {
  const bool both = !(first == second);
  std::vector<TransitionPiece> trial = pieces;
  Point end = shape.end;
  for (int i = 0; i < 5; ++i) {
    const double ex = target.x - end.x, ey = target.y - end.y;
    if (std::hypot(ex, ey) <= 1e-9) break;
    // How far each move takes the end, a little of it.
    const double h = 1e-7 * (trial[first.up].endCurvature + trial[first.up].startCurvature + 1e-9);
    std::vector<TransitionPiece> probe = trial;
    first.Apply(probe, h);
    const Point p1 = ChainEnd(probe);
    const double ax = (p1.x - end.x) / h, ay = (p1.y - end.y) / h;
    double d1, d2 = 0;
    if (both) {
      probe = trial;
      second.Apply(probe, h);
      const Point p2 = ChainEnd(probe);
      const double bx = (p2.x - end.x) / h, by = (p2.y - end.y) / h;
      const double det = ax * by - ay * bx;
      if (!(std::fabs(det) > 1e-6 * std::hypot(ax, ay) * std::hypot(bx, by))) return false;
      d1 = (ex * by - ey * bx) / det;
      d2 = (ax * ey - ay * ex) / det;
    } else {
      const double norm = ax * ax + ay * ay;
      if (!(norm > 0)) return false;
      d1 = (ex * ax + ey * ay) / norm;
    }
    if (!first.Apply(trial, d1) || (both && !second.Apply(trial, d2))) return false;
    end = ChainEnd(trial);
  }
  const ChainShape closed = Follow(trial, placement, length);
  if (!(closed.deviation <= kChainLimit)) return false;
  pieces = std::move(trial);
  shape = closed;
  return true;
}

// A chain follows its law within its tolerance, but its pieces' errors add up to some tenths of a
// millimetre at its end, all to one side. The chain is closed on the law's end by two moves of
// its curvatures that keep its turn and its tangents (CurvatureMove): tilts of the pieces that
// keep no neighbour's curvature, the furthest apart first, then trades of turn between the
// curvatures the pieces meet with at a joint, and between the first and the last piece; where no
// two moves do, one alone, across the end only. A chain of one piece, and one that would stray
// further from the law than the limit, stays as it is.
void CloseOnLawEnd(std::vector<TransitionPiece> &pieces, const Placement &placement, double length, ChainShape &shape) {
  const size_t n = pieces.size();
  if (n < 2) return;
  const Point target = placement.TruthAt(length, length);
  std::vector<CurvatureMove> moves;
  // Tilts, from the outside in, so that the pairs tried first lie furthest apart.
  for (size_t i = 1, j = n - 2; i <= j && j > 0; ++i, --j) {
    moves.push_back({i, i, false, true});
    if (j != i) moves.push_back({j, j, false, true});
  }
  for (size_t j = 0; j + 1 < n; ++j) moves.push_back({j, j + 1, true, false});
  if (n > 2) moves.push_back({0, n - 1, true, false});
  for (size_t i = 0; i < moves.size(); ++i)
    for (size_t j = i + 1; j < moves.size(); ++j)
      if (CloseOnLawEnd(pieces, placement, length, moves[i], moves[j], target, shape)) return;
  for (const CurvatureMove &move : moves)
    if (CloseOnLawEnd(pieces, placement, length, move, move, target, shape)) return;
}

// The law's end in the transition's start frame, and the turn of its tangent there.
Point EndInStart(const LawCurve &law, bool reversed, double &angle) {
  const Point p = law.At(law.End());
  angle = law.Angle(law.End());
  if (!reversed) return p;
  const double c = std::cos(angle), s = std::sin(angle);
  return {p.x * c + p.y * s, p.x * s - p.y * c};
}

// One reading of the design's length: the law of the kind over an extent e (along the curve for
// a law of curvature, along the tangent for an offset law).
struct Reading {
  std::unique_ptr<LawCurve> (*make)(const Kind &, double k1, double k2, double length, double e) = nullptr;
  double extent = 0; // without the design's end
};

std::unique_ptr<LawCurve> CurvatureOver(const Kind &kind, double k1, double k2, double, double e) {
  return std::make_unique<CurvatureLaw>(kind.shape, k1, k2, e);
}
std::unique_ptr<LawCurve> OffsetWithDesignLength(const Kind &kind, double k1, double k2, double length, double e) {
  return std::make_unique<OffsetLaw>(kind.offset, 1 / std::max(k1, k2), length, e);
}
std::unique_ptr<LawCurve> OffsetWithOwnLength(const Kind &kind, double k1, double k2, double, double e) {
  return std::make_unique<OffsetLaw>(kind.offset, 1 / std::max(k1, k2), e, e);
}

// The extent, near e0, whose end lies nearest the target (or, with `distanceOnly`, at the
// target's distance from the start); the gap there.
double NearestExtent(const std::function<Point(double)> &endAt, double e0, Point target, bool distanceOnly,
                     double &gap) {
  const double distance = std::hypot(target.x, target.y);
  double e = e0;
  for (int i = 0; i < 30; ++i) {
    const double d = 1e-6 * std::max(1.0, e);
    const Point p = endAt(e), ahead = endAt(e + d), back = endAt(e - d);
    const double dx = (ahead.x - back.x) / (2 * d), dy = (ahead.y - back.y) / (2 * d);
    double step;
    if (distanceOnly) {
      const double r = std::hypot(p.x, p.y), slope = r > 0 ? (p.x * dx + p.y * dy) / r : 0;
      if (!(std::fabs(slope) > 0)) break;
      step = -(r - distance) / slope;
    } else {
      const double norm = dx * dx + dy * dy;
      if (!(norm > 0)) break;
      step = -((p.x - target.x) * dx + (p.y - target.y) * dy) / norm;
    }
    e += step;
    if (!(e > 0)) return NAN;
    if (std::fabs(step) <= 1e-11 * std::max(1.0, e)) break;
  }
  const Point p = endAt(e);
  gap = distanceOnly ? std::fabs(std::hypot(p.x, p.y) - distance) : std::hypot(p.x - target.x, p.y - target.y);
  return e;
}

} // namespace

bool TransitionLawKnown(int spiralType) { return KindOf(spiralType).form != Form::None; }

std::optional<TransitionChain> LayTransition(int spiralType, double k1, double k2, double length,
                                             const std::optional<TransitionEnd> &designEnd) {
  const Kind kind = KindOf(spiralType);
  if (kind.form == Form::None) return std::nullopt;
  if (!std::isfinite(k1) || !std::isfinite(k2) || !std::isfinite(length) || k1 < 0 || k2 < 0 || k1 == k2 ||
      !(length > 0) || length > kLongest)
    return std::nullopt;
  // A transition turns by a small angle: one beyond a right angle is no transition of these laws.
  if ((k1 + k2) * length / 2 > kPi / 2) return std::nullopt;
  // An offset law runs from a straight's tangent.
  const bool reversed = kind.form == Form::Offset && k1 > 0;
  if (kind.form == Form::Offset && k1 > 0 && k2 > 0) return std::nullopt;

  // The readings of the design's length, each with its extent when the design gives no end.
  std::vector<Reading> readings;
  if (kind.form == Form::Curvature) {
    readings.push_back({CurvatureOver, length});
  } else {
    // Along the curve: the extent along the tangent whose arc is the design's length.
    const OffsetLaw designLength(kind.offset, 1 / std::max(k1, k2), length, length);
    const Reading alongCurve{OffsetWithDesignLength, designLength.ParameterAt(0, length)};
    // The law's own length is its extent along the tangent, with the design's length along the curve.
    double own = length;
    for (int i = 0; i < 30; ++i) {
      const double arc = OffsetLaw(kind.offset, 1 / std::max(k1, k2), own, own).Arc(0, own);
      const double next = own * length / arc;
      if (std::fabs(next - own) <= 1e-12 * length) break;
      own = next;
    }
    const Reading ownLength{OffsetWithOwnLength, own};
    if (kind.lengthAlongTangent) readings = {ownLength, alongCurve};
    else readings = {alongCurve, ownLength};
  }
  if (!std::isfinite(readings.front().extent) || !(readings.front().extent > 0)) return std::nullopt;

  // The design's end fixes the extent: of the readings, the one that ends nearest it (and turns
  // as the design turns there), as long as it stays near the design's length.
  const Reading *reading = &readings.front();
  double extent = reading->extent;
  if (designEnd && std::isfinite(designEnd->x) && std::isfinite(designEnd->y)) {
    double bestScore = INFINITY;
    for (const Reading &r : readings) {
      if (!std::isfinite(r.extent) || !(r.extent > 0)) continue;
      const auto endAt = [&](double e) {
        double angle;
        return EndInStart(*r.make(kind, k1, k2, length, e), reversed, angle);
      };
      double gap = INFINITY;
      const double e = NearestExtent(endAt, r.extent, {designEnd->x, designEnd->y}, designEnd->distanceOnly, gap);
      if (!std::isfinite(e) || std::fabs(e - r.extent) > 0.005 * r.extent + 0.005) continue;
      if (!(gap <= std::max(0.05, 0.001 * length))) continue;
      // Only the end's distance known, every reading ends there at its own extent, to the rounding
      // of the search: the readings are told apart by how far each one's extent for the design's
      // length ends from it (by the gap the search leaves, the one taken flipped with the design's
      // last bits, and the chain's length with it by centimetres).
      double score = gap;
      if (designEnd->distanceOnly) {
        const Point own = endAt(r.extent);
        score = std::fabs(std::hypot(own.x, own.y) - std::hypot(designEnd->x, designEnd->y));
      }
      if (designEnd->angle && std::isfinite(*designEnd->angle)) {
        double angle;
        EndInStart(*r.make(kind, k1, k2, length, e), reversed, angle);
        score += length * std::fabs(angle - *designEnd->angle);
      }
      if (score < bestScore) bestScore = score, reading = &r, extent = e;
    }
  }

  const std::unique_ptr<LawCurve> law = reading->make(kind, k1, k2, length, extent);
  Placement placement;
  placement.law = law.get();
  placement.reversed = reversed;
  placement.end = law->At(law->End());
  placement.angle = law->Angle(law->End());
  const double arc = law->Arc(0, law->End());

  std::optional<TransitionChain> chain;
  double tolerance = kChainTolerance / 2;
  for (int refinement = 0; refinement < kRefinements; ++refinement, tolerance /= 2) {
    std::optional<std::vector<TransitionPiece>> pieces = FitPieces(*law, tolerance);
    if (!pieces) break;
    if (reversed) {
      std::reverse(pieces->begin(), pieces->end());
      for (TransitionPiece &p : *pieces) std::swap(p.startCurvature, p.endCurvature);
    }
    ChainShape shape = Follow(*pieces, placement, arc);
    CloseOnLawEnd(*pieces, placement, arc, shape);
    if (!(shape.deviation <= kChainLimit)) continue;
    TransitionChain c;
    c.pieces = std::move(*pieces);
    for (const TransitionPiece &p : c.pieces) c.length += p.length;
    c.endX = shape.end.x, c.endY = shape.end.y, c.endAngle = shape.angle, c.deviation = shape.deviation;
    chain = std::move(c);
    if (chain->deviation <= kChainTolerance) break;
  }
  return chain;
}
