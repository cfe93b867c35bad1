// Generates the normalisation constants c(l, m) = (2 - delta(l,0)) / (integral over the
// sphere of |y_lm|) of the density-scaled real spherical harmonics, l, m <= 10.
// The integral factorises into the azimuthal part (2 pi for m = 0, 4 for m > 0,
// both types alike) and the polar integral of |P_l^m(cos t)| sin t, done by
// 64-point Gauss-Legendre quadrature between the zeros, in long double.
// Compiler: g++ 12.2.0 (Debian 12.2.0-14+deb12u1); long double of x86-64.
// Build: g++ -O2 gen_density_harmonic_norm.cpp; prints l, m, c.
#include <cmath>
#include <cstdio>
#include <vector>
typedef long double R;
R plm(int l, int m, R x) {
    R pmm = 1, s = sqrtl((1 - x) * (1 + x)), fact = 1;
    for (int i = 1; i <= m; ++i) { pmm = -pmm * fact * s; fact += 2; }
    if (l == m) return pmm;
    R pmmp1 = x * (2 * m + 1) * pmm;
    if (l == m + 1) return pmmp1;
    R pll = 0;
    for (int ll = m + 2; ll <= l; ++ll) { pll = (x * (2 * ll - 1) * pmmp1 - (ll + m - 1) * pmm) / (ll - m); pmm = pmmp1; pmmp1 = pll; }
    return pll;
}
// Gauss-Legendre nodes by Newton
void gl(int n, std::vector<R>& x, std::vector<R>& w) {
    x.resize(n); w.resize(n);
    const R pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < n; ++i) {
        R z = cosl(pi * (i + 0.75L) / (n + 0.5L)), pp = 0;
        for (int it = 0; it < 100; ++it) {
            R p1 = 1, p2 = 0;
            for (int j = 1; j <= n; ++j) { R p3 = p2; p2 = p1; p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j; }
            pp = n * (z * p1 - p2) / (z * z - 1);
            R z1 = z; z = z1 - p1 / pp;
            if (fabsl(z - z1) < 1e-19L) break;
        }
        x[i] = z; w[i] = 2 / ((1 - z * z) * pp * pp);
    }
}
int main() {
    const R pi = 3.141592653589793238462643383279502884L;
    std::vector<R> gx, gw; gl(64, gx, gw);
    for (int l = 0; l <= 10; ++l) for (int m = 0; m <= l; ++m) {
        auto f = [&](R th) { return plm(l, m, cosl(th)) * sinl(th); };
        // zeros in theta
        std::vector<R> br; br.push_back(0);
        const int ns = 4000;
        for (int k = 0; k < ns; ++k) {
            R a = pi * k / ns, b = pi * (k + 1) / ns;
            if (k == 0) a = 1e-12L; if (k == ns - 1) b = pi - 1e-12L;
            R fa = f(a), fb = f(b);
            if (fa == 0) continue;
            if (fa * fb < 0) { for (int it = 0; it < 200; ++it) { R c = (a + b) / 2; if (f(a) * f(c) <= 0) b = c; else a = c; } br.push_back((a + b) / 2); }
        }
        br.push_back(pi);
        R I = 0;
        for (size_t s = 0; s + 1 < br.size(); ++s) {
            R a = br[s], b = br[s + 1], h = (b - a) / 2, c = (a + b) / 2, sum = 0;
            for (int i = 0; i < 64; ++i) sum += gw[i] * fabsl(f(c + h * gx[i]));
            I += h * sum;
        }
        R t = (2 * l + 1);
        for (int k = l - m + 1; k <= l + m; ++k) t /= k;
        R N = m == 0 ? sqrtl(t / (4 * pi)) : sqrtl(t / (2 * pi));
        R A = m == 0 ? 2 * pi : 4;
        R c = (l == 0 ? 1 : 2) / (N * A * I);
        printf("%d %d %.10Lf\n", l, m, c);
    }
}
