#include "element/trianglerule.h"

#include <string>
#include <vector>

#include "common/runerror.h"

namespace {

// Points of a symmetric rule come in orbits under the symmetries of the triangle, written in
// barycentric coordinates (l1, l2, l3): the three points (a, a, 1 - 2a) and its turns, or the
// six points of (a, b, 1 - a - b) and its turns and reflections. The weights are the shares of
// the reference triangle's area 1/2 (Dunavant's rules, solved again to 40 digits).
struct Orbit {
  double weight;
  double a;
  double b;  // 0 for an orbit of three points
};

const std::vector<Orbit> degree4 = {
    {0.11169079483900573285, 0.44594849091596488632, 0.0},
    {0.054975871827660933819, 0.09157621350977074346, 0.0},
};

const std::vector<Orbit> degree6 = {
    {0.058393137863189683013, 0.24928674517091042129, 0.0},
    {0.02542245318510340846, 0.06308901449150222834, 0.0},
    {0.041425537809186787597, 0.053145049844816947353, 0.31035245103378440542},
};

// Every point of the orbits as (xi, eta) = (l2, l3), with its weight.
void store(GaussQuadrature& rule, const std::vector<Orbit>& orbits) {
  std::vector<double> xi, eta, weights;
  const auto add = [&](double weight, double l2, double l3) {
    xi.push_back(l2);
    eta.push_back(l3);
    weights.push_back(weight);
  };
  for (const Orbit& o : orbits) {
    if (o.b == 0.0) {
      const double c = 1.0 - 2.0 * o.a;
      add(o.weight, o.a, o.a);
      add(o.weight, o.a, c);
      add(o.weight, c, o.a);
    } else {
      const double c = 1.0 - o.a - o.b;
      add(o.weight, o.a, o.b);
      add(o.weight, o.b, o.a);
      add(o.weight, o.a, c);
      add(o.weight, c, o.a);
      add(o.weight, o.b, c);
      add(o.weight, c, o.b);
    }
  }
  const Eigen::Index n = static_cast<Eigen::Index>(weights.size());
  rule.nOfGauss = static_cast<int>(n);
  rule.gaussPoints.resize(n, 2);
  rule.gaussWeights.resize(n);
  for (Eigen::Index g = 0; g < n; ++g) {
    rule.gaussPoints.row(g) << xi[g], eta[g];
    rule.gaussWeights(g) = weights[g];
  }
}

}  // namespace

GaussQuadrature symmetricTriangleRule(const GaussQuadrature& element, int degree) {
  if (element.nsd != 2 || element.elementType != 1) {
    throw RunError("a symmetric triangle rule is asked for an element that is not a triangle");
  }
  if (degree != 4 && degree != 6) {
    throw RunError("no symmetric triangle rule of degree " + std::to_string(degree) +
                   " (there are rules of degree 4 and 6)");
  }
  GaussQuadrature rule = element;
  store(rule, degree == 4 ? degree4 : degree6);
  return rule;
}
