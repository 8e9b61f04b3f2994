// The truth of a transition's law, worked out on its own: the curve whose curvature the law gives
// along it, walked by fourth-order Runge-Kutta. Nothing of the conversion's own arithmetic is used.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace transitiontruth {

// A pose on the road: northing, easting and grid azimuth (clockwise from north).
struct Pose {
  double n = 0, e = 0, az = 0;
};

inline double Distance(const Pose &a, const Pose &b) { return std::hypot(a.n - b.n, a.e - b.e); }

// The pose `length` metres on from p along a curve whose curvature at s metres (from `from`) is
// k(s) (positive: turning clockwise), walked by fourth-order Runge-Kutta in steps of 5 cm.
inline Pose Walk(Pose p, const std::function<double(double)> &k, double length, double from = 0) {
  const int n = std::max(1, static_cast<int>(std::ceil(length / 0.05)));
  const double h = length / n;
  for (int i = 0; i < n; ++i) {
    const double s = from + i * h;
    const auto d = [&](const Pose &q, double at) { return Pose{std::cos(q.az), std::sin(q.az), k(at)}; };
    const auto step = [](const Pose &q, const Pose &dq, double f) {
      return Pose{q.n + f * dq.n, q.e + f * dq.e, q.az + f * dq.az};
    };
    const Pose k1 = d(p, s), k2 = d(step(p, k1, h / 2), s + h / 2), k3 = d(step(p, k2, h / 2), s + h / 2),
               k4 = d(step(p, k3, h), s + h);
    p.n += h / 6 * (k1.n + 2 * k2.n + 2 * k3.n + k4.n);
    p.e += h / 6 * (k1.e + 2 * k2.e + 2 * k3.e + k4.e);
    p.az += h / 6 * (k1.az + 2 * k2.az + 2 * k3.az + k4.az);
  }
  return p;
}

// The laws of curvature, as fractions of the change of curvature at a fraction u of the length.
inline double BlossFraction(double u) { return 3 * u * u - 2 * u * u * u; }
inline double BiquadraticFraction(double u) { return u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u); }
inline double CosineFraction(double u) { return 0.5 - 0.5 * std::cos(std::numbers::pi * u); }
inline double SinusoidFraction(double u) { return u - std::sin(2 * std::numbers::pi * u) / (2 * std::numbers::pi); }
inline double WienerFraction(double u) {
  return 35 * std::pow(u, 4) - 84 * std::pow(u, 5) + 70 * std::pow(u, 6) - 20 * std::pow(u, 7);
}

} // namespace transitiontruth
