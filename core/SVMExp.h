#ifndef ZANSVM_CORE_SVMEXP_H
#define ZANSVM_CORE_SVMEXP_H

// exp(x) from additions, multiplications, comparisons and integer bit
// operations only, in one fixed order and without fused multiply-adds, so
// that the scalar kernels and the SIMD kernel blocks (SVMExp-inl.h, lane by
// lane) give the same bits on every instruction set. Within 1 ulp of the C
// library's exp; NaN, infinities, overflow and underflow through the
// subnormals to zero as the C library gives them.
double SVMExp(double x);

#endif
