// krsl_crystallographic_symmetry: the 3x3 products the module needs, kept in
// this one place until krsl_math_3d offers them (matmul, matvec,
// dot_product, transpose under the same names); then this header goes and
// its users take the krsl_math_3d ones.
#pragma once

#include "KRSL_Math_3D.h"

namespace krsl_crystallographic_symmetry::kit3 {

using krsl_math_3d::mat3;
using krsl_math_3d::vec3;

// a b.
template <class T>
mat3<T> matmul(const mat3<T>& a, const mat3<T>& b) {
    mat3<T> c;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            T s = a.u(i, 1) * b.u(1, j);
            s = s + a.u(i, 2) * b.u(2, j);
            s = s + a.u(i, 3) * b.u(3, j);
            c.u(i, j) = s;
        }
    return c;
}

// a v, summed over the columns in order; an integer matrix times a real
// vector gives a real vector.
template <class T, class U>
auto matvec(const mat3<T>& a, const vec3<U>& v) {
    using R = decltype(T{} * U{});
    vec3<R> r;
    for (long i = 1; i <= 3; ++i) {
        R s = static_cast<R>(a.u(i, 1)) * v.u(1);
        s = s + static_cast<R>(a.u(i, 2)) * v.u(2);
        s = s + static_cast<R>(a.u(i, 3)) * v.u(3);
        r.u(i) = s;
    }
    return r;
}

} // namespace krsl_crystallographic_symmetry::kit3
