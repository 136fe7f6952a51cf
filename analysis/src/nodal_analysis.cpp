// The nodal analysis kernel: network reduction, the floating-group check and the per-bin solve by
// Gauss-Jordan inversion without pivot search.
#include "nodal_analysis.h"

#include <algorithm>

#include "analysis_common.h"

namespace {

// Branch admittances, the inverses of the diagonal of Z (1 Mohm, 0.1 ohm, 0.001 ohm) and of the
// 10 kohm loads, rounded to single precision as the inversion of Z and YL gives them.
constexpr float kElementInputAdmittance = 1.0f / 1000000.0f;
constexpr float kElementOutputAdmittance = 1.0f / 0.1f;
constexpr float kSourceAdmittance = 1.0f / 0.001f;
constexpr float kLoadAdmittance = 1.0f / 10000.0f;

using Complex = std::complex<float>;

inline Complex add(Complex a, Complex b) { return {a.real() + b.real(), a.imag() + b.imag()}; }

// Inverts the j x j matrix m in place: for each pivot i, m[i][i] = -1/d, column i times it, the
// rank-one update of the rest, row i times it; at the end every entry negated.
bool invertInPlace(Complex* m, int j)
{
  for (int i = 0; i < j; ++i) {
    const Complex d = m[i * j + i];
    const double dr = d.real();
    const double di = d.imag();
    const double norm = dr * dr + di * di;
    if (norm == 0.0) return false;
    const Complex pivot{static_cast<float>(-dr / norm), static_cast<float>(di / norm)};
    m[i * j + i] = pivot;
    for (int r = 0; r < j; ++r)
      if (r != i) m[r * j + i] = complexProduct(m[r * j + i], pivot);
    const Complex* rowI = m + i * j;
    for (int r = 0; r < j; ++r) {
      if (r == i) continue;
      Complex* row = m + r * j;
      const Complex factor = row[i];
      for (int s = 0; s < j; ++s)
        if (s != i) row[s] = add(row[s], complexProduct(factor, rowI[s]));
    }
    for (int s = 0; s < j; ++s)
      if (s != i) m[i * j + s] = complexProduct(m[i * j + s], pivot);
  }
  for (int e = 0; e < j * j; ++e) m[e] = -m[e];
  return true;
}

int findRoot(std::array<int, kMaxNodes>& parent, int node)
{
  while (parent[node] != node) node = parent[node] = parent[parent[node]];
  return node;
}

}  // namespace

void reduceNetwork(const NetworkTopology& t, NodalNetwork& n)
{
  n = NodalNetwork{};
  std::array<bool, kMaxNets> touched{};
  for (int i = 0; i < t.loadCount; ++i) touched[t.loadNetA[i]] = touched[t.loadNetB[i]] = true;
  for (int e = 0; e < t.elementCount; ++e) touched[t.elementNetA[e]] = touched[t.elementNetB[e]] = true;
  touched[t.inputNet] = true;

  n.nodeOfNet.fill(-1);
  for (int net = 0; net < t.netCount; ++net)
    if (touched[net] && !t.groundNet[net]) n.nodeOfNet[net] = n.nodeCount++;

  n.elementCount = t.elementCount;
  for (int e = 0; e < t.elementCount; ++e) {
    n.elementInputNode[e] = n.nodeOfNet[t.elementNetA[e]];
    n.elementOutputNode[e] = n.nodeOfNet[t.elementNetB[e]];
    if (n.elementInputNode[e] >= 0) n.anchored[n.elementInputNode[e]] = true;
    if (n.elementOutputNode[e] >= 0) n.anchored[n.elementOutputNode[e]] = true;
  }
  n.inputNode = n.nodeOfNet[t.inputNet];
  if (n.inputNode >= 0) n.anchored[n.inputNode] = true;

  // Load column i: +1 in the lower net's row, -1 in the higher's; one net alone gives -1 there.
  // Its share of A YL A^T is (a g) b for each pair of entries a, b of the column.
  const int j = n.nodeCount;
  for (int i = 0; i < t.loadCount; ++i) {
    const int low = std::min(t.loadNetA[i], t.loadNetB[i]);
    const int high = std::max(t.loadNetA[i], t.loadNetB[i]);
    int rows[2];
    float signs[2];
    int entries = 0;
    if (low == high) {
      rows[entries] = n.nodeOfNet[low];
      signs[entries++] = -1.0f;
    } else {
      rows[entries] = n.nodeOfNet[low];
      signs[entries++] = 1.0f;
      rows[entries] = n.nodeOfNet[high];
      signs[entries++] = -1.0f;
    }
    for (int a = 0; a < entries; ++a) {
      if (rows[a] < 0) continue;
      if (entries == 1 || rows[1 - a] < 0) n.anchored[rows[a]] = true;
      for (int b = 0; b < entries; ++b)
        if (rows[b] >= 0) n.loadMatrix[rows[a] * j + rows[b]] += signs[a] * kLoadAdmittance * signs[b];
    }
  }
}

int findFloatingLoad(const NetworkTopology& t, const NodalNetwork& n)
{
  std::array<int, kMaxNodes> parent{};
  for (int node = 0; node < n.nodeCount; ++node) parent[node] = node;
  for (int i = 0; i < t.loadCount; ++i) {
    const int a = n.nodeOfNet[t.loadNetA[i]];
    const int b = n.nodeOfNet[t.loadNetB[i]];
    if (a >= 0 && b >= 0) parent[findRoot(parent, a)] = findRoot(parent, b);
  }
  std::array<bool, kMaxNodes> groupAnchored{};
  for (int node = 0; node < n.nodeCount; ++node)
    if (n.anchored[node]) groupAnchored[findRoot(parent, node)] = true;
  for (int i = 0; i < t.loadCount; ++i) {
    const int a = n.nodeOfNet[t.loadNetA[i]];
    if (a >= 0 && !groupAnchored[findRoot(parent, a)]) return i;
  }
  return -1;
}

bool solveNodeVoltagesAtBin(const NodalNetwork& n, std::span<const std::complex<float>> gains,
                            std::span<std::complex<float>> voltages)
{
  const int j = n.nodeCount;
  std::array<Complex, kMaxNodes * kMaxNodes> y;
  std::fill_n(y.begin(), j * j, Complex{});

  // S Z^-1 K S^T, source branch by source branch: each element's input side, then its output side
  // (K holds -1 on the diagonal and H below it), then the input terminal (K = +1).
  for (int e = 0; e < n.elementCount; ++e) {
    const int in = n.elementInputNode[e];
    const int out = n.elementOutputNode[e];
    if (in >= 0) y[in * j + in] = add(y[in * j + in], Complex{-kElementInputAdmittance, 0.0f});
    if (out < 0) continue;
    const Complex h = gains[e];
    if (in == out) {
      const Complex w2{-h.real() + 1.0f, -h.imag()};
      y[out * j + out] = add(y[out * j + out], Complex{-kElementOutputAdmittance * w2.real(), -kElementOutputAdmittance * w2.imag()});
      continue;
    }
    if (in >= 0) y[out * j + in] = add(y[out * j + in], Complex{kElementOutputAdmittance * h.real(), kElementOutputAdmittance * h.imag()});
    y[out * j + out] = add(y[out * j + out], Complex{-kElementOutputAdmittance, 0.0f});
  }
  const int source = n.inputNode;
  if (source >= 0) y[source * j + source] = add(y[source * j + source], Complex{kSourceAdmittance, 0.0f});
  for (int e = 0; e < j * j; ++e) y[e] = {y[e].real() - n.loadMatrix[e], y[e].imag()};

  if (!invertInPlace(y.data(), j)) return false;

  // J is -1000 A at the input node only, so V = -(Y^-1 J) is the input column of Y^-1 times 1000.
  for (int node = 0; node < j; ++node)
    voltages[node] = source < 0 ? Complex{} : Complex{y[node * j + source].real() * kSourceAdmittance,
                                                     y[node * j + source].imag() * kSourceAdmittance};
  return true;
}
